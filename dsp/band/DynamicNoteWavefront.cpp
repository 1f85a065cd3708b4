#include "dsp/band/DynamicNoteWavefront.h"

#include "dsp/dynamics/DynamicGain.h"
#include "dsp/filters/BiquadStep.h"
#include "dsp/filters/CpuFeatures.h"

#include <algorithm>
#include <iterator>
#include <limits>

#if ZELVAR_HAS_AVX2_CODE
 #include <immintrin.h>
#endif

void DynamicNoteWavefront::readFollower (const NoteEnvelope& follower, double (&values)[4]) noexcept
{
    values[0] = follower.hold[0];
    values[1] = follower.state[0];
    values[2] = follower.releaseCoeff;
    values[3] = follower.attackCoeff;
}

void DynamicNoteWavefront::finishNote (const Note& note, double held, double out) noexcept
{
    note.detector->sanitiseState (0);
    note.detector->sanitiseState (1);
    note.follower->hold[0] = held;
    note.follower->state[0] = out;
}

bool DynamicNoteWavefront::fitsStretch (int numSamples, int updateInterval) noexcept
{
    // The notes start one after the other and end one after the other, so a stretch of only a
    // few segments leaves most lanes idle for much of it: those run one note at a time.
    return updateInterval > 0 && numSamples > (minimumSegments - 1) * updateInterval
           && numSamples <= (maxSegments - 1) * updateInterval && juce::jmin (numSamples, updateInterval) <= maxSegmentLength;
}

bool DynamicNoteWavefront::canRun (const BiquadFilter& filter, const BiquadFilter& detector, int numSamples) noexcept
{
    // A stretch longer than a section's prepared block would reach it in parts, each cleaned
    // at its end; a detector that passes its input skips its arithmetic.
    auto fits = [numSamples] (const BiquadFilter& section)
    {
        const auto prepared = section.getPreparedBlockSize();
        return section.isSteady() && (prepared <= 0 || numSamples <= prepared);
    };

    return numSamples > 0 && fits (filter) && fits (detector) && ! detector.isIdentity();
}

#if ZELVAR_HAS_AVX2_CODE
// Every function from here to the run-time check is compiled for AVX2 (see CpuFeatures.h), so
// every lane rounds as the one-note code does.

namespace
{
constexpr int maxNotes = DynamicNoteWavefront::maxNotes;

/** How many samples of a segment each pass works through before the next pass takes them. */
constexpr int pieceLength = 64;

#define ZELVAR_WAVEFRONT_INLINE ZELVAR_AVX2_FUNCTION inline __attribute__ ((always_inline))

/** One section's coefficients for a register of two notes: lanes left, right of the first
    note, then left, right of the second. */
struct SectionLanes
{
    __m256d c0, c1, c2, d1, d2;
};

struct SectionState
{
    __m256d x1, x2, y1, y2;
};

/** What the four notes carry from sample to sample. */
struct LaneStates
{
    SectionState detectorState[2], filterState[2];
    __m256d held, out;
};

/** Everything the four notes carry and work with: register p of the sections holds notes 2p
    and 2p + 1; the followers and the gain laws hold one note per lane. */
struct Lanes : LaneStates
{
    SectionLanes detector[2], filter[2];
    __m256d passes[2];
    __m256d release, oneMinusRelease, attack, oneMinusAttack;

    // The gain laws take two samples at once: each half holds the four notes' settings.
    __m256 gain, thresholdMean, limitMean, silentTarget, threshold, slope, cut, flat;
};

struct WaveAudio
{
    float* left = nullptr;
    float* right = nullptr;
    const float* detectorLeft = nullptr;
    const float* detectorRight = nullptr;
};

/** Where each note works in one step of the wavefront: its segment's first sample and length
    (0 for a note with nothing to do in this step). The lanes run over the longest segment; a
    note's audio is only read and written within its own. */
struct Placement
{
    int start[maxNotes] {};
    int length[maxNotes] {};
};

ZELVAR_WAVEFRONT_INLINE __m256d sectionOutput (const SectionLanes& c, __m256d x, const SectionState& s)
{
    __m256d y;
    BiquadStep::output (c.c0, c.c1, c.c2, c.d1, c.d2, x, s.x1, s.x2, s.y1, s.y2, y);
    return y;
}

ZELVAR_WAVEFRONT_INLINE void advance (SectionState& s, __m256d x, __m256d y)
{
    BiquadStep::advance (x, y, s.x1, s.x2, s.y1, s.y2);
}

/** DynamicGainLaw::fastDecibels on eight lanes. */
ZELVAR_WAVEFRONT_INLINE __m256 fastDecibels (__m256 x)
{
    const auto bits = _mm256_castps_si256 (x);
    auto exponent = _mm256_sub_epi32 (_mm256_and_si256 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (0xff)), _mm256_set1_epi32 (127));
    auto mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)), _mm256_set1_epi32 (0x3f800000)));

    const auto folded = _mm256_cmp_ps (mantissa, _mm256_set1_ps (1.41421356f), _CMP_GT_OS);
    mantissa = _mm256_blendv_ps (mantissa, _mm256_mul_ps (mantissa, _mm256_set1_ps (0.5f)), folded);
    exponent = _mm256_sub_epi32 (exponent, _mm256_castps_si256 (folded));

    const auto one = _mm256_set1_ps (1.0f);
    const auto t = _mm256_div_ps (_mm256_sub_ps (mantissa, one), _mm256_add_ps (mantissa, one));
    const auto t2 = _mm256_mul_ps (t, t);
    auto series = _mm256_add_ps (_mm256_set1_ps (1.0f / 5.0f), _mm256_mul_ps (t2, _mm256_set1_ps (1.0f / 7.0f)));
    series = _mm256_add_ps (_mm256_set1_ps (1.0f / 3.0f), _mm256_mul_ps (t2, series));
    series = _mm256_add_ps (one, _mm256_mul_ps (t2, series));
    const auto naturalLog = _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), t), series);

    constexpr float decibelsPerNeper = 8.68588963806504f;
    constexpr float decibelsPerOctave = 6.02059991327962f;
    return _mm256_add_ps (_mm256_mul_ps (naturalLog, _mm256_set1_ps (decibelsPerNeper)),
                          _mm256_mul_ps (_mm256_cvtepi32_ps (exponent), _mm256_set1_ps (decibelsPerOctave)));
}

