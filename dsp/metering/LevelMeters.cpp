#include "dsp/metering/LevelMeters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
/** Non-finite input counts as silence. */
double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

constexpr double smallestNormalDouble = 2.22507e-308;

/** 20 log10 (x) from the bits of a positive, finite, normal x, without a library call: the
    exponent comes from the bits, the mantissa (folded into [0.707, 1.414)) from an atanh series
    whose first omitted term is below 1e-8 dB. The meters take one per follower per sample; with
    no branch in it, a stretch of them overlaps in the pipeline. */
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

    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0)))));

    constexpr double decibelsPerNeper = 8.6858896380650366;   // 20 / ln 10
    constexpr double decibelsPerOctave = 6.0205999132796239;  // 20 log10 2
    return 2.0 * t * series * decibelsPerNeper + exponent * decibelsPerOctave;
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

/** The meters work through a block in stretches of this many samples, held on the stack. */
constexpr int meterChunk = 64;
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
    attackCoefficient = computeFollowerCoefficient (logTarget, attackMs, sampleRate);
    releaseCoefficient = computeFollowerCoefficient (logTarget, releaseMs, sampleRate);
}

void LevelFollower::toDecibels (const double* magnitudes, double* decibels, int numSamples) const noexcept
{
    const auto gainFloor = floorGain, decibelFloor = floorDb;

    for (int i = 0; i < numSamples; ++i)
        decibels[i] = magnitudeToDecibels (magnitudes[i], gainFloor, decibelFloor);
}

void LevelFollower::followDecibels (const double* decibels, int numSamples) noexcept
{
    auto s = state;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = decibels[i];

        if (d > s)
            s += (d - s) * attackCoefficient;
        else if (d < s)
            s += (d - s) * releaseCoefficient;
    }

    state = s;
    level.store (s, std::memory_order_relaxed);
}

void LevelFollower::process (double magnitude) noexcept
{
    const auto d = magnitudeToDecibels (magnitude, floorGain, floorDb);
    followDecibels (&d, 1);
}

void LevelFollower::processBlock (const double* magnitudes, int numSamples) noexcept
{
    double decibels[meterChunk];

    for (int start = 0; start < numSamples; start += meterChunk)
    {
        const auto length = std::min (meterChunk, numSamples - start);
        toDecibels (magnitudes + start, decibels, length);
        followDecibels (decibels, length);
    }
}

//==============================================================================
RmsFollower::RmsFollower() noexcept
{
    smoother.setTime (300.0);
}

void RmsFollower::setSampleRate (double newSampleRate) noexcept
{
    follower.setSampleRate (newSampleRate);
    smoother.setSampleRate (newSampleRate);
}

void RmsFollower::process (double sample) noexcept
{
    processBlock (&sample, 1);
}

void RmsFollower::processBlock (const double* samples, int numSamples) noexcept
{
    double roots[meterChunk];

    for (int start = 0; start < numSamples; start += meterChunk)
    {
        const auto length = std::min (meterChunk, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            const auto x = finiteOrZero (samples[start + i]);
            roots[i] = smoother.step (x * x);
        }

        for (int i = 0; i < length; ++i)
            roots[i] = std::sqrt (std::max (roots[i], 0.0));

        follower.processBlock (roots, length);
    }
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
    attackCoefficient = computeFollowerCoefficient (logTarget, attackMs, sampleRate);
    releaseCoefficient = computeFollowerCoefficient (logTarget, releaseMs, sampleRate);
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
        next = previousEnvelope + (x - previousEnvelope) * attackCoefficient;
    }
    else if (x < previousEnvelope)
    {
        direction = falling;
        next = previousEnvelope + (x - previousEnvelope) * releaseCoefficient;
    }

    if (std::abs (next) < smallestNormalDouble)
        next = 0.0;

    envelope = next;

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

    if (++holdCounter >= holdSamples)
    {
        envelope = heldPeak;
        heldPeak = resetValue;
        holdCounter = 0;
        holding = false;
    }

    return published;
}

//==============================================================================
MeterSet::MeterSet() noexcept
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

    const float* sides[numChannels] = { channels[0], numBufferChannels > 1 ? channels[1] : channels[0] };
    double samples[numChannels][meterChunk];
    double magnitudes[numChannels][meterChunk];

    // Each follower runs on its own over a stretch; the levels are published at its end.
    for (int start = 0; start < numSamples; start += meterChunk)
    {
        const auto length = std::min (meterChunk, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                samples[c][i] = (double) sides[c][start + i];
                magnitudes[c][i] = std::abs (samples[c][i]);
            }
        }

        auto published = peakHoldLevel.load (std::memory_order_relaxed);

        for (int i = 0; i < length; ++i)
            published = peakHold.process (std::max (finiteOrZero (magnitudes[0][i]), finiteOrZero (magnitudes[1][i])));

        peakHoldLevel.store (published, std::memory_order_relaxed);

        for (int c = 0; c < numChannels; ++c)
        {
            peakFollowers[c].processBlock (magnitudes[c], length);
            rmsFollowers[c].processBlock (samples[c], length);
        }
    }
}
