#include "dsp/metering/LevelMeters.h"

#include "dsp/filters/CpuFeatures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <immintrin.h>
 #define ZELVAR_METER_SSE2 1
#else
 #define ZELVAR_METER_SSE2 0
#endif

namespace
{
/** Non-finite input counts as silence. */
double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

constexpr double smallestNormalDouble = 2.22507e-308;
constexpr double decibelsPerNeper = 8.6858896380650366;   // 20 / ln 10
constexpr double decibelsPerOctave = 6.0205999132796239;  // 20 log10 2

/** A constant in every lane of a value: a double, or (in two lanes) a __m128d. */
template <typename Value>
Value splat (double x) noexcept;

template <>
inline double splat<double> (double x) noexcept
{
    return x;
}

#if ZELVAR_METER_SSE2
template <>
inline __m128d splat<__m128d> (double x) noexcept
{
    return _mm_set1_pd (x);
}
#endif

/** 20 log10 of mantissa x 2^exponent, mantissa in [0.707, 1.414): an atanh series whose first
    omitted term is below 1e-8 dB. Written once for a double and for lanes of them, which do the
    same operations in the same order. */
template <typename Value>
inline Value decibelsOfParts (const Value& mantissa, const Value& exponent) noexcept
{
    const auto one = splat<Value> (1.0);
    const Value t = (mantissa - one) / (mantissa + one);
    const Value t2 = t * t;
    const Value series = one + t2 * (splat<Value> (1.0 / 3.0) + t2 * (splat<Value> (1.0 / 5.0) + t2 * (splat<Value> (1.0 / 7.0)
                                     + t2 * (splat<Value> (1.0 / 9.0) + t2 * splat<Value> (1.0 / 11.0)))));
    return splat<Value> (2.0) * t * series * splat<Value> (decibelsPerNeper) + exponent * splat<Value> (decibelsPerOctave);
}

/** 20 log10 (x) from the bits of a positive, finite, normal x, without a library call: the
    exponent comes from the bits, the mantissa is folded into [0.707, 1.414). */
inline double fastDecibels (std::uint64_t bits) noexcept
{
    // A mantissa above the root of two is halved and the exponent raised by one; for doubles in
    // [1, 2) the bit patterns order like the values, so all of this stays in integer lanes.
    const auto fold = (bits & 0x000fffffffffffffull) > 0x6a09e667f3bcdull ? 1ull : 0ull;
    const auto exponentBits = ((bits >> 52) + fold) | 0x4330000000000000ull;
    const auto mantissaBits = ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull) - (fold << 52);

    // The biased exponent placed in the mantissa of 2^52 reads back as 2^52 + exponent.
    double biasedExponent, mantissa;
    std::memcpy (&biasedExponent, &exponentBits, sizeof (biasedExponent));
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    const auto exponent = biasedExponent - (4503599627370496.0 + 1023.0);
    return decibelsOfParts (mantissa, exponent);
}

/** The level in dB a follower sees for a magnitude: non-finite counts as silence, and anything
    below the floor gain is the floor. */
inline double magnitudeToDecibels (double magnitude, double floorGain, double floorDb) noexcept
{
    // Compared as bit patterns, which order like the values for non-negative doubles; infinity,
    // NaN and every negative value (sign bit set) lie above the largest finite pattern.
    std::uint64_t bits, floorBits;
    std::memcpy (&bits, &magnitude, sizeof (bits));
    std::memcpy (&floorBits, &floorGain, sizeof (floorBits));

    const auto silent = bits >= 0x7ff0000000000000ull || bits < floorBits;
    const auto d = fastDecibels (silent ? 0x3ff0000000000000ull : bits);
    return silent ? floorDb : d;
}

#if ZELVAR_METER_SSE2
/** Where mask is set, a; elsewhere b. */
inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}

/** magnitudeToDecibels in two lanes, each as the one-lane version. The bit-pattern comparisons
    there are value comparisons here: for the non-negative doubles they keep apart, patterns
    order like values, and a NaN or negative value fails both tests as its pattern does. */