/** BlockGainLaw for the four notes at two samples (one per half), negated as the followers
    take it. */
ZELVAR_WAVEFRONT_INLINE __m256 followerTargets (const Lanes& lanes, __m256 mean)
{
    const auto zero = _mm256_setzero_ps();
    const auto allLanes = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
    const auto finite = _mm256_cmp_ps (mean, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OS);

    const auto silentCut = _mm256_xor_ps (_mm256_and_ps (_mm256_cmp_ps (mean, lanes.thresholdMean, _CMP_GE_OS), finite), allLanes);
    const auto fullCut = _mm256_cmp_ps (mean, lanes.limitMean, _CMP_GT_OS);
    const auto silentBoost = _mm256_xor_ps (_mm256_and_ps (_mm256_cmp_ps (mean, lanes.limitMean, _CMP_GE_OS), finite), allLanes);
    const auto noBoost = _mm256_and_ps (_mm256_cmp_ps (mean, lanes.thresholdMean, _CMP_GT_OS), finite);

    const auto decidedCut = _mm256_or_ps (silentCut, fullCut);
    const auto decidedBoost = _mm256_or_ps (silentBoost, noBoost);
    const auto decided = _mm256_or_ps (lanes.flat, _mm256_blendv_ps (decidedBoost, decidedCut, lanes.cut));

    auto level = zero;

    // Only where the gain moves with the level is its logarithm needed.
    if (_mm256_movemask_ps (decided) != 0xff)
    {
        const auto audible = _mm256_and_ps (_mm256_cmp_ps (mean, _mm256_set1_ps (1.0e-5f), _CMP_GT_OS), finite);
        const auto levelDb = _mm256_blendv_ps (_mm256_set1_ps (DynamicGainLaw::silentLevelDecibels), fastDecibels (mean), audible);
        const auto c = _mm256_mul_ps (_mm256_sub_ps (lanes.threshold, levelDb), lanes.slope);

        const auto cutValue = _mm256_blendv_ps (_mm256_max_ps (_mm256_min_ps (c, zero), lanes.gain), zero,
                                                _mm256_cmp_ps (levelDb, lanes.threshold, _CMP_LT_OS));
        const auto boostValue = _mm256_blendv_ps (_mm256_blendv_ps (_mm256_min_ps (c, lanes.gain), zero, _mm256_cmp_ps (c, zero, _CMP_LT_OS)),
                                                  zero, _mm256_cmp_ps (levelDb, lanes.threshold, _CMP_GT_OS));
        level = _mm256_blendv_ps (boostValue, cutValue, lanes.cut);
    }

    auto cut = _mm256_blendv_ps (level, lanes.gain, fullCut);
    cut = _mm256_blendv_ps (cut, lanes.silentTarget, silentCut);
    auto boost = _mm256_blendv_ps (level, lanes.silentTarget, silentBoost);
    boost = _mm256_blendv_ps (boost, zero, noBoost);

    auto result = _mm256_blendv_ps (boost, cut, lanes.cut);
    result = _mm256_blendv_ps (result, zero, lanes.flat);
    return _mm256_xor_ps (result, _mm256_set1_ps (-0.0f));
}

/** Four notes' settings of the law in both halves of a register. */
ZELVAR_WAVEFRONT_INLINE __m256 bothHalves (const void* values)
{
    const auto four = _mm_load_ps (static_cast<const float*> (values));
    return _mm256_set_m128 (four, four);
}

/** What each note left for the next one at each sample of its segment: register p holds the
    outputs of notes 2p and 2p + 1, rounded to single precision as the audio carries them. */
struct Carried
{
    __m256d pair[2];
};

/** The input of every note at one sample: note 0 hears the audio, note k what note k - 1 left
    there in the step before. */
ZELVAR_WAVEFRONT_INLINE void noteInputs (const WaveAudio& audio, const Placement& placement, const Carried& carried, int offset,
                                         __m256d (&x)[2])
{
    auto fresh = _mm_setzero_pd();

    if (offset < placement.length[0])
    {
        const auto i = placement.start[0] + offset;
        fresh = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (audio.left + i), _mm_load_ss (audio.right + i)));
    }

    x[0] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (fresh), _mm256_castpd256_pd128 (carried.pair[0]), 1);
    x[1] = _mm256_permute2f128_pd (carried.pair[0], carried.pair[1], 0x21);
}

/** The detectors at one sample: the mean absolute output of each note. */
ZELVAR_WAVEFRONT_INLINE __m128 detectSample (const Lanes& lanes, SectionState (&state)[2], const __m256d (&heard)[2])
{
    __m128 detected[2];

    for (int p = 0; p < 2; ++p)
    {
        const auto y = sectionOutput (lanes.detector[p], heard[p], state[p]);
        advance (state[p], heard[p], y);
        detected[p] = _mm256_cvtpd_ps (y);
    }

    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    return _mm_mul_ps (_mm_hadd_ps (_mm_and_ps (detected[0], magnitude), _mm_and_ps (detected[1], magnitude)), _mm_set1_ps (0.5f));
}

