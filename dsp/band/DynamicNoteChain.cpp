#include "dsp/band/DynamicNoteChain.h"

#include "dsp/filters/BiquadStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined (__GNUC__) && defined (__SSE2__)
 #include <emmintrin.h>
 #define ZELVAR_NOTE_CHAIN_SSE2 1
#else
 #define ZELVAR_NOTE_CHAIN_SSE2 0
#endif

#if ZELVAR_NOTE_CHAIN_SSE2
namespace
{
/** A section's histories with both channels side by side: lanes left, right. */
struct PairState
{
    __m128d x1, x2, y1, y2;
};

inline PairState loadState (const BiquadFilter& section) noexcept
{
    // Each channel keeps its newest and older value next to each other.
    const auto xLeft = _mm_loadu_pd (section.xState[0]), xRight = _mm_loadu_pd (section.xState[1]);
    const auto yLeft = _mm_loadu_pd (section.yState[0]), yRight = _mm_loadu_pd (section.yState[1]);
    return { _mm_unpacklo_pd (xLeft, xRight), _mm_unpackhi_pd (xLeft, xRight),
             _mm_unpacklo_pd (yLeft, yRight), _mm_unpackhi_pd (yLeft, yRight) };
}

inline void storeState (const PairState& s, BiquadFilter& section) noexcept
{
    _mm_storeu_pd (section.xState[0], _mm_unpacklo_pd (s.x1, s.x2));
    _mm_storeu_pd (section.xState[1], _mm_unpackhi_pd (s.x1, s.x2));
    _mm_storeu_pd (section.yState[0], _mm_unpacklo_pd (s.y1, s.y2));
    _mm_storeu_pd (section.yState[1], _mm_unpackhi_pd (s.y1, s.y2));
}

/** One sample of a section on both channels, its histories moved on. */
inline __m128d step (const BiquadFilter& section, PairState& s, __m128d x) noexcept
{
    const auto b0 = _mm_set1_pd (section.b0), b1 = _mm_set1_pd (section.b1), b2 = _mm_set1_pd (section.b2);
    const auto a1 = _mm_set1_pd (section.a1), a2 = _mm_set1_pd (section.a2);
    __m128d y;
    BiquadStep::output (b0, b1, b2, a1, a2, x, s.x1, s.x2, s.y1, s.y2, y);
    BiquadStep::advance (x, y, s.x1, s.x2, s.y1, s.y2);
    return y;
}

/** BiquadFilter's cleaning of both channels' histories at once: a channel whose history is not
    all finite starts again from zero, and values too small to hear become zero. */
inline void clean (PairState& s) noexcept
{
    const auto magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const auto infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const auto negligible = _mm_set1_pd (1.0e-30);

    __m128d* values[] = { &s.x1, &s.x2, &s.y1, &s.y2 };
    __m128d magnitudes[4];
    auto finite = _mm_castsi128_pd (_mm_set1_epi64x (-1));

    for (int v = 0; v < 4; ++v)
        magnitudes[v] = _mm_and_pd (*values[v], magnitudeBits);

    // Mostly there is nothing to clean: the sum of the magnitudes is finite only when every one
    // of them is, and none is too small to hear. Anything else takes the full test below.
    const auto sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (magnitudes[0], magnitudes[1]), magnitudes[2]), magnitudes[3]);
    const auto least = _mm_min_pd (_mm_min_pd (magnitudes[0], magnitudes[1]), _mm_min_pd (magnitudes[2], magnitudes[3]));

    if (_mm_movemask_pd (_mm_and_pd (_mm_cmplt_pd (sum, infinity), _mm_cmpge_pd (least, negligible))) == 3)
        return;

    for (int v = 0; v < 4; ++v)
        finite = _mm_and_pd (finite, _mm_cmplt_pd (magnitudes[v], infinity));

    for (int v = 0; v < 4; ++v)
        *values[v] = _mm_and_pd (*values[v], _mm_and_pd (finite, _mm_cmpnlt_pd (magnitudes[v], negligible)));
}