inline __m128d magnitudesToDecibels (__m128d magnitude, __m128d floorGain, __m128d floorDb) noexcept
{
    const auto one = _mm_set1_pd (1.0);
    const auto audible = _mm_and_pd (_mm_cmpge_pd (magnitude, floorGain), _mm_cmplt_pd (magnitude, _mm_set1_pd (std::numeric_limits<double>::infinity())));
    const auto bits = _mm_castpd_si128 (select (audible, magnitude, one));

    // The mantissa in [1, 2), folded as fastDecibels folds it.
    const auto unitMantissa = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000fffffffffffffll)), _mm_castpd_si128 (one));
    const auto fold = _mm_castpd_si128 (_mm_cmpgt_pd (_mm_castsi128_pd (unitMantissa), _mm_castsi128_pd (_mm_set1_epi64x (0x3ff6a09e667f3bcdll))));
    const auto exponentBits = _mm_or_si128 (_mm_add_epi64 (_mm_srli_epi64 (bits, 52), _mm_and_si128 (fold, _mm_set1_epi64x (1))),
                                            _mm_set1_epi64x (0x4330000000000000ll));
    const auto mantissa = _mm_castsi128_pd (_mm_sub_epi64 (unitMantissa, _mm_and_si128 (fold, _mm_set1_epi64x (0x0010000000000000ll))));
    const auto exponent = _mm_sub_pd (_mm_castsi128_pd (exponentBits), _mm_set1_pd (4503599627370496.0 + 1023.0));
    return select (audible, decibelsOfParts (mantissa, exponent), floorDb);
}
#endif

/** What the followers need to know of one stretch of a channel. */
struct ChannelStretch
{
    double peak = 0.0;
    int peakPosition = 0;
    double sumOfSquares = 0.0;

    /** The sum of log2 of the magnitudes, each raised to at least the floor gain. */
    double sumOfLogs = 0.0;
};

struct StretchLevels
{
    ChannelStretch channels[2];

    /** The sum over the samples of the larger magnitude of the two channels. */
    double sumOfLargerMagnitudes = 0.0;
};

/** log2 of a positive, finite, normal float, from its bits. */
inline double log2OfMagnitude (float magnitude) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &magnitude, sizeof (bits));
    const auto exponent = (int) (bits >> 23) - 127;
    const auto mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    return (double) exponent + std::log2 ((double) mantissa);
}

/** What the lanes of one stretch hold once its whole groups of four samples are through: each
    channel's four lanes of peaks and where they came, mantissa products and exponent sums, its
    two lanes of sums of squares, and the two lanes of the sum of the larger magnitudes. */
struct StretchLanes
{
    float peaks[2][4];

    /** Where each lane's peak first came: the first sample of its group of four. */
    std::int32_t peakGroups[2][4];
    float mantissaProducts[2][4];
    std::int32_t exponents[2][4];
    double squares[2][2];
    double largerSums[2];
};

#if ZELVAR_METER_SSE2
// Four samples per lane set. A magnitude whose bits reach the exponent's all-ones is not finite.
// The logarithms split into the exponents, summed as integers, and the mantissas in [1, 2),
// multiplied per lane (sixteen per stretch stay far from overflow) and taken log2 of once at
// the end.