/** The detectors over a piece of the segments, each hearing its note's input. */
ZELVAR_AVX2_FUNCTION void detectChained (Lanes& lanes, const WaveAudio& audio, const Placement& placement, const Carried* carried,
                    int from, int to, __m128* means) noexcept
{
    SectionState state[2] = { lanes.detectorState[0], lanes.detectorState[1] };

    for (int offset = from; offset < to; ++offset)
    {
        __m256d heard[2];
        noteInputs (audio, placement, carried[offset], offset, heard);
        means[offset - from] = detectSample (lanes, state, heard);
    }

    lanes.detectorState[0] = state[0];
    lanes.detectorState[1] = state[1];
}

/** The gain law and the followers over a piece, on the detected levels; firstOut receives the
    followers' outputs after the piece's first sample. The follower leaves its state alone on a
    non-finite input, but the law's targets never are: every one of them is the static gain,
    zero, the target at -100 dB or (threshold - level) x slope with a finite level, threshold
    and slope. */
ZELVAR_AVX2_FUNCTION void follow (Lanes& lanes, int from, int to, const __m128* levels, __m256d& firstOut) noexcept
{
    const auto count = to - from;

    // The law has no memory, so it takes the piece two samples at a time (an odd last sample
    // with itself); only the followers go sample by sample.
    alignas (32) __m128 targets[pieceLength + 1];

    for (int i = 0; i < count; i += 2)
    {
        const auto later = i + 1 < count ? levels[i + 1] : levels[i];
        _mm256_store_ps (reinterpret_cast<float*> (targets + i), followerTargets (lanes, _mm256_set_m128 (later, levels[i])));
    }

    auto held = lanes.held, out = lanes.out;

    for (int i = 0; i < count; ++i)
    {
        const auto input = _mm256_cvtps_pd (targets[i]);
        held = _mm256_max_pd (input, _mm256_add_pd (_mm256_mul_pd (lanes.oneMinusRelease, input), _mm256_mul_pd (lanes.release, held)));
        out = _mm256_add_pd (_mm256_mul_pd (lanes.attack, out), _mm256_mul_pd (lanes.oneMinusAttack, held));

        if (i == 0)
            firstOut = out;
    }

    lanes.held = held;
    lanes.out = out;
}

/** The detectors over samples from..to of a detector input that all the notes hear. */
ZELVAR_AVX2_FUNCTION void detectShared (Lanes& lanes, const WaveAudio& audio, int from, int to, __m128* means) noexcept
{
    SectionState state[2] = { lanes.detectorState[0], lanes.detectorState[1] };

    for (int i = from; i < to; ++i)
    {
        const auto both = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (audio.detectorLeft + i), _mm_load_ss (audio.detectorRight + i)));
        const auto input = _mm256_insertf128_pd (_mm256_castpd128_pd256 (both), both, 1);
        const __m256d heard[2] = { input, input };
        means[i - from] = detectSample (lanes, state, heard);
    }

    lanes.detectorState[0] = state[0];
    lanes.detectorState[1] = state[1];
}

/** The notes' filters over a piece: each note's output is carried to the next note, and the
    last note's goes back into the audio. */
ZELVAR_AVX2_FUNCTION void filter (Lanes& lanes, const WaveAudio& audio, const Placement& placement, Carried* carried, int from, int to) noexcept
{
    SectionState state[2] = { lanes.filterState[0], lanes.filterState[1] };

    for (int offset = from; offset < to; ++offset)
    {
        auto& carry = carried[offset];
        __m256d x[2];
        noteInputs (audio, placement, carry, offset, x);

        for (int p = 0; p < 2; ++p)
        {
            auto y = sectionOutput (lanes.filter[p], x[p], state[p]);

            // A section that passes its input leaves it as it is, and its histories become the input's.
            y = _mm256_blendv_pd (y, x[p], lanes.passes[p]);
            advance (state[p], x[p], y);

            const auto samples = _mm256_cvtpd_ps (y);
            carry.pair[p] = _mm256_cvtps_pd (samples);

            if (p == 1 && offset < placement.length[3])
            {
                const auto i = placement.start[3] + offset;
                audio.left[i] = samples[2];
                audio.right[i] = samples[3];
            }
        }
    }

    lanes.filterState[0] = state[0];
    lanes.filterState[1] = state[1];
}

/** Moves one note's section state between its lanes and the section. */
ZELVAR_AVX2_FUNCTION void stateToSection (const SectionState* state, int note, BiquadFilter& section) noexcept
{
    const auto& s = state[note / 2];
    const auto lane = 2 * (note % 2);

    for (int c = 0; c < 2; ++c)
    {
        section.xState[c][0] = s.x1[lane + c];
        section.xState[c][1] = s.x2[lane + c];
        section.yState[c][0] = s.y1[lane + c];
        section.yState[c][1] = s.y2[lane + c];
    }
}

ZELVAR_AVX2_FUNCTION void sectionToState (const BiquadFilter& section, int note, SectionState* state) noexcept
{
    auto& s = state[note / 2];
    const auto lane = 2 * (note % 2);

    for (int c = 0; c < 2; ++c)
    {
        s.x1[lane + c] = section.xState[c][0];
        s.x2[lane + c] = section.xState[c][1];
        s.y1[lane + c] = section.yState[c][0];
        s.y2[lane + c] = section.yState[c][1];
    }
}

