/*
 * Turns one band's settings into calls on its FilterBank and caches every derived term, so that
 * repeated calls recompute and resend only what changed. apply clamps the mode and decides whether
 * a full set-up is needed. It sets power and mode, then hands off to the harmonic path (per-note
 * selection, taper, tuning, smart Q) or to the single-filter path (mapped Q and changed values
 * only). The settings and note count it records at the end are what the next call compares
 * against, and both paths set the two solo edges.
 */
#include "dsp/band/BandConfiguration.h"

#include <cstdint>
#include <cstring>

namespace
{
// Outer limits of a soloed single-filter band: range ends for cuts and shelves, clamps for a
// peak's spread.
constexpr float lowestSoloEdgeHz = 20.0f;
constexpr float highestSoloEdgeHz = 21000.0f;

/** Bit for bit the same value: a changed sign of zero counts as a change too. */
bool sameValue (float a, float b) noexcept
{
    // memcpy compares bit patterns, so +0 and -0 differ while identical NaN bits count as equal.
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

/** A window with a width: only then does a note's gain taper off across it. */
bool hasWidth (float lowEdgeHz, float highEdgeHz) noexcept
{
    // Also excludes a non-positive low edge, where the logarithm below is undefined, and NaN
    // edges, since every comparison with NaN fails.
    return lowEdgeHz > 0.0f && highEdgeHz > lowEdgeHz;
}

/** The taper of a note across a window with a width, given the logarithm of the window's span. */
float taperAcross (float noteHz, float lowEdgeHz, float highEdgeHz, float logSpan, float windowQ)
{
    const auto clamped = juce::jlimit (lowEdgeHz, highEdgeHz, noteHz);
    // Log-fraction of the span: with edges 500 and 2000 Hz, a 1000 Hz note gives log 2 / log 4 =
    // 0.5 and a 707 Hz note about 0.25.
    const auto position = juce::jlimit (0.0f, 1.0f, std::log (clamped / lowEdgeHz) / logSpan);
    // Triangle peaks at 1 at the geometric centre, so 0.25 gives 0.5, and windowQ 2 would make
    // that 0.25.
    const auto triangle = position <= 0.5f ? 2.0f * position : 1.0f - 2.0f * (position - 0.5f);
    return std::pow (triangle, windowQ);
}

/** Where a soloed single-filter band listens: a cut or shelf from its corner to the end of the
    range it acts on, a peak around its centre, wider the lower its Q. */
struct SoloEdges
{
    float low, high;
};

SoloEdges soloEdgesOfSingleFilter (int mode, float frequency, float filterQ)
{
    switch (mode)
    {
        case FilterMode::lowCut:
        case FilterMode::lowShelf:
        case FilterMode::magicLowShelf:
            return { lowestSoloEdgeHz, frequency };

        case FilterMode::highCut:
        case FilterMode::highShelf:
        case FilterMode::magicHighShelf:
            return { frequency, highestSoloEdgeHz };

        default:
        {
            // Mapped Q never falls below 0.1, so the spread is at most 3.5; Q 0.5 gives 1.5,
            // placing a 1000 Hz peak at about 667..1500 Hz.
            const auto spread = 1.0f + 0.25f / filterQ;
            return { juce::jmax (lowestSoloEdgeHz, frequency / spread), juce::jmin (highestSoloEdgeHz, frequency * spread) };
        }
    }
}
} // namespace

float mapQPercentToFilterQ (float qPercent, int mode)
{
    const auto isPeak = mode == FilterMode::peak;
    const auto maximum = isPeak ? 100.0f : 7.0f;
    const auto centre = isPeak ? 10.0f : 0.70710677f;
    constexpr float minimum = 0.1f;

    auto proportion = juce::jlimit (0.0f, 1.0f, qPercent / 100.0f);
    // Chosen so that 0.5 maps to the centre: 0.5^(1/skew) equals (centre - minimum) / (maximum -
    // minimum), so 50% gives 0.707 (10 for Peak).
    const auto skew = std::log (0.5f) / std::log ((centre - minimum) / (maximum - minimum));

    // Skips log(0); a zero percentage yields the minimum, 0.1.
    if (proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / skew);

    return minimum + (maximum - minimum) * proportion;
}

float computeWindowTaper (float noteHz, float lowEdgeHz, float highEdgeHz, float windowQ)
{
    if (! hasWidth (lowEdgeHz, highEdgeHz))
        return 1.0f;

    return taperAcross (noteHz, lowEdgeHz, highEdgeHz, std::log (highEdgeHz / lowEdgeHz), windowQ);
}

float computeSmartQExponent (float noteHz)
{
    const auto clamped = juce::jlimit (20.0f, 20000.0f, noteHz);
    // Three decades from 20 Hz; shape rises linearly from 0.25 to 1 at position 0.45 (about 448
    // Hz), and its fourth root gives 0.707 at 20 Hz.
    const auto position = juce::jlimit (0.0f, 1.0f, std::log (clamped / 20.0f) / std::log (1000.0f));
    const auto shape = juce::jlimit (0.25f, 1.0f, position * 0.75f / 0.45f + 0.25f);
    return std::pow (shape, 0.25f);
}

void configureBand (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank)
{
    // A fresh object is unconfigured, so apply takes the full set-up path.
    BandConfiguration().apply (settings, noteFrequencies, bank);
}

//==============================================================================
void BandConfiguration::apply (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank)
{
    const auto mode = juce::jlimit (0, FilterMode::numModes - 1, settings.filterMode);

    // Setting the mode switches every sub-filter of the mode on and every other one off, the
    // notes of a harmonic mode included; with the mode as it was, that changes nothing the
    // notes' own selection below does not do.
    const auto everything = ! configured || mode != bank.getFilterMode()
                            || noteFrequencies.size() != appliedNoteCount;

    if (bank.isEnabled() != settings.power)
        bank.setEnabled (settings.power);

    // A full set-up is needed on the first call, when the bank's mode differs, or when the note
    // count changed since the last call.
    if (everything)
        bank.setFilterMode (mode);

    if (FilterMode::isHarmonic (mode))
        applyHarmonic (settings, mode, noteFrequencies, bank);
    else
        applySingleFilter (settings, mode, everything, bank);

    // Recorded only after the bank calls, because applySingleFilter compares against the previous
    // values still held here.
    applied = settings;
    appliedNoteCount = noteFrequencies.size();
    configured = true;
}

float BandConfiguration::taperOf (NoteTerms& terms, float noteHz)
{
    // taperWindow -1 never matches, because window.number starts at 0 and only grows; a new window
    // or a new note frequency forces recomputation.
    if (terms.taperWindow != window.number)
    {
        terms.taper = hasWidth (window.lowEdge, window.highEdge)
                          ? taperAcross (noteHz, window.lowEdge, window.highEdge, window.logSpan, window.windowQ)
                          : 1.0f;
        terms.taperWindow = window.number;
    }

    return terms.taper;
}

void BandConfiguration::applyHarmonic (const BandSettings& settings, int mode, const juce::Array<float>& noteFrequencies,
                                       FilterBank& bank)
{
    const auto frequency = settings.frequency;
    const auto gain = settings.gain;
    const auto& inKey = settings.inKey;
    const auto inOutScale = settings.inOutScale;
    const auto smartQ = settings.smartQ;
    // Maps 0..100% to a base Q of 50..200, so 50% gives 125.
    const auto baseQ = settings.q / 100.0f * 150.0f + 50.0f;

    // Negated equality makes the NaN initial value always mismatch, so the first call computes.
    // One octave gives a ratio of sqrt 2, so 1000 Hz spans about 707..1414 Hz.
    if (! (settings.windowWidth == halfWidthFor))
    {
        halfWidthFor = settings.windowWidth;
        halfWidthRatio = std::pow (2.0f, settings.windowWidth * 0.5f);
    }

    if (! (settings.centerOffset == centsFor))
    {
        centsFor = settings.centerOffset;
        // Uses 1200 cents per octave: +100 cents multiplies every note by 2^(1/12).
        centsRatio = std::pow (2.0f, settings.centerOffset / 1200.0f);
    }

    const auto lowEdge = frequency / halfWidthRatio;
    const auto highEdge = frequency * halfWidthRatio;

    // Every note's taper depends on the window alone: a new window makes them all out of date.
    if (! (lowEdge == window.lowEdge && highEdge == window.highEdge && settings.windowQ == window.windowQ))
    {
        window.lowEdge = lowEdge;
        window.highEdge = highEdge;
        window.windowQ = settings.windowQ;
        // A zero span is never divided by, because taperOf checks hasWidth first and returns 1.
        window.logSpan = hasWidth (lowEdge, highEdge) ? std::log (highEdge / lowEdge) : 0.0f;
        ++window.number;
    }

    const auto flipped = gain < 0.0f && settings.autoFlip;
    const auto numTunedNotes = juce::jmin (noteFrequencies.size(), FilterBank::numGridNotes);
    auto lowerEdgeSet = false;

    for (int i = 0; i < numTunedNotes; ++i)
    {
        const auto noteHz = noteFrequencies.getUnchecked (i);
        const auto inWindow = lowEdge <= noteHz && noteHz <= highEdge;
        const auto outOfKey = ! inKey[(size_t) EqualiserNoteGrid::getPitchClass (i)];
        // With inOutScale set, in-key notes are chosen, and otherwise out-of-key ones; a negative
        // gain with autoFlip inverts that choice.
        auto selected = inWindow && (outOfKey != inOutScale) != flipped;
        // In plus/minus mode the unchosen notes inside the window are also enabled, with negated
        // gain.
        const auto opposite = inWindow && ! selected && mode == FilterMode::harmonicPeakPlusMinus;

        if (noteHz < FilterLimits::lowestProcessedNoteHz)
            selected = false;

        bank.selectNote (i, selected || opposite);

        // Skipped notes keep their cached terms for when they return.
        if (! (selected || opposite))
            continue;

        auto& terms = notes[(size_t) i];

        // A changed note frequency makes its smart-Q exponent stale and marks its Q and taper as
        // unknown.
        if (! (terms.forHz == noteHz))
        {
            terms.forHz = noteHz;
            terms.smartQExponent = computeSmartQExponent (noteHz);
            terms.qForBase = unknown;
            terms.taperWindow = -1;
        }

        // The taper is measured at the untuned note, while the bank receives the cents-shifted
        // frequency.
        auto noteGain = gain * taperOf (terms, noteHz);
        const auto tunedHz = noteHz * centsRatio;
        bank.setNoteFrequency (i, tunedHz);

        auto noteQ = baseQ;

        if (smartQ)
        {
            const auto exponent = terms.smartQExponent;

            if (! (terms.qForBase == baseQ))
            {
                terms.qForBase = baseQ;
                // For example, base 125 with exponent 0.707 (a 20 Hz note) gives about 30, and
                // that note's gain is also scaled by 0.707.
                terms.smartQ = std::pow (baseQ, exponent);
            }

            noteQ = terms.smartQ;
            noteGain *= exponent;
        }

        bank.setNoteQ (i, noteQ);
        bank.setNoteGain (i, selected ? noteGain : -noteGain);

        // The lower solo edge comes from the first selected note by grid index.
        if (selected && ! lowerEdgeSet)
        {
            bank.setSoloEdge (0, tunedHz);
            lowerEdgeSet = true;
        }
    }

    // The upper edge is the highest-index note the bank reports enabled, opposite notes included;
    // if none is enabled, edge 1 is left unchanged.
    for (int n = FilterBank::numGridNotes - 1; n >= 0; --n)
    {
        if (bank.isNoteEnabled (n))
        {
            bank.setSoloEdge (1, bank.getNoteFrequency (n));
            break;
        }
    }
}

float BandConfiguration::filterQOf (float qPercent, int mode)
{
    // The cache is keyed on the bit-identical percentage and the mode, because the curve differs
    // between Peak and the other modes.
    if (! (sameValue (qPercent, filterQForPercent) && mode == filterQForMode))
    {
        filterQForPercent = qPercent;
        filterQForMode = mode;
        filterQ = mapQPercentToFilterQ (qPercent, mode);
    }

    return filterQ;
}

void BandConfiguration::applySingleFilter (const BandSettings& settings, int mode, bool everything, FilterBank& bank)
{
    const auto frequency = settings.frequency;
    const auto mappedQ = filterQOf (settings.q, mode);

    // With the mode as it was, the bank holds every value of the last call: only new ones go to it.
    if (everything || ! sameValue (frequency, applied.frequency))
        bank.setFrequency (mode, frequency);

    if (everything || ! sameValue (settings.gain, applied.gain))
        bank.setGain (mode, settings.gain);

    // Compares the raw percentage, not the mapped Q; the mapping depends only on it and the mode,
    // which is unchanged when everything is false.
    if (everything || ! sameValue (settings.q, applied.q))
        bank.setQ (mode, mappedQ);

    if (everything || settings.order != applied.order)
        bank.setFilterOrder (settings.order);

    // Recomputed and sent on every call, whether or not anything changed.
    const auto soloEdges = soloEdgesOfSingleFilter (mode, frequency, mappedQ);
    bank.setSoloEdge (0, soloEdges.low);
    bank.setSoloEdge (1, soloEdges.high);
}