/** Each channel in its own four lanes. */
void measureLanesOfFour (const float* const* sides, int numGroups, float floorGain, StretchLanes& lanes) noexcept
{
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto infinityBits = _mm_set1_epi32 (0x7f800000);
    const auto mantissaMask = _mm_set1_epi32 (0x007fffff);
    const auto one = _mm_set1_epi32 (0x3f800000);
    const auto floorLanes = _mm_set1_ps (floorGain);
    __m128 peaks[2], mantissaProducts[2], laneMagnitudes[2];
    __m128d squares[2];
    __m128i exponents[2], peakGroups[2];
    auto largerSums = _mm_setzero_pd();
    auto group = _mm_setzero_si128();
    const auto groupStep = _mm_set1_epi32 (4);

    for (int c = 0; c < 2; ++c)
    {
        peaks[c] = _mm_setzero_ps();
        peakGroups[c] = _mm_setzero_si128();
        mantissaProducts[c] = _mm_set1_ps (1.0f);
        squares[c] = _mm_setzero_pd();
        exponents[c] = _mm_setzero_si128();
    }

    for (int i = 0; i < 4 * numGroups; i += 4)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto magnitude = _mm_and_ps (_mm_loadu_ps (sides[c] + i), absMask);
            const auto finite = _mm_castsi128_ps (_mm_cmplt_epi32 (_mm_castps_si128 (magnitude), infinityBits));
            const auto clean = _mm_and_ps (magnitude, finite);
            laneMagnitudes[c] = clean;

            // A lane's peak first comes where it last rose.
            const auto rose = _mm_castps_si128 (_mm_cmpgt_ps (clean, peaks[c]));
            peakGroups[c] = _mm_or_si128 (_mm_and_si128 (rose, group), _mm_andnot_si128 (rose, peakGroups[c]));
            peaks[c] = _mm_max_ps (peaks[c], clean);

            const auto low = _mm_cvtps_pd (clean);
            const auto high = _mm_cvtps_pd (_mm_movehl_ps (clean, clean));
            squares[c] = _mm_add_pd (squares[c], _mm_add_pd (_mm_mul_pd (low, low), _mm_mul_pd (high, high)));

            const auto floored = _mm_castps_si128 (_mm_max_ps (clean, floorLanes));
            exponents[c] = _mm_add_epi32 (exponents[c], _mm_srli_epi32 (floored, 23));
            const auto mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (floored, mantissaMask), one));
            mantissaProducts[c] = _mm_mul_ps (mantissaProducts[c], mantissa);
        }

        const auto larger = _mm_max_ps (laneMagnitudes[0], laneMagnitudes[1]);
        largerSums = _mm_add_pd (largerSums, _mm_add_pd (_mm_cvtps_pd (larger), _mm_cvtps_pd (_mm_movehl_ps (larger, larger))));
        group = _mm_add_epi32 (group, groupStep);
    }

    for (int c = 0; c < 2; ++c)
    {
        _mm_storeu_ps (lanes.peaks[c], peaks[c]);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (lanes.peakGroups[c]), peakGroups[c]);
        _mm_storeu_ps (lanes.mantissaProducts[c], mantissaProducts[c]);
        _mm_storeu_pd (lanes.squares[c], squares[c]);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (lanes.exponents[c]), exponents[c]);
    }

    _mm_storeu_pd (lanes.largerSums, largerSums);
}

 #if ZELVAR_HAS_AVX2_CODE
/** Both channels side by side in one register of eight lanes, left in the low half. Every lane
    does what its lane of the four-lane version does, in the same order, so the two give the same
    bits; the squares and the larger magnitudes pair the samples of a group as that version does. */