ZELVAR_AVX2_FUNCTION void coefficientsToLanes (const BiquadFilter& section, int note, SectionLanes* lanes) noexcept
{
    auto& target = lanes[note / 2];
    const auto lane = 2 * (note % 2);

    for (int c = 0; c < 2; ++c)
    {
        target.c0[lane + c] = section.b0;
        target.c1[lane + c] = section.b1;
        target.c2[lane + c] = section.b2;
        target.d1[lane + c] = section.a1;
        target.d2[lane + c] = section.a2;
    }
}

/** BiquadFilter::sanitiseState on the lanes of the notes marked: a channel whose history is not
    all finite starts again from zero, and values too small to hear become zero. */
ZELVAR_AVX2_FUNCTION void cleanFilterLanes (Lanes& lanes, const bool (&marked)[maxNotes]) noexcept
{
    const auto magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const auto infinity = _mm256_set1_pd (std::numeric_limits<double>::infinity());
    const auto negligible = _mm256_set1_pd (1.0e-30);
    const auto zero = _mm256_setzero_pd();

    for (int p = 0; p < 2; ++p)
    {
        if (! marked[2 * p] && ! marked[2 * p + 1])
            continue;

        const auto chosen = _mm256_castsi256_pd (_mm256_setr_epi64x (marked[2 * p] ? -1 : 0, marked[2 * p] ? -1 : 0,
                                                                     marked[2 * p + 1] ? -1 : 0, marked[2 * p + 1] ? -1 : 0));
        auto& s = lanes.filterState[p];
        __m256d* values[] = { &s.x1, &s.x2, &s.y1, &s.y2 };
        auto finite = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));

        for (auto* v : values)
            finite = _mm256_and_pd (finite, _mm256_cmp_pd (_mm256_and_pd (*v, magnitude), infinity, _CMP_LT_OQ));

        for (auto* v : values)
        {
            const auto audible = _mm256_and_pd (finite, _mm256_cmp_pd (_mm256_and_pd (*v, magnitude), negligible, _CMP_NLT_UQ));
            *v = _mm256_blendv_pd (*v, _mm256_blendv_pd (zero, *v, audible), chosen);
        }
    }
}

/** Gives one note's lanes back the state they had in an earlier copy. */
ZELVAR_AVX2_FUNCTION void restoreLane (Lanes& lanes, const LaneStates& earlier, int note) noexcept
{
    const auto p = note / 2, first = 2 * (note % 2);

    auto restore = [first] (SectionState& into, const SectionState& from) ZELVAR_AVX2_FUNCTION
    {
        for (auto lane = first; lane < first + 2; ++lane)
        {
            into.x1[lane] = from.x1[lane];
            into.x2[lane] = from.x2[lane];
            into.y1[lane] = from.y1[lane];
            into.y2[lane] = from.y2[lane];
        }
    };

    restore (lanes.detectorState[p], earlier.detectorState[p]);
    restore (lanes.filterState[p], earlier.filterState[p]);

    lanes.held[note] = earlier.held[note];
    lanes.out[note] = earlier.out[note];
}

ZELVAR_AVX2_FUNCTION void setPasses (Lanes& lanes, int note, bool passes) noexcept
{
    const auto lane = 2 * (note % 2);
    auto mask = _mm256_castpd_si256 (lanes.passes[note / 2]);
    const auto value = passes ? (long long) -1 : 0LL;
    mask[lane] = value;
    mask[lane + 1] = value;
    lanes.passes[note / 2] = _mm256_castsi256_pd (mask);
}

/** Puts the notes' sections, followers and laws into the lanes; a note whose first segment
    starts without an update decides now whether its section passes its input. */
ZELVAR_AVX2_FUNCTION void loadNotes (const DynamicNoteWavefront::Note* notes, int numNotes, bool updateAtStart, Lanes& lanes,
                                     bool (&passes)[maxNotes]) noexcept
{
    alignas (16) float gain[maxNotes] {}, thresholdMean[maxNotes] {}, limitMean[maxNotes] {}, silentTarget[maxNotes] {};
    alignas (16) float threshold[maxNotes] {}, slope[maxNotes] {};
    alignas (16) std::int32_t cut[maxNotes] {}, flat[maxNotes] { -1, -1, -1, -1 };

    for (int k = 0; k < numNotes; ++k)
    {
        const auto& note = notes[k];
        sectionToState (*note.detector, k, lanes.detectorState);
        sectionToState (*note.filter, k, lanes.filterState);
        coefficientsToLanes (*note.detector, k, lanes.detector);
        coefficientsToLanes (*note.filter, k, lanes.filter);

        double follower[4];
        DynamicNoteWavefront::readFollower (*note.follower, follower);
        lanes.held[k] = follower[0];
        lanes.out[k] = follower[1];
        lanes.release[k] = follower[2];
        lanes.oneMinusRelease[k] = 1.0 - follower[2];
        lanes.attack[k] = follower[3];
        lanes.oneMinusAttack[k] = 1.0 - follower[3];

        const auto& law = *note.law;
        gain[k] = law.getGain();
        thresholdMean[k] = law.getThresholdMean();
        limitMean[k] = law.getLimitMean();
        silentTarget[k] = law.getSilentTarget();
        threshold[k] = law.getThreshold();
        slope[k] = law.getSlope();
        cut[k] = law.getGain() < 0.0f ? -1 : 0;
        flat[k] = law.isFlat() ? -1 : 0;

        // The first segment's section decides at its start, unless an update comes first.
        if (! updateAtStart)
        {
            passes[k] = note.filter->passesStereoThrough();
            setPasses (lanes, k, passes[k]);
        }
    }

    lanes.gain = bothHalves (gain);
    lanes.thresholdMean = bothHalves (thresholdMean);
    lanes.limitMean = bothHalves (limitMean);
    lanes.silentTarget = bothHalves (silentTarget);
    lanes.threshold = bothHalves (threshold);
    lanes.slope = bothHalves (slope);
    lanes.cut = bothHalves (cut);
    lanes.flat = bothHalves (flat);

    // Lanes without a note of their own pass what reaches them on to the last lane, which
    // writes the audio.
    for (int k = numNotes; k < maxNotes; ++k)
        setPasses (lanes, k, true);
}

