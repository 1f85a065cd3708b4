#include "dsp/band/DynamicNoteWavefront.h"

#include "dsp/dynamics/DynamicGain.h"

#include <algorithm>
#include <limits>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define ZELVAR_WAVEFRONT_AVX 1
#else
 #define ZELVAR_WAVEFRONT_AVX 0
#endif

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

#if ZELVAR_WAVEFRONT_AVX
// Compiled for AVX here only, and only called after the run-time check. FMA stays off, so no
// multiply and add is ever fused and every lane rounds as the one-note code does.
 #pragma GCC push_options
 #pragma GCC target ("avx")

namespace
{
constexpr int lag = DynamicNoteWavefront::lagSamples;
constexpr int maxNotes = DynamicNoteWavefront::maxNotes;

#define ZELVAR_WAVEFRONT_INLINE inline __attribute__ ((always_inline))

/** One section's coefficients for a register of two notes: lanes left, right of the first
    note, then left, right of the second. */
struct SectionLanes
{
    __m256d c0, c1, c2, d1, d2;
};

/** Everything the notes carry from sample to sample. Register p of the sections holds notes
    2p and 2p + 1; the followers hold one note per lane. */
struct WaveState
{
    __m256d detX1[2], detX2[2], detY1[2], detY2[2];
    __m256d filX1[2], filX2[2], filY1[2], filY2[2];
    __m256d held, out;
};

/** What stays fixed between updates: coefficients, which notes pass their input, the follower's
    coefficients and the gain law of each note. */
struct WaveSettings
{
    SectionLanes detector[2], filter[2];
    __m256d passes[2];
    __m256d release, oneMinusRelease, attack, oneMinusAttack;
    __m128 gain, thresholdMean, limitMean, silentTarget, threshold, slope, cut, flat;
};

struct WaveAudio
{
    float* left = nullptr;
    float* right = nullptr;
    const float* detectorLeft = nullptr;
    const float* detectorRight = nullptr;
    int numSamples = 0;
    int numNotes = 0;
};

/** Which lanes hold a sample of their note at a step (only needed at the stretch's ends and for
    groups of fewer than four notes). */
struct StepMasks
{
    bool valid[maxNotes] {};
    __m256d pairs[2];
    __m256d notes;
};

ZELVAR_WAVEFRONT_INLINE __m256d laneMask (bool first, bool second, bool third, bool fourth)
{
    return _mm256_castsi256_pd (_mm256_setr_epi64x (first ? -1 : 0, second ? -1 : 0, third ? -1 : 0, fourth ? -1 : 0));
}

ZELVAR_WAVEFRONT_INLINE StepMasks makeMasks (const WaveAudio& audio, int step)
{
    StepMasks masks;

    for (int k = 0; k < maxNotes; ++k)
    {
        const auto sample = step - lag * k;
        masks.valid[k] = k < audio.numNotes && sample >= 0 && sample < audio.numSamples;
    }

    const auto* v = masks.valid;
    masks.pairs[0] = laneMask (v[0], v[0], v[1], v[1]);
    masks.pairs[1] = laneMask (v[2], v[2], v[3], v[3]);
    masks.notes = laneMask (v[0], v[1], v[2], v[3]);
    return masks;
}

/** The same steps as BiquadFilter's two-lane loop, in the same order. */
ZELVAR_WAVEFRONT_INLINE __m256d sectionOutput (const SectionLanes& c, __m256d x, __m256d x1, __m256d x2, __m256d y1, __m256d y2)
{
    const auto feedForward = _mm256_sub_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (c.c0, x), _mm256_mul_pd (c.c1, x1)),
                                                           _mm256_mul_pd (c.c2, x2)),
                                            _mm256_mul_pd (c.d2, y2));
    return _mm256_sub_pd (feedForward, _mm256_mul_pd (c.d1, y1));
}