ZELVAR_AVX2_FUNCTION void measureChannelsSideBySide (const float* const* sides, int numGroups, float floorGain, StretchLanes& lanes) noexcept
{
    const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto infinityBits = _mm256_set1_epi32 (0x7f800000);
    const auto mantissaMask = _mm256_set1_epi32 (0x007fffff);
    const auto one = _mm256_set1_epi32 (0x3f800000);
    const auto floorLanes = _mm256_set1_ps (floorGain);
    auto peaks = _mm256_setzero_ps();
    auto peakGroups = _mm256_setzero_si256();
    auto group = _mm256_setzero_si256();
    const auto groupStep = _mm256_set1_epi32 (4);
    auto mantissaProducts = _mm256_set1_ps (1.0f);
    auto exponents = _mm256_setzero_si256();
    auto squares = _mm256_setzero_pd();   // left 0, left 1, right 0, right 1
    auto largerSums = _mm_setzero_pd();
    const float* left = sides[0];
    const float* right = sides[1];

    for (int i = 0; i < 4 * numGroups; i += 4)
    {
        const auto both = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (left + i)), _mm_loadu_ps (right + i), 1);
        const auto magnitude = _mm256_and_ps (both, absMask);
        const auto finite = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (infinityBits, _mm256_castps_si256 (magnitude)));
        const auto clean = _mm256_and_ps (magnitude, finite);
        const auto rose = _mm256_cmp_ps (clean, peaks, _CMP_GT_OQ);
        peakGroups = _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (peakGroups), _mm256_castsi256_ps (group), rose));
        peaks = _mm256_max_ps (peaks, clean);
        group = _mm256_add_epi32 (group, groupStep);

        const auto cleanLeft = _mm256_castps256_ps128 (clean);
        const auto cleanRight = _mm256_extractf128_ps (clean, 1);
        const auto low = _mm256_cvtps_pd (_mm_movelh_ps (cleanLeft, cleanRight));    // samples 0, 1 of each side
        const auto high = _mm256_cvtps_pd (_mm_movehl_ps (cleanRight, cleanLeft));   // samples 2, 3 of each side
        squares = _mm256_add_pd (squares, _mm256_add_pd (_mm256_mul_pd (low, low), _mm256_mul_pd (high, high)));

        const auto floored = _mm256_castps_si256 (_mm256_max_ps (clean, floorLanes));
        exponents = _mm256_add_epi32 (exponents, _mm256_srli_epi32 (floored, 23));
        const auto mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (floored, mantissaMask), one));
        mantissaProducts = _mm256_mul_ps (mantissaProducts, mantissa);

        // Samples 0, 1 and 2, 3 of the group side by side, as the four-lane version pairs them.
        const auto larger = _mm256_cvtps_pd (_mm_max_ps (cleanLeft, cleanRight));
        largerSums = _mm_add_pd (largerSums, _mm_add_pd (_mm256_castpd256_pd128 (larger), _mm256_extractf128_pd (larger, 1)));
    }

    _mm256_storeu_ps (&lanes.peaks[0][0], peaks);
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (&lanes.peakGroups[0][0]), peakGroups);
    _mm256_storeu_ps (&lanes.mantissaProducts[0][0], mantissaProducts);
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (&lanes.exponents[0][0]), exponents);
    _mm256_storeu_pd (&lanes.squares[0][0], squares);
    _mm_storeu_pd (lanes.largerSums, largerSums);
}
 #endif

/** The stretch's levels from its lanes; numMeasured samples went through them. */
void reduceLanes (const StretchLanes& lanes, const float* const* sides, int numMeasured, StretchLevels& result) noexcept
{
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    for (int c = 0; c < 2; ++c)
    {
        const auto* peakLanes = lanes.peaks[c];
        const auto* productLanes = lanes.mantissaProducts[c];
        const auto* exponentLanes = lanes.exponents[c];

        auto& channel = result.channels[c];
        const auto peak = std::max (std::max (peakLanes[0], peakLanes[1]), std::max (peakLanes[2], peakLanes[3]));
        channel.peak = (double) peak;
        channel.sumOfSquares = lanes.squares[c][0] + lanes.squares[c][1];

        // Where the peak first comes: the earliest of the lanes that reached it. A stretch with
        // no magnitude above 0 never rose; there the first sample of magnitude 0 (which is not
        // one that was not finite) counts, found by a second look.
        if (peak > 0.0f)
        {
            // Which lane holds the peak is as random as the signal: chosen without a branch.
            auto position = numMeasured;

            for (int lane = 0; lane < 4; ++lane)
            {
                const auto candidate = peakLanes[lane] == peak ? lanes.peakGroups[c][lane] + lane : numMeasured;
                position = candidate < position ? candidate : position;
            }

            channel.peakPosition = position;
        }
        else
        {
            const auto peakLane = _mm_set1_ps (peak);

            for (int j = 0; j < numMeasured; j += 4)
            {
                const auto magnitude = _mm_and_ps (_mm_loadu_ps (sides[c] + j), absMask);
                const auto found = _mm_movemask_ps (_mm_cmpeq_ps (magnitude, peakLane));

                if (found != 0)
                {
                    channel.peakPosition = j + (found & 1 ? 0 : (found & 2 ? 1 : (found & 4 ? 2 : 3)));
                    break;
                }
            }
        }

        const auto product = (double) productLanes[0] * (double) productLanes[1] * (double) productLanes[2] * (double) productLanes[3];
        const auto biasedExponents = (double) exponentLanes[0] + exponentLanes[1] + exponentLanes[2] + exponentLanes[3];
        channel.sumOfLogs = biasedExponents - 127.0 * numMeasured + std::log2 (product);
    }

    result.sumOfLargerMagnitudes = lanes.largerSums[0] + lanes.largerSums[1];
}
#endif