/** Gives the notes back what the lanes carry; each detector ran over the whole stretch as one block. */
ZELVAR_AVX2_FUNCTION void storeNotes (const DynamicNoteWavefront::Note* notes, int numNotes, const Lanes& lanes) noexcept
{
    for (int k = 0; k < numNotes; ++k)
    {
        const auto& note = notes[k];
        stateToSection (lanes.filterState, k, *note.filter);
        stateToSection (lanes.detectorState, k, *note.detector);
        DynamicNoteWavefront::finishNote (note, lanes.held[k], lanes.out[k]);
    }
}

/** A note's update at a sample: the gain its follower reached there, applied from that sample on. */
ZELVAR_AVX2_FUNCTION void updateNote (const DynamicNoteWavefront::Note& note, int k, float gain, Lanes& lanes, bool (&passes)[maxNotes]) noexcept
{
    auto& section = *note.filter;
    section.setGainDecibels (gain);
    note.ring->write ({ section.b0, section.b1, section.b2, section.a1, section.a2 });

    // Only a section that passes its input looks at its history.
    if (section.isIdentity())
        stateToSection (lanes.filterState, k, section);

    passes[k] = section.passesStereoThrough();
    setPasses (lanes, k, passes[k]);
    coefficientsToLanes (section, k, lanes.filter);
}

/** The inputs of the four lanes at one step: note 0 hears sample t of the audio, note k what
    note k - 1 left in the step before (its output at the same sample). */
ZELVAR_WAVEFRONT_INLINE void staggeredInputs (const WaveAudio& audio, int t, bool fresh, const __m256d (&carried)[2], __m256d (&x)[2])
{
    auto first = _mm_setzero_pd();

    if (fresh)
        first = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (audio.left + t), _mm_load_ss (audio.right + t)));

    x[0] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), _mm256_castpd256_pd128 (carried[0]), 1);
    x[1] = _mm256_permute2f128_pd (carried[0], carried[1], 0x21);
}

/** Where the staggered run's lanes are in their update cycles: untilUpdate[k] is how many
    samples lane k has before its next update (0: this one), for the step it takes next. */
struct UpdateCycle
{
    const DynamicNoteWavefront::Note* notes = nullptr;
    int numNotes = 0;
    int numSamples = 0;
    int interval = 1;
    int untilUpdate[maxNotes] {};
};

/** The steps from..to of the staggered run, in which every lane has a sample: the same
    arithmetic as the general step, with the state kept in registers between the steps at which
    some lane updates or ends a segment. */
