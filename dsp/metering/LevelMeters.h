#pragma once

#include <atomic>
#include <cmath>
#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

/** The followers behind the level meters. A meter set reduces each stretch of a block to a peak
    and a mean square per channel and steps its followers once per stretch, as if the stretch had
    held that level throughout; a single follower can also be stepped sample by sample. The audio
    thread publishes the levels at the end of each stretch; the meters' timers read them from the
    message thread, so those are atomics. Input that is not finite counts as silence, so one stray
    NaN cannot freeze a meter.
*/

/** The coefficient of a one-pole step that covers 99 % of a jump in the given time. */
double computeFollowerCoefficient (double logTarget, double milliseconds, double sampleRate) noexcept;

/** What is left of a one-pole step's distance after n samples, (1 - coefficient)^n, as a table
    for the stretch lengths of the meters, so a stretch costs no power. */
class StretchFactors
{
public:
    static constexpr int tableLength = 64;

    void setCoefficient (double coefficient) noexcept
    {
        remaining = 1.0 - coefficient;

        for (int n = 0; n <= tableLength; ++n)
            powers[n] = std::pow (remaining, (double) n);
    }

    double get (int numSamples) const noexcept
    {
        return numSamples >= 0 && numSamples <= tableLength ? powers[numSamples] : std::pow (remaining, (double) numSamples);
    }

private:
    double remaining = 0.0;
    double powers[tableLength + 1] {};
};

/** The attack and release of a follower: each time's one-pole coefficient and its factors for
    whole stretches, always set together so that a sample and a stretch follow the same times. */
struct AttackRelease
{
    void update (double logTarget, double attackMs, double releaseMs, double sampleRate) noexcept
    {
        attackCoefficient = computeFollowerCoefficient (logTarget, attackMs, sampleRate);
        releaseCoefficient = computeFollowerCoefficient (logTarget, releaseMs, sampleRate);
        attackFactors.setCoefficient (attackCoefficient);
        releaseFactors.setCoefficient (releaseCoefficient);
    }

    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    StretchFactors attackFactors, releaseFactors;
};

/** Attack/release smoothing of a level in dB, floored at -48 dB. */
class LevelFollower
{
public:
    static constexpr double defaultLogTarget = -4.605;
    static constexpr double defaultFloorDb = -48.0;

    explicit LevelFollower (double releaseMilliseconds = 2500.0) noexcept;

    void setSampleRate (double newSampleRate) noexcept;
    void setAttack (double milliseconds) noexcept;
    void setRelease (double milliseconds) noexcept;

    void process (double magnitude) noexcept;

    /** numSamples samples of one magnitude, in one step. */
    void processStretch (double magnitude, int numSamples) noexcept;

    /** A stretch of numSamples samples whose largest level, peakDecibels, comes at peakPosition
        and whose levels average meanDecibels, in one step. */
    void processStretch (double peakDecibels, int peakPosition, double meanDecibels, int numSamples) noexcept;

    /** The level this follower sees for a magnitude, floored. */
    double toDecibels (double magnitude) const noexcept;

    double getLevel() const noexcept                { return level.load (std::memory_order_relaxed); }
    double getFloorDb() const noexcept              { return floorDb; }
    double getAttackCoefficient() const noexcept    { return times.attackCoefficient; }
    double getReleaseCoefficient() const noexcept   { return times.releaseCoefficient; }

private:
    friend class MeterSet;

    void updateCoefficients() noexcept;
    void followDecibels (const double* decibels, int numSamples) noexcept;

    std::atomic<double> level { defaultFloorDb };
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs;
    AttackRelease times;
    double state = defaultFloorDb;
    double logTarget = defaultLogTarget;
    double floorDb = defaultFloorDb;
    double floorGain;
};

namespace AudioDev
{
namespace Smoothing
{
/** A one-pole smoother that snaps to its target once rounding stops it from getting closer. */
template <typename ValueType>
class SmootherGeneric
{
public:
    virtual ~SmootherGeneric() = default;

    virtual void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        updateCoefficient();
        previousValue = value == ValueType (0) ? ValueType (1) : -value;
    }

    void setTime (double milliseconds) noexcept
    {
        timeMs = milliseconds;
        updateCoefficient();
    }

    ValueType step (ValueType target) noexcept
    {
        const auto next = value + (target - value) * coefficient;

        if (next == previousValue)
        {
            value = target;
            previousValue = target;
        }
        else
        {
            previousValue = value;
            value = next;
        }

        return value;
    }

    /** numSamples steps toward one target at once; lands on it once rounding would stall. */
    ValueType stepStretch (ValueType target, ValueType remaining) noexcept
    {
        const auto before = value;
        const auto next = target + (value - target) * remaining;

        if (next == value || std::abs (next - target) < std::numeric_limits<ValueType>::min())
            value = target;
        else
            value = next;

        previousValue = before;
        return value;
    }

    ValueType getValue() const noexcept          { return value; }
    ValueType getCoefficient() const noexcept    { return coefficient; }

private:
    void updateCoefficient() noexcept
    {
        // No rate to step at: the smoother then follows its input at once.
        coefficient = sampleRate <= 0.0 ? ValueType (1) : ValueType (computeFollowerCoefficient (logTarget, timeMs, sampleRate));
    }