/** One pass over a stretch of both channels, non-finite samples counting as 0; sideBySide puts
    both channels in one register where the processor has one wide enough. */
StretchLevels measureStretch (const float* left, const float* right, int numSamples, float floorGain, [[maybe_unused]] bool sideBySide) noexcept
{
    StretchLevels result;
    const float* sides[] { left, right };
    int i = 0;

   #if ZELVAR_METER_SSE2
    if (const auto numGroups = numSamples / 4; numGroups > 0)
    {
        StretchLanes lanes;

       #if ZELVAR_HAS_AVX2_CODE
        if (sideBySide)
            measureChannelsSideBySide (sides, numGroups, floorGain, lanes);
        else
       #endif
            measureLanesOfFour (sides, numGroups, floorGain, lanes);

        i = 4 * numGroups;
        reduceLanes (lanes, sides, i, result);
    }
   #endif

    for (; i < numSamples; ++i)
    {
        double magnitudes[2];

        for (int c = 0; c < 2; ++c)
        {
            const auto x = std::isfinite (sides[c][i]) ? std::abs (sides[c][i]) : 0.0f;
            auto& channel = result.channels[c];
            magnitudes[c] = (double) x;

            if (magnitudes[c] > channel.peak)
            {
                channel.peak = magnitudes[c];
                channel.peakPosition = i;
            }

            channel.sumOfSquares += magnitudes[c] * magnitudes[c];
            channel.sumOfLogs += log2OfMagnitude (std::max (x, floorGain));
        }

        result.sumOfLargerMagnitudes += std::max (magnitudes[0], magnitudes[1]);
    }

    return result;
}
} // namespace

double computeFollowerCoefficient (double logTarget, double milliseconds, double sampleRate) noexcept
{
    if (milliseconds == 0.0 || sampleRate == 0.0)
        return 1.0;

    return 1.0 - std::exp (logTarget / (milliseconds * 0.001 * sampleRate));
}

//==============================================================================
LevelFollower::LevelFollower (double releaseMilliseconds) noexcept
    : releaseMs (releaseMilliseconds),
      floorGain (std::pow (10.0, -2.4))
{
    updateCoefficients();
}

void LevelFollower::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void LevelFollower::setAttack (double milliseconds) noexcept
{
    attackMs = milliseconds;
    updateCoefficients();
}

void LevelFollower::setRelease (double milliseconds) noexcept
{
    releaseMs = milliseconds;
    updateCoefficients();
}

void LevelFollower::updateCoefficients() noexcept
{
    times.update (logTarget, attackMs, releaseMs, sampleRate);
}

double LevelFollower::toDecibels (double magnitude) const noexcept
{
    return magnitudeToDecibels (magnitude, floorGain, floorDb);
}

void LevelFollower::followDecibels (const double* decibels, int numSamples) noexcept
{
    auto s = state;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = decibels[i];

        if (d > s)
            s += (d - s) * times.attackCoefficient;
        else if (d < s)
            s += (d - s) * times.releaseCoefficient;
    }

    state = s;
    level.store (s, std::memory_order_relaxed);
}

void LevelFollower::process (double magnitude) noexcept
{
    const auto d = magnitudeToDecibels (magnitude, floorGain, floorDb);
    followDecibels (&d, 1);
}

void LevelFollower::processStretch (double magnitude, int numSamples) noexcept
{
    const auto d = magnitudeToDecibels (magnitude, floorGain, floorDb);
    processStretch (d, numSamples - 1, d, numSamples);
}

void LevelFollower::processStretch (double peakDecibels, int peakPosition, double meanDecibels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Each sample below the level pulls it down toward its own level by the release coefficient,
    // which with a slow release comes to the pull of the stretch's mean level for as many
    // samples; the peak pulls it up by the attack. The distance to a level shrinks by the same
    // factor every sample.
    peakPosition = std::clamp (peakPosition, 0, numSamples - 1);
    auto s = state;

    auto release = [&] (int samples)
    {
        if (meanDecibels < s)
            s = meanDecibels + (s - meanDecibels) * times.releaseFactors.get (samples);
    };

    release (peakPosition);

    if (peakDecibels > s)
        s = peakDecibels + (s - peakDecibels) * times.attackFactors.get (1);
    else if (peakDecibels < s)
        s = peakDecibels + (s - peakDecibels) * times.releaseFactors.get (1);

    release (numSamples - 1 - peakPosition);

    state = s;
    level.store (s, std::memory_order_relaxed);
}