ZELVAR_AVX2_FUNCTION void steadySteps (Lanes& lanes, const WaveAudio& audio, bool sidechain, __m256d (&carried)[2], UpdateCycle& cycle,
                                       bool (&passes)[maxNotes], int from, int to) noexcept
{
    SectionState detectorState[2] = { lanes.detectorState[0], lanes.detectorState[1] };
    SectionState filterState[2] = { lanes.filterState[0], lanes.filterState[1] };
    auto held = lanes.held, out = lanes.out;
    auto carriedLow = carried[0], carriedHigh = carried[1];

    // The next step at which a lane updates (at its own sample), or ends a segment there.
    auto nextEvent = [&cycle] (int t)
    {
        auto step = std::numeric_limits<int>::max();

        for (int k = 0; k < cycle.numNotes; ++k)
            step = juce::jmin (step, t + juce::jmax (0, cycle.untilUpdate[k] - 1), cycle.numSamples - 1 + k);

        return step;
    };

    // What every lane hears at a step: the audio or the note before it, or the detector input.
    auto inputs = [&] (int t, __m256d (&x)[2], __m256d (&heard)[2]) ZELVAR_AVX2_FUNCTION
    {
        const auto first = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (audio.left + t), _mm_load_ss (audio.right + t)));
        x[0] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), _mm256_castpd256_pd128 (carriedLow), 1);
        x[1] = _mm256_permute2f128_pd (carriedLow, carriedHigh, 0x21);
        heard[0] = x[0];
        heard[1] = x[1];

        if (sidechain)
        {
            for (int p = 0; p < 2; ++p)
            {
                const auto* left = audio.detectorLeft + t - 2 * p;
                const auto* right = audio.detectorRight + t - 2 * p;
                const auto newer = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right)));
                const auto older = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left - 1), _mm_load_ss (right - 1)));
                heard[p] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (newer), older, 1);
            }
        }
    };

    auto follow = [&] (__m128 targets) ZELVAR_AVX2_FUNCTION
    {
        const auto input = _mm256_cvtps_pd (targets);
        held = _mm256_max_pd (input, _mm256_add_pd (_mm256_mul_pd (lanes.oneMinusRelease, input), _mm256_mul_pd (lanes.release, held)));
        out = _mm256_add_pd (_mm256_mul_pd (lanes.attack, out), _mm256_mul_pd (lanes.oneMinusAttack, held));
    };

    auto filterStep = [&] (int t, const __m256d (&x)[2]) ZELVAR_AVX2_FUNCTION
    {
        __m128 samples[2];

        for (int p = 0; p < 2; ++p)
        {
            auto y = sectionOutput (lanes.filter[p], x[p], filterState[p]);
            y = _mm256_blendv_pd (y, x[p], lanes.passes[p]);
            advance (filterState[p], x[p], y);
            samples[p] = _mm256_cvtpd_ps (y);
        }

        carriedLow = _mm256_cvtps_pd (samples[0]);
        carriedHigh = _mm256_cvtps_pd (samples[1]);

        const auto i = t - (maxNotes - 1);
        _mm_store_ss (audio.left + i, _mm_shuffle_ps (samples[1], samples[1], _MM_SHUFFLE (2, 2, 2, 2)));
        _mm_store_ss (audio.right + i, _mm_shuffle_ps (samples[1], samples[1], _MM_SHUFFLE (3, 3, 3, 3)));
    };

    // Steps taken since the lanes' cycles were last counted down: between events only the
    // steps are counted, and the cycles catch up before anything looks at them.
    int uncounted = 0;

    auto countDown = [&cycle, &uncounted]
    {
        for (int k = 0; k < cycle.numNotes; ++k)
            cycle.untilUpdate[k] -= uncounted;

        uncounted = 0;
    };

    auto event = nextEvent (from);

    for (int t = from; t < to;)
    {
        __m256d x[2], heard[2];

        if (t + 1 < event && t + 1 < to)
        {
            // Two steps without an update: only an update needs the follower before the filter,
            // so the law takes both steps' levels at once, as the segment wavefront does.
            inputs (t, x, heard);
            const auto earlier = detectSample (lanes, detectorState, heard);
            filterStep (t, x);

            inputs (t + 1, x, heard);
            const auto later = detectSample (lanes, detectorState, heard);
            filterStep (t + 1, x);

            const auto targets = followerTargets (lanes, _mm256_set_m128 (later, earlier));
            follow (_mm256_castps256_ps128 (targets));
            follow (_mm256_extractf128_ps (targets, 1));

            uncounted += 2;
            t += 2;
            continue;
        }

        inputs (t, x, heard);
        const auto means = detectSample (lanes, detectorState, heard);
        follow (_mm256_castps256_ps128 (followerTargets (lanes, _mm256_set_m128 (means, means))));

        const auto eventHere = t == event;

        if (eventHere)
        {
            countDown();

            for (int k = 0; k < cycle.numNotes; ++k)
            {
                if (cycle.untilUpdate[k] != 0)
                    continue;

                // The update looks at the section's history, which the lanes hold.
                lanes.filterState[0] = filterState[0];
                lanes.filterState[1] = filterState[1];
                updateNote (cycle.notes[k], k, -(float) out[k], lanes, passes);
            }
        }

        filterStep (t, x);

        if (eventHere)
        {
            // Each segment ends before an update or at the end of the stretch, and a section
            // that computed cleans its state there.
            bool ends[maxNotes] {};
            auto anyEnds = false;

            for (int k = 0; k < cycle.numNotes; ++k)
            {
                auto& until = cycle.untilUpdate[k];
                until = until == 0 ? cycle.interval - 1 : until - 1;
                ends[k] = ! passes[k] && (t - k + 1 == cycle.numSamples || until == 0);
                anyEnds = anyEnds || ends[k];
            }

            if (anyEnds)
            {
                lanes.filterState[0] = filterState[0];
                lanes.filterState[1] = filterState[1];
                cleanFilterLanes (lanes, ends);
                filterState[0] = lanes.filterState[0];
                filterState[1] = lanes.filterState[1];
            }

            event = nextEvent (t + 1);
        }
        else
        {
            // No lane is at an update or a segment's end here.
            ++uncounted;
        }

        ++t;
    }

    countDown();

    lanes.detectorState[0] = detectorState[0];
    lanes.detectorState[1] = detectorState[1];
    lanes.filterState[0] = filterState[0];
    lanes.filterState[1] = filterState[1];
    lanes.held = held;
    lanes.out = out;
    carried[0] = carriedLow;
    carried[1] = carriedHigh;
}

/** All bits set in the lanes marked. */
ZELVAR_WAVEFRONT_INLINE __m256d laneMask (bool a, bool b, bool c, bool d)
{
    return _mm256_castsi256_pd (_mm256_setr_epi64x (a ? -1 : 0, b ? -1 : 0, c ? -1 : 0, d ? -1 : 0));
}

/** Gives the lanes of the notes without a sample in this step back the state they had before it. */
ZELVAR_AVX2_FUNCTION void keepInactiveLanes (Lanes& lanes, const LaneStates& before, const bool (&active)[maxNotes]) noexcept
{
    const auto followers = laneMask (! active[0], ! active[1], ! active[2], ! active[3]);
    lanes.held = _mm256_blendv_pd (lanes.held, before.held, followers);
    lanes.out = _mm256_blendv_pd (lanes.out, before.out, followers);

    for (int p = 0; p < 2; ++p)
    {
        const auto first = ! active[2 * p], second = ! active[2 * p + 1];
        const auto sections = laneMask (first, first, second, second);

        auto keep = [sections] (SectionState& into, const SectionState& from) ZELVAR_AVX2_FUNCTION
        {
            into.x1 = _mm256_blendv_pd (into.x1, from.x1, sections);
            into.x2 = _mm256_blendv_pd (into.x2, from.x2, sections);
            into.y1 = _mm256_blendv_pd (into.y1, from.y1, sections);
            into.y2 = _mm256_blendv_pd (into.y2, from.y2, sections);
        };

        keep (lanes.detectorState[p], before.detectorState[p]);
        keep (lanes.filterState[p], before.filterState[p]);
    }
}

