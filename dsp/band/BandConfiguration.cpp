#include "dsp/band/BandConfiguration.h"

namespace
{
constexpr float lowestSoloEdgeHz = 20.0f;
constexpr float highestSoloEdgeHz = 21000.0f;

void configureHarmonicBand (const BandSettings& settings, int mode, const juce::Array<float>& noteFrequencies,
                            FilterBank& bank)
{
    const auto frequency = settings.frequency;
    const auto gain = settings.gain;
    const auto& inKey = settings.inKey;
    const auto windowQ = settings.windowQ;
    const auto windowWidth = settings.windowWidth;
    const auto inOutScale = settings.inOutScale;
    const auto qPercent = settings.q;
    const auto smartQ = settings.smartQ;
    const auto baseQ = qPercent / 100.0f * 150.0f + 50.0f;
    const auto halfWidthRatio = std::pow (2.0f, windowWidth * 0.5f);
    const auto lowEdge = frequency / halfWidthRatio;
    const auto highEdge = frequency * halfWidthRatio;
    const auto centsRatio = std::pow (2.0f, settings.centerOffset / 1200.0f);
    const auto flipped = gain < 0.0f && settings.autoFlip;
    const auto numTunedNotes = juce::jmin (noteFrequencies.size(), FilterBank::numGridNotes);
    auto lowerEdgeSet = false;

    for (int i = 0; i < numTunedNotes; ++i)
    {
        const auto noteHz = noteFrequencies.getUnchecked (i);
        const auto inWindow = lowEdge <= noteHz && noteHz <= highEdge;
        const auto outOfKey = ! inKey[(size_t) EqualiserNoteGrid::getPitchClass (i)];
        auto selected = inWindow && (outOfKey != inOutScale) != flipped;
        const auto opposite = inWindow && ! selected && mode == FilterMode::harmonicPeakPlusMinus;

        if (noteHz < FilterLimits::lowestProcessedNoteHz)
            selected = false;

        bank.setNoteEnabled (i, selected || opposite);

        if (! (selected || opposite))
            continue;

        auto noteGain = gain * computeWindowTaper (noteHz, lowEdge, highEdge, windowQ);
        const auto tunedHz = noteHz * centsRatio;
        bank.setNoteFrequency (i, tunedHz);

        auto noteQ = baseQ;

        if (smartQ)
        {
            const auto exponent = computeSmartQExponent (noteHz);
            noteQ = std::pow (baseQ, exponent);
            noteGain *= exponent;
        }

        bank.setNoteQ (i, noteQ);
        bank.setNoteGain (i, selected ? noteGain : -noteGain);

        if (selected && ! lowerEdgeSet)
        {
            bank.setSoloEdge (0, tunedHz);
            lowerEdgeSet = true;
        }
    }

    for (int n = FilterBank::numGridNotes - 1; n >= 0; --n)
    {
        if (bank.isNoteEnabled (n))
        {
            bank.setSoloEdge (1, bank.getNoteFrequency (n));
            break;
        }
    }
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
            const auto spread = 1.0f + 0.25f / filterQ;
            return { juce::jmax (lowestSoloEdgeHz, frequency / spread), juce::jmin (highestSoloEdgeHz, frequency * spread) };
        }
    }
}

void configureSingleFilterBand (const BandSettings& settings, int mode, FilterBank& bank)
{
    const auto frequency = settings.frequency;
    const auto filterQ = mapQPercentToFilterQ (settings.q, mode);

    bank.setFrequency (mode, frequency);
    bank.setGain (mode, settings.gain);
    bank.setQ (mode, filterQ);
    bank.setFilterOrder (settings.order);

    const auto soloEdges = soloEdgesOfSingleFilter (mode, frequency, filterQ);
    bank.setSoloEdge (0, soloEdges.low);
    bank.setSoloEdge (1, soloEdges.high);
}
} // namespace

float mapQPercentToFilterQ (float qPercent, int mode)
{
    const auto isPeak = mode == FilterMode::peak;
    const auto maximum = isPeak ? 100.0f : 7.0f;
    const auto centre = isPeak ? 10.0f : 0.70710677f;
    constexpr float minimum = 0.1f;

    auto proportion = juce::jlimit (0.0f, 1.0f, qPercent / 100.0f);
    const auto skew = std::log (0.5f) / std::log ((centre - minimum) / (maximum - minimum));

    if (proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / skew);

    return minimum + (maximum - minimum) * proportion;
}

float computeWindowTaper (float noteHz, float lowEdgeHz, float highEdgeHz, float windowQ)
{
    if (! (lowEdgeHz > 0.0f && highEdgeHz > lowEdgeHz))
        return 1.0f;

    const auto clamped = juce::jlimit (lowEdgeHz, highEdgeHz, noteHz);
    const auto position = juce::jlimit (0.0f, 1.0f, std::log (clamped / lowEdgeHz) / std::log (highEdgeHz / lowEdgeHz));
    const auto triangle = position <= 0.5f ? 2.0f * position : 1.0f - 2.0f * (position - 0.5f);
    return std::pow (triangle, windowQ);
}

float computeSmartQExponent (float noteHz)
{
    const auto clamped = juce::jlimit (20.0f, 20000.0f, noteHz);
    const auto position = juce::jlimit (0.0f, 1.0f, std::log (clamped / 20.0f) / std::log (1000.0f));
    const auto shape = juce::jlimit (0.25f, 1.0f, position * 0.75f / 0.45f + 0.25f);
    return std::pow (shape, 0.25f);
}

void configureBand (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank)
{
    const auto mode = juce::jlimit (0, FilterMode::numModes - 1, settings.filterMode);

    bank.setEnabled (settings.power);
    bank.setFilterMode (mode);

    if (FilterMode::isHarmonic (mode))
        configureHarmonicBand (settings, mode, noteFrequencies, bank);
    else
        configureSingleFilterBand (settings, mode, bank);
}