//==============================================================================
RmsFollower::RmsFollower() noexcept
{
    setSmoothingTime (300.0);
}

void RmsFollower::setSampleRate (double newSampleRate) noexcept
{
    follower.setSampleRate (newSampleRate);
    smoother.setSampleRate (newSampleRate);
    updateSmootherFactors();
}

void RmsFollower::updateSmootherFactors() noexcept
{
    smootherFactors.setCoefficient (smoother.getCoefficient());
}

void RmsFollower::process (double sample) noexcept
{
    const auto x = finiteOrZero (sample);
    const auto root = std::sqrt (std::max (smoother.step (x * x), 0.0));
    follower.process (root);
}

void RmsFollower::processStretch (double meanSquare, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto smoothed = smoother.stepStretch (finiteOrZero (meanSquare), smootherFactors.get (numSamples));
    follower.processStretch (std::sqrt (std::max (smoothed, 0.0)), numSamples);
}

//==============================================================================
PeakHoldFollower::PeakHoldFollower() noexcept
{
    updateCoefficients();
}

void PeakHoldFollower::setTimes (double attackMilliseconds, double releaseMilliseconds, double holdMilliseconds) noexcept
{
    attackMs = attackMilliseconds;
    releaseMs = releaseMilliseconds;
    holdMs = holdMilliseconds;
    updateCoefficients();
}

void PeakHoldFollower::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();

    // The envelope carries on: a new rate only restarts the hold.
    heldPeak = 0.0;
    holdCounter = 0;
    direction = none;
    holding = false;
}

void PeakHoldFollower::updateCoefficients() noexcept
{
    times.update (logTarget, attackMs, releaseMs, sampleRate);
    holdSamples = (int) (holdMs * 0.001 * sampleRate);
}

double PeakHoldFollower::process (double input) noexcept
{
    const auto x = finiteOrZero (input);
    const auto previousEnvelope = envelope;
    const auto previousDirection = direction;
    auto next = previousEnvelope;

    if (x > previousEnvelope)
    {
        direction = rising;
        next = previousEnvelope + (x - previousEnvelope) * times.attackCoefficient;
    }
    else if (x < previousEnvelope)
    {
        direction = falling;
        next = previousEnvelope + (x - previousEnvelope) * times.releaseCoefficient;
    }

    if (std::abs (next) < smallestNormalDouble)
        next = 0.0;

    envelope = next;
    return hold (previousEnvelope, previousDirection, 1);
}

double PeakHoldFollower::processStretch (double peak, double meanMagnitude, int numSamples) noexcept
{
    if (numSamples <= 0)
        return holding ? heldPeak : envelope;

    // As the level followers: up to the peak, then down toward the mean by the release.
    const auto x = finiteOrZero (peak);
    const auto mean = std::min (finiteOrZero (meanMagnitude), x);
    const auto previousEnvelope = envelope;
    const auto previousDirection = direction;
    auto next = previousEnvelope;

    if (x > previousEnvelope)
    {
        direction = rising;
        next = x + (previousEnvelope - x) * times.attackFactors.get (numSamples);
    }
    else if (x < previousEnvelope)
    {
        direction = falling;
        next = mean + (previousEnvelope - mean) * times.releaseFactors.get (numSamples);
    }

    if (std::abs (next) < smallestNormalDouble)
        next = 0.0;

    envelope = next;
    return hold (previousEnvelope, previousDirection, numSamples);
}