/** A detector input's stereo sample for one lane, silence where the lane has none. */
ZELVAR_WAVEFRONT_INLINE __m128d heardAt (const WaveAudio& audio, int sample, bool active)
{
    if (! active)
        return _mm_setzero_pd();

    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (audio.detectorLeft + sample), _mm_load_ss (audio.detectorRight + sample)));
}
} // namespace

ZELVAR_AVX2_FUNCTION void DynamicNoteWavefront::processStaggered (const Note* notes, int numNotes, const Stretch& stretch) noexcept
{
    numNotes = juce::jlimit (0, maxNotes, numNotes);
    const auto numSamples = stretch.numSamples;
    const auto interval = juce::jmax (1, stretch.updateInterval);

    if (numNotes <= 0 || numSamples <= 0)
        return;

    alignas (32) Lanes lanes {};
    bool passes[maxNotes] {};
    const auto firstUpdate = (interval - stretch.updatePhase % interval) % interval;
    loadNotes (notes, numNotes, firstUpdate == 0, lanes, passes);

    WaveAudio audio;
    audio.left = stretch.channels[0];
    audio.right = stretch.channels[1];
    const auto sidechain = stretch.detectorInput[0] != nullptr && stretch.detectorInput[1] != nullptr;
    audio.detectorLeft = sidechain ? stretch.detectorInput[0] : audio.left;
    audio.detectorRight = sidechain ? stretch.detectorInput[1] : audio.right;

    UpdateCycle cycle;
    cycle.notes = notes;
    cycle.numNotes = numNotes;
    cycle.numSamples = numSamples;
    cycle.interval = interval;
    std::fill (std::begin (cycle.untilUpdate), std::end (cycle.untilUpdate), firstUpdate);
    auto& untilUpdate = cycle.untilUpdate;
    alignas (32) __m256d carried[2] = { _mm256_setzero_pd(), _mm256_setzero_pd() };

    // Note k works on sample (step - k): one sample behind the note before it.
    for (int t = 0; t < numSamples + maxNotes - 1; ++t)
    {
        if (t == maxNotes - 1 && t < numSamples)
        {
            // From here on every lane has a sample until the first note runs out of them.
            steadySteps (lanes, audio, sidechain, carried, cycle, passes, t, numSamples);
            t = numSamples - 1;
            continue;
        }

        bool active[maxNotes];

        for (int k = 0; k < maxNotes; ++k)
            active[k] = t - k >= 0 && t - k < numSamples;

        // In the first and last steps some lanes have no sample: they get their state back.
        const auto everyLane = active[0] && active[maxNotes - 1];
        alignas (32) LaneStates before;

        if (! everyLane)
            before = static_cast<const LaneStates&> (lanes);

        __m256d x[2];
        staggeredInputs (audio, t, active[0], carried, x);

        __m256d heard[2] = { x[0], x[1] };

        if (sidechain)
        {
            for (int p = 0; p < 2; ++p)
                heard[p] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (heardAt (audio, t - 2 * p, active[2 * p])),
                                                 heardAt (audio, t - 2 * p - 1, active[2 * p + 1]), 1);
        }

        SectionState detectorState[2] = { lanes.detectorState[0], lanes.detectorState[1] };
        const auto means = detectSample (lanes, detectorState, heard);
        lanes.detectorState[0] = detectorState[0];
        lanes.detectorState[1] = detectorState[1];

        // The law takes two samples at a time; here both halves hold the same one.
        const auto input = _mm256_cvtps_pd (_mm256_castps256_ps128 (followerTargets (lanes, _mm256_set_m128 (means, means))));
        lanes.held = _mm256_max_pd (input, _mm256_add_pd (_mm256_mul_pd (lanes.oneMinusRelease, input), _mm256_mul_pd (lanes.release, lanes.held)));
        lanes.out = _mm256_add_pd (_mm256_mul_pd (lanes.attack, lanes.out), _mm256_mul_pd (lanes.oneMinusAttack, lanes.held));

        for (int k = 0; k < numNotes; ++k)
            if (active[k] && untilUpdate[k] == 0)
                updateNote (notes[k], k, -(float) lanes.out[k], lanes, passes);

        SectionState filterState[2] = { lanes.filterState[0], lanes.filterState[1] };

        for (int p = 0; p < 2; ++p)
        {
            auto y = sectionOutput (lanes.filter[p], x[p], filterState[p]);

            // A section that passes its input leaves it as it is, and its histories become the input's.
            y = _mm256_blendv_pd (y, x[p], lanes.passes[p]);
            advance (filterState[p], x[p], y);

            const auto samples = _mm256_cvtpd_ps (y);
            carried[p] = _mm256_cvtps_pd (samples);

            if (p == 1 && active[maxNotes - 1])
            {
                const auto i = t - (maxNotes - 1);
                audio.left[i] = samples[2];
                audio.right[i] = samples[3];
            }
        }

        lanes.filterState[0] = filterState[0];
        lanes.filterState[1] = filterState[1];

        if (! everyLane)
            keepInactiveLanes (lanes, before, active);

        // Each segment ends before an update or at the end of the stretch, and a section that
        // computed cleans its state there.
        bool ends[maxNotes] {};
        auto anyEnds = false;

        for (int k = 0; k < numNotes; ++k)
        {
            if (! active[k])
                continue;

            untilUpdate[k] = untilUpdate[k] == 0 ? interval - 1 : untilUpdate[k] - 1;
            ends[k] = ! passes[k] && (t - k + 1 == numSamples || untilUpdate[k] == 0);
            anyEnds = anyEnds || ends[k];
        }

        if (anyEnds)
            cleanFilterLanes (lanes, ends);
    }

    storeNotes (notes, numNotes, lanes);
}