    double sampleRate = 44100.0;
    double timeMs = 300.0;
    ValueType coefficient = ValueType (1.0 - std::exp (-1.00239343 / (300.0 * 0.001 * 44100.0)));
    ValueType value = ValueType (0);
    ValueType previousValue = ValueType (1);
    double logTarget = -1.00239343;
};
} // namespace Smoothing
} // namespace AudioDev

/** The RMS of a channel: the squared signal smoothed over 300 ms, its root then followed in dB. */
class RmsFollower
{
public:
    RmsFollower() noexcept;

    void setSampleRate (double newSampleRate) noexcept;
    void setRelease (double milliseconds) noexcept   { follower.setRelease (milliseconds); }
    void setSmoothingTime (double milliseconds) noexcept   { smoother.setTime (milliseconds); updateSmootherFactors(); }

    void process (double sample) noexcept;

    /** numSamples samples whose squares average meanSquare, in one step. */
    void processStretch (double meanSquare, int numSamples) noexcept;

    double getLevel() const noexcept                 { return follower.getLevel(); }
    double getFloorDb() const noexcept               { return follower.getFloorDb(); }
    double getSmoothedSquare() const noexcept        { return smoother.getValue(); }

private:
    friend class MeterSet;

    void updateSmootherFactors() noexcept;

    LevelFollower follower { 1000.0 };
    AudioDev::Smoothing::SmootherGeneric<double> smoother;
    StretchFactors smootherFactors;
};

/** A linear peak envelope that holds each passing peak for 250 ms before it releases. */
class PeakHoldFollower
{
public:
    PeakHoldFollower() noexcept;

    void setSampleRate (double newSampleRate) noexcept;
    void setTimes (double attackMilliseconds, double releaseMilliseconds, double holdMilliseconds) noexcept;

    /** One sample of magnitude x; returns the value to publish. */
    double process (double x) noexcept;

    /** A stretch of numSamples samples whose largest magnitude is peak and whose magnitudes
        average meanMagnitude, in one step; returns the value to publish. */
    double processStretch (double peak, double meanMagnitude, int numSamples) noexcept;

    int getHoldSamples() const noexcept              { return holdSamples; }
    double getReleaseCoefficient() const noexcept    { return times.releaseCoefficient; }
    double getEnvelope() const noexcept              { return envelope; }

private:
    void updateCoefficients() noexcept;

    /** The hold logic after the envelope moved from previousEnvelope to envelope over numSamples. */
    double hold (double previousEnvelope, int previousDirection, int numSamples) noexcept;

    enum Direction { none = 0, rising = 1, falling = 2 };

    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 1000.0;
    double holdMs = 250.0;
    AttackRelease times;
    int holdSamples = 11025;
    double envelope = 0.0;
    double logTarget = LevelFollower::defaultLogTarget;
    double resetValue = 0.0;
    int holdCounter = 0;
    double heldPeak = 0.0;
    int direction = none;
    bool holding = false;
};

/** The meters of one point of the chain: the held peak of both channels, and each channel's
    peak and RMS.
*/
class MeterSet
{
public:
    static constexpr int numChannels = 2;

    /** The register width the block is measured in: the widest this machine has (both channels
        side by side in eight lanes where AVX2 runs), or four lanes per channel everywhere, which
        publishes the same levels. */
    enum class Lanes
    {
        widest,
        fourLanes
    };

    explicit MeterSet (Lanes lanesToUse = Lanes::widest) noexcept;

    void setSampleRate (double newSampleRate) noexcept;

    /** The meters step once per stretch of this many samples (and once for a block's shorter rest). */
    static constexpr int stretchLength = StretchFactors::tableLength;

    /** Runs every follower over a block; a mono block feeds its one channel to both sides. */
    void process (const float* const* channels, int numBufferChannels, int numSamples) noexcept;

    double getPeakHoldLevel() const noexcept         { return peakHoldLevel.load (std::memory_order_relaxed); }
    const LevelFollower& getPeakFollower (int channel) const noexcept   { return peakFollowers[channel]; }
    const RmsFollower& getRmsFollower (int channel) const noexcept      { return rmsFollowers[channel]; }
    const PeakHoldFollower& getPeakHoldFollower() const noexcept        { return peakHold; }

    /** True when this meter set measures both channels side by side in eight lanes. */
    bool usesWideLanes() const noexcept;

private:
    /** What one stretch of a block came to in each channel. */
    struct StretchReading
    {
        double peaks[numChannels];
        int peakPositions[numChannels];
        double sumOfLogs[numChannels];
        double sumOfSquares[numChannels];
        int length;
    };

    /** The most stretches measured before their followers step. */
    static constexpr int stretchesPerBatch = 8;

    /** Both channels' peak and RMS followers over consecutive stretches. */
    void followChannels (const StretchReading* readings, int numReadings) noexcept;

   #if defined (__SSE2__) || defined (_M_X64)
    /** Two followers' stretch steps side by side, each lane as LevelFollower::processStretch. */
    static void followStretchPair (LevelFollower& first, LevelFollower& second, __m128d peakDecibels, const int (&peakPositions)[numChannels],
                                   __m128d meanDecibels, int length) noexcept;
   #endif

    /** The level below which the meters' logarithms count a magnitude as the floor. */
    const float floorGain = (float) std::pow (10.0, LevelFollower::defaultFloorDb / 20.0);

    Lanes lanes = Lanes::widest;
    std::atomic<double> peakHoldLevel { 0.0 };
    PeakHoldFollower peakHold;
    LevelFollower peakFollowers[numChannels];
    RmsFollower rmsFollowers[numChannels];
};