/** The mean absolute value of the two channels as the detector's level, in single precision. */
inline float meanMagnitude (__m128d y) noexcept
{
    const auto samples = _mm_cvtpd_ps (y);
    const auto magnitudes = _mm_and_ps (samples, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const auto right = _mm_shuffle_ps (magnitudes, magnitudes, _MM_SHUFFLE (1, 1, 1, 1));
    return _mm_cvtss_f32 (_mm_mul_ss (_mm_add_ss (magnitudes, right), _mm_set_ss (0.5f)));
}

/** The pair as the audio carries it: rounded to single precision and back. */
inline __m128d asCarried (__m128d y) noexcept
{
    return _mm_cvtps_pd (_mm_cvtpd_ps (y));
}

inline __m128d loadPair (const float* left, const float* right, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
}
} // namespace

bool DynamicNoteChain::isAvailable() noexcept
{
    return true;
}

void DynamicNoteChain::process (const Note* notes, int numNotes, const Stretch& stretch) noexcept
{
    const auto numSamples = stretch.numSamples;
    const auto interval = std::max (1, stretch.updateInterval);

    if (numNotes <= 0 || numSamples <= 0)
        return;

    auto* left = stretch.channels[0];
    auto* right = stretch.channels[1];
    const auto sidechain = stretch.detectorInput[0] != nullptr && stretch.detectorInput[1] != nullptr;

    // Whether each note's filter passes its input over its current segment.
    bool passes[maxNotes];
    numNotes = std::min (numNotes, (int) maxNotes);

    // The first sample at which (sample + updatePhase) is a multiple of the interval.
    auto nextUpdate = (interval - stretch.updatePhase % interval) % interval;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto updates = i == nextUpdate;

        if (updates)
            nextUpdate += interval;

        // A segment ends before the next update and at the end of the stretch.
        const auto segmentEnds = i + 1 == numSamples || i + 1 == nextUpdate;
        const auto stretchEnds = i + 1 == numSamples;
        const auto heard = sidechain ? loadPair (stretch.detectorInput[0], stretch.detectorInput[1], i) : __m128d {};
        auto x = loadPair (left, right, i);

        for (int k = 0; k < numNotes; ++k)
        {
            const auto& note = notes[k];
            auto& detector = *note.detector;
            auto& filter = *note.filter;

            auto detectorState = loadState (detector);
            const auto detected = step (detector, detectorState, sidechain ? heard : x);

            // The detector ran over the whole stretch as one block.
            if (stretchEnds)
                clean (detectorState);

            storeState (detectorState, detector);

            // The follower tracks the negated target (see FilterBank::followLevels).
            const auto target = -(*note.law) (meanMagnitude (detected));
            auto& follower = *note.follower;
            auto& held = follower.hold[0];
            auto& out = follower.state[0];

            if (std::isfinite (target))
            {
                const auto input = (double) target;
                const auto release = follower.releaseCoeff, attack = follower.attackCoeff;
                held = std::max ((1.0 - release) * input + release * held, input);
                out = attack * out + (1.0 - attack) * held;
            }

            if (updates)
            {
                // The update applies from its own sample on.
                filter.setGainDecibels (-(float) out);
                note.ring->write ({ filter.b0, filter.b1, filter.b2, filter.a1, filter.a2 });
            }

            // A segment's section decides at its start whether it only passes its input.
            if (updates || i == 0)
                passes[k] = filter.passesStereoThrough();

            auto filterState = loadState (filter);
            __m128d y;

            if (passes[k])
            {
                // Its histories become the input's, and it computed nothing that needs cleaning.
                y = x;
                BiquadStep::advance (x, y, filterState.x1, filterState.x2, filterState.y1, filterState.y2);
            }
            else
            {
                y = step (filter, filterState, x);

                if (segmentEnds)
                    clean (filterState);
            }

            storeState (filterState, filter);
            x = asCarried (y);
        }

        const auto samples = _mm_cvtpd_ps (x);
        _mm_store_ss (left + i, samples);
        _mm_store_ss (right + i, _mm_shuffle_ps (samples, samples, _MM_SHUFFLE (1, 1, 1, 1)));
    }
}
#else
bool DynamicNoteChain::isAvailable() noexcept
{
    return false;
}

void DynamicNoteChain::process (const Note*, int, const Stretch&) noexcept
{
}
#endif