template <bool masked>
ZELVAR_WAVEFRONT_INLINE void advance (__m256d& x1, __m256d& x2, __m256d& y1, __m256d& y2, __m256d x, __m256d y, __m256d mask)
{
    if constexpr (masked)
    {
        x2 = _mm256_blendv_pd (x2, x1, mask);
        x1 = _mm256_blendv_pd (x1, x, mask);
        y2 = _mm256_blendv_pd (y2, y1, mask);
        y1 = _mm256_blendv_pd (y1, y, mask);
    }
    else
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

/** DynamicGainLaw::fastDecibels on four lanes. */
ZELVAR_WAVEFRONT_INLINE __m128 fastDecibels (__m128 x)
{
    const auto bits = _mm_castps_si128 (x);
    auto exponent = _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127));
    auto mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));

    const auto folded = _mm_cmpgt_ps (mantissa, _mm_set1_ps (1.41421356f));
    mantissa = _mm_blendv_ps (mantissa, _mm_mul_ps (mantissa, _mm_set1_ps (0.5f)), folded);
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (folded));

    const auto one = _mm_set1_ps (1.0f);
    const auto t = _mm_div_ps (_mm_sub_ps (mantissa, one), _mm_add_ps (mantissa, one));
    const auto t2 = _mm_mul_ps (t, t);
    auto series = _mm_add_ps (_mm_set1_ps (1.0f / 5.0f), _mm_mul_ps (t2, _mm_set1_ps (1.0f / 7.0f)));
    series = _mm_add_ps (_mm_set1_ps (1.0f / 3.0f), _mm_mul_ps (t2, series));
    series = _mm_add_ps (one, _mm_mul_ps (t2, series));
    const auto naturalLog = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), t), series);

    constexpr float decibelsPerNeper = 8.68588963806504f;
    constexpr float decibelsPerOctave = 6.02059991327962f;
    return _mm_add_ps (_mm_mul_ps (naturalLog, _mm_set1_ps (decibelsPerNeper)),
                       _mm_mul_ps (_mm_cvtepi32_ps (exponent), _mm_set1_ps (decibelsPerOctave)));
}

/** BlockGainLaw on four lanes, negated as the followers take it. */
ZELVAR_WAVEFRONT_INLINE __m128 followerTargets (const WaveSettings& settings, __m128 mean)
{
    const auto zero = _mm_setzero_ps();
    const auto allLanes = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const auto finite = _mm_cmple_ps (mean, _mm_set1_ps (std::numeric_limits<float>::max()));

    const auto silentCut = _mm_xor_ps (_mm_and_ps (_mm_cmpge_ps (mean, settings.thresholdMean), finite), allLanes);
    const auto fullCut = _mm_cmpgt_ps (mean, settings.limitMean);
    const auto silentBoost = _mm_xor_ps (_mm_and_ps (_mm_cmpge_ps (mean, settings.limitMean), finite), allLanes);
    const auto noBoost = _mm_and_ps (_mm_cmpgt_ps (mean, settings.thresholdMean), finite);

    const auto decidedCut = _mm_or_ps (silentCut, fullCut);
    const auto decidedBoost = _mm_or_ps (silentBoost, noBoost);
    const auto decided = _mm_or_ps (settings.flat, _mm_blendv_ps (decidedBoost, decidedCut, settings.cut));

    auto level = zero;

    // Only where the gain moves with the level is its logarithm needed.
    if (_mm_movemask_ps (decided) != 0xf)
    {
        const auto audible = _mm_and_ps (_mm_cmpgt_ps (mean, _mm_set1_ps (1.0e-5f)), finite);
        const auto levelDb = _mm_blendv_ps (_mm_set1_ps (DynamicGainLaw::silentLevelDecibels), fastDecibels (mean), audible);
        const auto c = _mm_mul_ps (_mm_sub_ps (settings.threshold, levelDb), settings.slope);

        const auto cutValue = _mm_blendv_ps (_mm_max_ps (_mm_min_ps (c, zero), settings.gain), zero,
                                             _mm_cmplt_ps (levelDb, settings.threshold));
        const auto boostValue = _mm_blendv_ps (_mm_blendv_ps (_mm_min_ps (c, settings.gain), zero, _mm_cmplt_ps (c, zero)), zero,
                                               _mm_cmpgt_ps (levelDb, settings.threshold));
        level = _mm_blendv_ps (boostValue, cutValue, settings.cut);
    }

    auto cut = _mm_blendv_ps (level, settings.gain, fullCut);
    cut = _mm_blendv_ps (cut, settings.silentTarget, silentCut);
    auto boost = _mm_blendv_ps (level, settings.silentTarget, silentBoost);
    boost = _mm_blendv_ps (boost, zero, noBoost);

    auto result = _mm_blendv_ps (boost, cut, settings.cut);
    result = _mm_blendv_ps (result, zero, settings.flat);
    return _mm_xor_ps (result, _mm_set1_ps (-0.0f));
}

template <bool masked>
ZELVAR_WAVEFRONT_INLINE void sampleIndices (const WaveAudio& audio, int step, int (&index)[maxNotes])
{
    for (int k = 0; k < maxNotes; ++k)
    {
        index[k] = step - lag * k;

        if constexpr (masked)
            index[k] = std::clamp (index[k], 0, audio.numSamples - 1);
    }
}