ZELVAR_AVX2_FUNCTION void DynamicNoteWavefront::process (const Note* notes, int numNotes, const Stretch& stretch) noexcept
{
    numNotes = juce::jlimit (0, maxNotes, numNotes);
    const auto numSamples = stretch.numSamples;
    const auto interval = juce::jmax (1, stretch.updateInterval);

    if (numNotes <= 0 || numSamples <= 0)
        return;

    alignas (32) Lanes lanes {};
    bool passes[maxNotes] {};

    // The stretch falls into segments at the update samples; every note's segments are the same.
    const auto firstUpdate = (interval - stretch.updatePhase % interval) % interval;
    const auto updateAtStart = firstUpdate == 0;
    const auto firstLength = updateAtStart ? juce::jmin (interval, numSamples) : juce::jmin (firstUpdate, numSamples);
    const auto numSegments = 1 + (numSamples - firstLength + interval - 1) / interval;

    loadNotes (notes, numNotes, updateAtStart, lanes, passes);

    WaveAudio audio;
    audio.left = stretch.channels[0];
    audio.right = stretch.channels[1];
    const auto sidechain = stretch.detectorInput[0] != nullptr && stretch.detectorInput[1] != nullptr;
    audio.detectorLeft = sidechain ? stretch.detectorInput[0] : audio.left;
    audio.detectorRight = sidechain ? stretch.detectorInput[1] : audio.right;

    alignas (16) __m128 levels[pieceLength];
    alignas (32) __m256d firstOut = _mm256_setzero_pd();

    alignas (32) Carried carried[maxSegmentLength];

    // When every note hears the same detector input, the detectors and followers run over the
    // whole stretch first, side by side on the same samples, and keep each segment's gain.
    const auto shared = audio.detectorLeft != audio.left;
    alignas (16) float segmentGains[maxSegments][maxNotes];

    if (shared)
    {
        for (int segment = 0; segment < numSegments; ++segment)
        {
            const auto start = segment == 0 ? 0 : firstLength + (segment - 1) * interval;
            const auto end = juce::jmin (numSamples, segment == 0 ? firstLength : start + interval);

            for (auto from = start; from < end; from += pieceLength)
            {
                const auto to = juce::jmin (end, from + pieceLength);
                detectShared (lanes, audio, from, to, levels);
                follow (lanes, from, to, levels, firstOut);

                if (from == start)
                    _mm_store_ps (segmentGains[segment], _mm_xor_ps (_mm256_cvtpd_ps (firstOut), _mm_set1_ps (-0.0f)));
            }
        }
    }

    // Note k works on segment (step - k): it takes what note k - 1 left in the step before.
    for (int step = 0; step < numSegments + maxNotes - 1; ++step)
    {
        Placement placement;
        bool updates[maxNotes] {};
        int segmentOf[maxNotes] {};
        auto longest = 0;

        for (int k = 0; k < maxNotes; ++k)
        {
            const auto segment = step - k;

            if (segment >= 0 && segment < numSegments)
            {
                const auto start = segment == 0 ? 0 : firstLength + (segment - 1) * interval;
                placement.start[k] = start;
                placement.length[k] = juce::jmin (numSamples, segment == 0 ? firstLength : start + interval) - start;
                updates[k] = k < numNotes && (segment > 0 || updateAtStart);
                segmentOf[k] = segment;
            }

            longest = juce::jmax (longest, placement.length[k]);
        }

        // Every lane runs over the longest segment of the step; a lane whose segment is shorter
        // (or that has none) gets back the state it had at its segment's end.
        LaneStates ended[maxNotes];
        auto done = 0;

        while (done < longest)
        {
            auto next = longest;

            for (int k = 0; k < maxNotes; ++k)
            {
                if (placement.length[k] == done)
                    ended[k] = static_cast<const LaneStates&> (lanes);
                else if (placement.length[k] > done)
                    next = juce::jmin (next, placement.length[k]);
            }

            for (auto from = done; from < next; from += pieceLength)
            {
                const auto to = juce::jmin (next, from + pieceLength);

                if (! shared)
                {
                    detectChained (lanes, audio, placement, carried, from, to, levels);
                    follow (lanes, from, to, levels, firstOut);
                }

                if (from == 0)
                {
                    for (int k = 0; k < numNotes; ++k)
                    {
                        // The update applies from its own sample on.
                        if (updates[k])
                            updateNote (notes[k], k, shared ? segmentGains[segmentOf[k]][k] : -(float) firstOut[k], lanes, passes);
                    }
                }

                filter (lanes, audio, placement, carried, from, to);
            }

            done = next;
        }

        for (int k = 0; k < maxNotes; ++k)
            if (placement.length[k] < longest)
                restoreLane (lanes, ended[k], k);

        // Each segment ends at an update or at the end of the stretch, and a section that
        // computed cleans its state there.
        bool computed[maxNotes] {};

        for (int k = 0; k < numNotes; ++k)
            computed[k] = placement.length[k] > 0 && ! passes[k];

        cleanFilterLanes (lanes, computed);
    }

    storeNotes (notes, numNotes, lanes);
}

bool DynamicNoteWavefront::isAvailable() noexcept
{
    return CpuFeatures::hasAvx2();
}
#else
bool DynamicNoteWavefront::isAvailable() noexcept
{
    return false;
}

void DynamicNoteWavefront::process (const Note*, int, const Stretch&) noexcept
{
}

void DynamicNoteWavefront::processStaggered (const Note*, int, const Stretch&) noexcept
{
}
#endif