double PeakHoldFollower::hold (double previousEnvelope, int previousDirection, int numSamples) noexcept
{
    if (! holding)
    {
        if (! (previousDirection == rising && direction == falling))
            return envelope;

        heldPeak = previousEnvelope;
        holding = true;
        holdCounter = 0;
    }
    else if (previousDirection == falling && direction == rising)
    {
        holdCounter = 0;
    }

    heldPeak = std::max (envelope, heldPeak);
    const auto published = heldPeak;
    holdCounter += numSamples;

    if (holdCounter >= holdSamples)
    {
        envelope = heldPeak;
        heldPeak = resetValue;
        holdCounter = 0;
        holding = false;
    }

    return published;
}

//==============================================================================
MeterSet::MeterSet (Lanes lanesToUse) noexcept
    : lanes (lanesToUse)
{
    peakHold.setTimes (0.0, 1000.0, 250.0);

    for (auto& follower : peakFollowers)
        follower.setRelease (2500.0);

    for (auto& follower : rmsFollowers)
    {
        follower.setRelease (1000.0);
        follower.setSmoothingTime (300.0);
    }
}

bool MeterSet::usesWideLanes() const noexcept
{
   #if ZELVAR_METER_SSE2 && ZELVAR_HAS_AVX2_CODE
    return lanes == Lanes::widest && CpuFeatures::hasAvx2();
   #else
    return false;
   #endif
}

void MeterSet::setSampleRate (double newSampleRate) noexcept
{
    peakHold.setSampleRate (newSampleRate);

    for (auto& follower : peakFollowers)
        follower.setSampleRate (newSampleRate);

    for (auto& follower : rmsFollowers)
        follower.setSampleRate (newSampleRate);
}

void MeterSet::process (const float* const* channels, int numBufferChannels, int numSamples) noexcept
{
    if (channels == nullptr || numBufferChannels <= 0 || numSamples <= 0)
        return;

    const float* left = channels[0];
    const float* right = numBufferChannels > 1 ? channels[1] : channels[0];
    auto published = peakHoldLevel.load (std::memory_order_relaxed);
    const auto sideBySide = usesWideLanes();

    // A batch of stretches is measured first and followed after, so that the work of one
    // stretch's followers that does not wait for the one before (the logarithms, roots and
    // divisions) overlaps with the next's.
    for (int batchStart = 0; batchStart < numSamples; batchStart += stretchesPerBatch * stretchLength)
    {
        StretchReading readings[stretchesPerBatch];
        int numReadings = 0;

        for (int start = batchStart; start < numSamples && numReadings < stretchesPerBatch; start += stretchLength)
        {
            const auto length = std::min (stretchLength, numSamples - start);
            const auto levels = measureStretch (left + start, right + start, length, floorGain, sideBySide);

            published = peakHold.processStretch (std::max (levels.channels[0].peak, levels.channels[1].peak),
                                                 levels.sumOfLargerMagnitudes / length, length);

            auto& reading = readings[numReadings++];
            reading.length = length;

            for (int c = 0; c < numChannels; ++c)
            {
                reading.peaks[c] = levels.channels[c].peak;
                reading.peakPositions[c] = levels.channels[c].peakPosition;
                reading.sumOfLogs[c] = levels.channels[c].sumOfLogs;
                reading.sumOfSquares[c] = levels.channels[c].sumOfSquares;
            }
        }

        followChannels (readings, numReadings);
    }

    peakHoldLevel.store (published, std::memory_order_relaxed);
}