ZELVAR_WAVEFRONT_INLINE __m256d loadPair (const float* left, const float* right, int first, int second)
{
    return _mm256_cvtps_pd (_mm_setr_ps (left[first], right[first], left[second], right[second]));
}

/** The detectors, the gain law and the followers for one step; x receives the audio input of
    each register. */
template <bool masked, bool sidechain>
ZELVAR_WAVEFRONT_INLINE void detectAndFollow (WaveState& state, const WaveSettings& settings, const WaveAudio& audio,
                                              const StepMasks& masks, const int (&index)[maxNotes], __m256d (&x)[2])
{
    __m128 detected[2];

    for (int p = 0; p < 2; ++p)
    {
        const auto first = index[2 * p], second = index[2 * p + 1];
        x[p] = loadPair (audio.left, audio.right, first, second);
        const auto heard = sidechain ? loadPair (audio.detectorLeft, audio.detectorRight, first, second) : x[p];
        const auto y = sectionOutput (settings.detector[p], heard, state.detX1[p], state.detX2[p], state.detY1[p], state.detY2[p]);
        advance<masked> (state.detX1[p], state.detX2[p], state.detY1[p], state.detY2[p], heard, y, masks.pairs[p]);
        detected[p] = _mm256_cvtpd_ps (y);
    }

    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto mean = _mm_mul_ps (_mm_hadd_ps (_mm_and_ps (detected[0], magnitude), _mm_and_ps (detected[1], magnitude)),
                                  _mm_set1_ps (0.5f));

    const auto input = _mm256_cvtps_pd (followerTargets (settings, mean));

    // A non-finite input leaves a follower as it is.
    auto accepted = _mm256_cmp_pd (_mm256_and_pd (input, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL))),
                                   _mm256_set1_pd (std::numeric_limits<double>::infinity()), _CMP_LT_OQ);

    if constexpr (masked)
        accepted = _mm256_and_pd (accepted, masks.notes);

    const auto held = _mm256_max_pd (input, _mm256_add_pd (_mm256_mul_pd (settings.oneMinusRelease, input),
                                                           _mm256_mul_pd (settings.release, state.held)));
    const auto out = _mm256_add_pd (_mm256_mul_pd (settings.attack, state.out), _mm256_mul_pd (settings.oneMinusAttack, held));
    state.held = _mm256_blendv_pd (state.held, held, accepted);
    state.out = _mm256_blendv_pd (state.out, out, accepted);
}

/** The notes' filters for one step, written back in place. */
template <bool masked>
ZELVAR_WAVEFRONT_INLINE void filterStep (WaveState& state, const WaveSettings& settings, const WaveAudio& audio,
                                         const StepMasks& masks, const int (&index)[maxNotes], const __m256d (&x)[2])
{
    for (int p = 0; p < 2; ++p)
    {
        auto y = sectionOutput (settings.filter[p], x[p], state.filX1[p], state.filX2[p], state.filY1[p], state.filY2[p]);

        // A section that passes its input leaves it as it is, and its histories become the input's.
        y = _mm256_blendv_pd (y, x[p], settings.passes[p]);
        advance<masked> (state.filX1[p], state.filX2[p], state.filY1[p], state.filY2[p], x[p], y, masks.pairs[p]);

        const auto samples = _mm256_cvtpd_ps (y);

        for (int h = 0; h < 2; ++h)
        {
            const auto k = 2 * p + h;

            if (! masked || masks.valid[k])
            {
                audio.left[index[k]] = samples[2 * h];
                audio.right[index[k]] = samples[2 * h + 1];
            }
        }
    }
}

template <bool masked, bool sidechain>
void runSteps (WaveState& stored, const WaveSettings& settings, const WaveAudio& audio, int from, int to) noexcept
{
    auto state = stored;

    for (int step = from; step < to; ++step)
    {
        StepMasks masks;

        if constexpr (masked)
            masks = makeMasks (audio, step);

        int index[maxNotes];
        sampleIndices<masked> (audio, step, index);

        __m256d x[2];
        detectAndFollow<masked, sidechain> (state, settings, audio, masks, index, x);
        filterStep<masked> (state, settings, audio, masks, index, x);
    }

    stored = state;
}

