/*
 * Provides level meters that work in decibels. LevelFollower turns each magnitude into dB,
 * clamping small values to a floor, and moves a one-pole state toward it with an attack or release
 * coefficient. RmsFollower smooths the squared samples and feeds their root to a LevelFollower.
 * PeakHoldFollower tracks an envelope and, after each rise-to-fall turn, publishes the highest
 * point for holdSamples samples. MeterSet feeds every stereo frame to one peak-hold on the louder
 * channel and to per-channel peak and RMS followers. Coefficients are recomputed whenever a time
 * or the sample rate changes.
 */
#include "LevelMeters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
/** Non-finite input counts as silence. */
double finiteOrZero (double x) noexcept
{
    // Without this, a NaN or infinity would enter the followers' recursive state and stay there.
    return std::isfinite (x) ? x : 0.0;
}

// PeakHoldFollower zeroes an envelope whose magnitude falls below this, so long release tails
// never become subnormal.
constexpr double smallestNormalDouble = 2.22507e-308;

/** 20 log10 (x) for a positive, finite, normal x without a library call: the exponent comes from
    the bits, the mantissa (folded into [0.707, 1.414)) from an atanh series whose first omitted
    term is below 1e-8 dB. The meters take one per follower per sample, so this is their main cost. */
double fastDecibels (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // Worked example for x = 3.0, which is 1.5 × 2^1: the exponent is 1. The mantissa is folded to
    // 0.75 and the exponent to 2, giving t = -0.142857. Then 2·atanh(t) = -0.28768, which is
    // -2.4988 dB. Adding 2 × 6.0206 gives 9.5424 dB, which equals 20 log10 3.
    auto exponent = (int) ((bits >> 52) & 0x7ffu) - 1023;
    // This keeps the mantissa bits and sets the exponent field to the bias, which gives a value in
    // [1, 2).
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;

    double mantissa;
    std::memcpy (&mantissa, &bits, sizeof (mantissa));

    // Folding the mantissa keeps |t| at or below about 0.172, so six terms of the series are
    // enough.
    if (mantissa > 1.4142135623730951)
    {
        mantissa *= 0.5;
        ++exponent;
    }

    // ln m = 2 atanh t with t = (m-1)/(m+1), and atanh t = t(1 + t²/3 + t⁴/5 + …).
    const auto t = (mantissa - 1.0) / (mantissa + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0)))));

    constexpr double decibelsPerNeper = 8.6858896380650366;   // 20 / ln 10
    constexpr double decibelsPerOctave = 6.0205999132796239;  // 20 log10 2
    return 2.0 * t * series * decibelsPerNeper + (double) exponent * decibelsPerOctave;
}
} // namespace

// After N = ms·rate/1000 samples, a step has (1-c)^N = exp(logTarget) of its distance left. For 10
// ms at 48 kHz, N = 480. A zero time or zero rate gives 1, so the follower jumps to its input at
// once.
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
    // This runs so that process works before setSampleRate is called, using the members' default
    // times and rate.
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

void LevelFollower::process (double magnitude) noexcept
{
    const auto m = finiteOrZero (magnitude);
    // Any magnitude below the floor, zero included, maps to floorDb. This also keeps fastDecibels
    // away from zero and subnormals, which its bit arithmetic requires.
    const auto d = m < floorGain ? floorDb : fastDecibels (m);

    if (d > state)
        state += (d - state) * attackCoefficient;
    else if (d < state)
        state += (d - state) * releaseCoefficient;

    // The store is relaxed because only the value is published; a meter reader may see a value one
    // sample old.
    level.store (state, std::memory_order_relaxed);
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
    const auto x = finiteOrZero (sample);
    const auto meanSquare = smoother.step (x * x);
    // The max guards the square root against a negative smoothed value.
    follower.process (std::sqrt (std::max (meanSquare, 0.0)));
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
    // The count is truncated: 250 ms at 48 kHz gives 12000 samples.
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
        // The direction is left unchanged when the input equals the envelope, so a plateau neither
        // starts nor breaks a hold.
        if (! (previousDirection == rising && direction == falling))
            return envelope;

        // The hold starts from the top of the rise, which is the envelope before this falling
        // step.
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
        // The release then starts from the held top, so the published value continues without a
        // drop.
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
    // An attack of 0 gives a coefficient of 1, so peaks register in the sample they arrive.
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

    const auto* left = channels[0];
    // A mono buffer feeds its single channel to both sides.
    const auto* right = numBufferChannels > 1 ? channels[1] : channels[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = (double) left[i];
        const auto b = (double) right[i];
        const auto magnitudeA = std::abs (a);
        const auto magnitudeB = std::abs (b);

        // Each magnitude is filtered before std::max, because std::max(NaN, b) returns the NaN.
        const auto published = peakHold.process (std::max (finiteOrZero (magnitudeA), finiteOrZero (magnitudeB)));
        peakHoldLevel.store (published, std::memory_order_relaxed);

        peakFollowers[0].process (magnitudeA);
        peakFollowers[1].process (magnitudeB);
        rmsFollowers[0].process (a);
        rmsFollowers[1].process (b);
    }
}