void MeterSet::followChannels (const StretchReading* readings, int numReadings) noexcept
{
   #if ZELVAR_METER_SSE2
    // Both channels' followers side by side in two lanes, each lane doing what its follower's
    // own stretch step does; only the RMS smoother, a few operations, steps one by one.
    auto pairOf = [] (const double (&values)[numChannels]) { return _mm_set_pd (values[1], values[0]); };
    auto& peakLeft = peakFollowers[0];
    auto& peakRight = peakFollowers[1];
    auto& rmsLeft = rmsFollowers[0].follower;
    auto& rmsRight = rmsFollowers[1].follower;
    const auto peakFloorDb = _mm_set_pd (peakRight.floorDb, peakLeft.floorDb);
    const auto peakFloorGain = _mm_set_pd (peakRight.floorGain, peakLeft.floorGain);
    const auto rmsFloorDb = _mm_set_pd (rmsRight.floorDb, rmsLeft.floorDb);
    const auto rmsFloorGain = _mm_set_pd (rmsRight.floorGain, rmsLeft.floorGain);
    __m128d means[stretchesPerBatch], peakDecibels[stretchesPerBatch], rmsDecibels[stretchesPerBatch];

    for (int k = 0; k < numReadings; ++k)
    {
        const auto& reading = readings[k];
        means[k] = _mm_max_pd (_mm_mul_pd (_mm_div_pd (pairOf (reading.sumOfLogs), _mm_set1_pd ((double) reading.length)), _mm_set1_pd (decibelsPerOctave)),
                               peakFloorDb);
        peakDecibels[k] = magnitudesToDecibels (pairOf (reading.peaks), peakFloorGain, peakFloorDb);
    }

    for (int k = 0; k < numReadings; ++k)
    {
        const auto& reading = readings[k];
        double smoothed[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            auto& rms = rmsFollowers[c];
            smoothed[c] = rms.smoother.stepStretch (finiteOrZero (reading.sumOfSquares[c] / reading.length), rms.smootherFactors.get (reading.length));
        }

        rmsDecibels[k] = _mm_sqrt_pd (_mm_max_pd (_mm_setzero_pd(), pairOf (smoothed)));
    }

    for (int k = 0; k < numReadings; ++k)
        rmsDecibels[k] = magnitudesToDecibels (rmsDecibels[k], rmsFloorGain, rmsFloorDb);

    for (int k = 0; k < numReadings; ++k)
    {
        const auto length = readings[k].length;
        followStretchPair (peakLeft, peakRight, peakDecibels[k], readings[k].peakPositions, means[k], length);
        followStretchPair (rmsLeft, rmsRight, rmsDecibels[k], { length - 1, length - 1 }, rmsDecibels[k], length);
    }
   #else
    for (int k = 0; k < numReadings; ++k)
    {
        const auto& reading = readings[k];

        for (int c = 0; c < numChannels; ++c)
        {
            auto& follower = peakFollowers[c];
            const auto meanDecibels = std::max (follower.getFloorDb(), reading.sumOfLogs[c] / reading.length * decibelsPerOctave);
            follower.processStretch (follower.toDecibels (reading.peaks[c]), reading.peakPositions[c], meanDecibels, reading.length);
            rmsFollowers[c].processStretch (reading.sumOfSquares[c] / reading.length, reading.length);
        }
    }
   #endif
}

#if ZELVAR_METER_SSE2
void MeterSet::followStretchPair (LevelFollower& first, LevelFollower& second, __m128d peakDecibels, const int (&peakPositions)[numChannels],
                                  __m128d meanDecibels, int length) noexcept
{
    const int positions[] { std::clamp (peakPositions[0], 0, length - 1), std::clamp (peakPositions[1], 0, length - 1) };
    auto s = _mm_set_pd (second.state, first.state);

    auto release = [&] (int firstSamples, int secondSamples)
    {
        const auto factors = _mm_set_pd (second.times.releaseFactors.get (secondSamples), first.times.releaseFactors.get (firstSamples));
        const auto pulled = _mm_add_pd (meanDecibels, _mm_mul_pd (_mm_sub_pd (s, meanDecibels), factors));
        s = select (_mm_cmplt_pd (meanDecibels, s), pulled, s);
    };

    release (positions[0], positions[1]);

    const auto distance = _mm_sub_pd (s, peakDecibels);
    const auto attacked = _mm_add_pd (peakDecibels, _mm_mul_pd (distance, _mm_set_pd (second.times.attackFactors.get (1), first.times.attackFactors.get (1))));
    const auto released = _mm_add_pd (peakDecibels, _mm_mul_pd (distance, _mm_set_pd (second.times.releaseFactors.get (1), first.times.releaseFactors.get (1))));
    s = select (_mm_cmpgt_pd (peakDecibels, s), attacked, select (_mm_cmplt_pd (peakDecibels, s), released, s));

    release (length - 1 - positions[0], length - 1 - positions[1]);

    _mm_storel_pd (&first.state, s);
    _mm_storeh_pd (&second.state, s);
    first.level.store (first.state, std::memory_order_relaxed);
    second.level.store (second.state, std::memory_order_relaxed);
}
#endif