/** Moves one note's section state between its lanes and the section. */
void sectionToLanes (const BiquadFilter& section, int note, __m256d* x1, __m256d* x2, __m256d* y1, __m256d* y2) noexcept
{
    const auto p = note / 2, lane = 2 * (note % 2);

    for (int c = 0; c < 2; ++c)
    {
        x1[p][lane + c] = section.xState[c][0];
        x2[p][lane + c] = section.xState[c][1];
        y1[p][lane + c] = section.yState[c][0];
        y2[p][lane + c] = section.yState[c][1];
    }
}

void lanesToSection (BiquadFilter& section, int note, const __m256d* x1, const __m256d* x2, const __m256d* y1, const __m256d* y2) noexcept
{
    const auto p = note / 2, lane = 2 * (note % 2);

    for (int c = 0; c < 2; ++c)
    {
        section.xState[c][0] = x1[p][lane + c];
        section.xState[c][1] = x2[p][lane + c];
        section.yState[c][0] = y1[p][lane + c];
        section.yState[c][1] = y2[p][lane + c];
    }
}

void coefficientsToLanes (const BiquadFilter& section, int note, SectionLanes* lanes) noexcept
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

void setPasses (WaveSettings& settings, int note, bool passes) noexcept
{
    const auto lane = 2 * (note % 2);
    auto mask = _mm256_castpd_si256 (settings.passes[note / 2]);
    const auto value = passes ? (long long) -1 : 0LL;
    mask[lane] = value;
    mask[lane + 1] = value;
    settings.passes[note / 2] = _mm256_castsi256_pd (mask);
}
} // namespace

void DynamicNoteWavefront::process (const Note* notes, int numNotes, const Stretch& stretch) noexcept
{
    numNotes = juce::jlimit (0, maxNotes, numNotes);
    const auto numSamples = stretch.numSamples;
    const auto interval = juce::jmax (1, stretch.updateInterval);

    if (numNotes <= 0 || numSamples <= 0)
        return;

    alignas (32) WaveState state {};
    alignas (32) WaveSettings settings {};
    bool passes[maxNotes] {};
    int nextUpdate[maxNotes] {};

    alignas (16) float gain[maxNotes] {}, thresholdMean[maxNotes] {}, limitMean[maxNotes] {}, silentTarget[maxNotes] {};
    alignas (16) float threshold[maxNotes] {}, slope[maxNotes] {};
    alignas (16) std::int32_t cut[maxNotes] {}, flat[maxNotes] { -1, -1, -1, -1 };

    const auto firstUpdate = (interval - stretch.updatePhase % interval) % interval;

    for (int k = 0; k < maxNotes; ++k)
        nextUpdate[k] = numSamples;

    for (int k = 0; k < numNotes; ++k)
    {
        const auto& note = notes[k];
        sectionToLanes (*note.detector, k, state.detX1, state.detX2, state.detY1, state.detY2);
        sectionToLanes (*note.filter, k, state.filX1, state.filX2, state.filY1, state.filY2);
        coefficientsToLanes (*note.detector, k, settings.detector);
        coefficientsToLanes (*note.filter, k, settings.filter);

        auto& follower = *note.follower;
        state.held[k] = follower.hold[0];
        state.out[k] = follower.state[0];
        settings.release[k] = follower.releaseCoeff;
        settings.oneMinusRelease[k] = 1.0 - follower.releaseCoeff;
        settings.attack[k] = follower.attackCoeff;
        settings.oneMinusAttack[k] = 1.0 - follower.attackCoeff;

        const BlockGainLaw law (note.staticGain, stretch.threshold, stretch.ratio);
        gain[k] = law.getGain();
        thresholdMean[k] = law.getThresholdMean();
        limitMean[k] = law.getLimitMean();
        silentTarget[k] = law.getSilentTarget();
        threshold[k] = law.getThreshold();
        slope[k] = law.getSlope();
        cut[k] = law.getGain() < 0.0f ? -1 : 0;
        flat[k] = law.isFlat() ? -1 : 0;

        nextUpdate[k] = firstUpdate < numSamples ? firstUpdate : numSamples;

        // The first segment's section decides at its start, unless an update comes first.
        if (firstUpdate != 0)
        {
            passes[k] = note.filter->passesStereoThrough();
            setPasses (settings, k, passes[k]);
        }
    }

    settings.gain = _mm_load_ps (gain);
    settings.thresholdMean = _mm_load_ps (thresholdMean);
    settings.limitMean = _mm_load_ps (limitMean);
    settings.silentTarget = _mm_load_ps (silentTarget);
    settings.threshold = _mm_load_ps (threshold);
    settings.slope = _mm_load_ps (slope);
    settings.cut = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (cut)));
    settings.flat = _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (flat)));

    WaveAudio audio;
    audio.left = stretch.channels[0];
    audio.right = stretch.channels[1];
    const auto sidechain = stretch.detectorInput[0] != nullptr && stretch.detectorInput[1] != nullptr;
    audio.detectorLeft = sidechain ? stretch.detectorInput[0] : audio.left;
    audio.detectorRight = sidechain ? stretch.detectorInput[1] : audio.right;
    audio.numSamples = numSamples;
    audio.numNotes = numNotes;

    const auto totalSteps = numSamples + lag * (numNotes - 1);

    // Only where all four notes have a sample do the lanes need no masks.
    const auto fullFrom = lag * (maxNotes - 1);
    const auto fullTo = numNotes == maxNotes ? numSamples : 0;

    auto nextEventStep = [&]
    {
        auto step = totalSteps;

        for (int k = 0; k < numNotes; ++k)
            if (nextUpdate[k] < numSamples)
                step = juce::jmin (step, nextUpdate[k] + lag * k);

        return step;
    };

    auto run = [&] (bool masked, int from, int to)
    {
        if (masked)
            sidechain ? runSteps<true, true> (state, settings, audio, from, to) : runSteps<true, false> (state, settings, audio, from, to);
        else
            sidechain ? runSteps<false, true> (state, settings, audio, from, to) : runSteps<false, false> (state, settings, audio, from, to);
    };

    auto eventStep = [&] (int step)
    {
        const auto masks = makeMasks (audio, step);
        int index[maxNotes];
        sampleIndices<true> (audio, step, index);

        __m256d x[2];

        if (sidechain)
            detectAndFollow<true, true> (state, settings, audio, masks, index, x);
        else
            detectAndFollow<true, false> (state, settings, audio, masks, index, x);

        for (int k = 0; k < numNotes; ++k)
        {
            const auto sample = step - lag * k;

            if (sample != nextUpdate[k] || sample >= numSamples)
                continue;

            // The samples before an update still use the previous gain; the update applies from its own sample on.
            auto& filter = *notes[k].filter;
            const auto dynamicGain = -(float) state.out[k];
            lanesToSection (filter, k, state.filX1, state.filX2, state.filY1, state.filY2);

            if (sample > 0 && ! passes[k])
            {
                filter.sanitiseState (0);
                filter.sanitiseState (1);
            }

            filter.setGainDecibels (dynamicGain);
            notes[k].ring->write ({ filter.b0, filter.b1, filter.b2, filter.a1, filter.a2 });

            passes[k] = filter.passesStereoThrough();
            setPasses (settings, k, passes[k]);
            coefficientsToLanes (filter, k, settings.filter);
            sectionToLanes (filter, k, state.filX1, state.filX2, state.filY1, state.filY2);

            nextUpdate[k] += interval;

            if (nextUpdate[k] >= numSamples)
                nextUpdate[k] = numSamples;
        }

        filterStep<true> (state, settings, audio, masks, index, x);
    };

    auto step = 0;
    auto event = nextEventStep();

    while (step < totalSteps)
    {
        if (step == event)
        {
            eventStep (step);
            ++step;
            event = nextEventStep();
            continue;
        }

        const auto end = juce::jmin (event, totalSteps);

        while (step < end)
        {
            const auto full = step >= fullFrom && step < fullTo;
            auto stop = end;

            if (full)
                stop = juce::jmin (end, fullTo);
            else if (step < fullFrom && fullFrom < fullTo)
                stop = juce::jmin (end, fullFrom);

            run (! full, step, stop);
            step = stop;
        }
    }

    for (int k = 0; k < numNotes; ++k)
    {
        const auto& note = notes[k];

        // The last segment ends with the stretch; the detector ran over all of it as one block.
        lanesToSection (*note.filter, k, state.filX1, state.filX2, state.filY1, state.filY2);

        if (! passes[k])
        {
            note.filter->sanitiseState (0);
            note.filter->sanitiseState (1);
        }

        lanesToSection (*note.detector, k, state.detX1, state.detX2, state.detY1, state.detY2);
        note.detector->sanitiseState (0);
        note.detector->sanitiseState (1);

        note.follower->hold[0] = state.held[k];
        note.follower->state[0] = state.out[k];
    }
}

 #pragma GCC pop_options

bool DynamicNoteWavefront::isAvailable() noexcept
{
    static const bool supported = __builtin_cpu_supports ("avx") != 0;
    return supported;
}
#else
bool DynamicNoteWavefront::isAvailable() noexcept
{
    return false;
}

void DynamicNoteWavefront::process (const Note*, int, const Stretch&) noexcept
{
}
#endif
