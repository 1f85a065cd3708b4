#pragma once

#include <atomic>
#include <cmath>

/** The per-sample followers behind the level meters. The audio thread writes the published
    levels once per stretch of a block; the meters' timers read them from the message thread, so those are
    atomics. Input that is not finite counts as silence, so one stray NaN cannot freeze a meter.
*/

/** The coefficient of a one-pole step that covers 99 % of a jump in the given time. */
double computeFollowerCoefficient (double logTarget, double milliseconds, double sampleRate) noexcept;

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

    /** The same as process() on each magnitude in turn, publishing only the last level. */
    void processBlock (const double* magnitudes, int numSamples) noexcept;

    double getLevel() const noexcept                { return level.load (std::memory_order_relaxed); }
    double getFloorDb() const noexcept              { return floorDb; }
    double getAttackCoefficient() const noexcept    { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept   { return releaseCoefficient; }

private:
    void updateCoefficients() noexcept;
    void toDecibels (const double* magnitudes, double* decibels, int numSamples) const noexcept;
    void followDecibels (const double* decibels, int numSamples) noexcept;

    std::atomic<double> level { defaultFloorDb };
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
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

    ValueType getValue() const noexcept          { return value; }
    ValueType getCoefficient() const noexcept    { return coefficient; }

private:
    void updateCoefficient() noexcept
    {
        coefficient = timeMs == 0.0 || sampleRate <= 0.0
                          ? ValueType (1)
                          : ValueType (1.0 - std::exp (logTarget / (timeMs * 0.001 * sampleRate)));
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
    void setSmoothingTime (double milliseconds) noexcept   { smoother.setTime (milliseconds); }

    void process (double sample) noexcept;

    /** The same as process() on each sample in turn, publishing only the last level. */
    void processBlock (const double* samples, int numSamples) noexcept;

    double getLevel() const noexcept                 { return follower.getLevel(); }
    double getFloorDb() const noexcept               { return follower.getFloorDb(); }
    double getSmoothedSquare() const noexcept        { return smoother.getValue(); }

private:
    LevelFollower follower { 1000.0 };
    AudioDev::Smoothing::SmootherGeneric<double> smoother;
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

    int getHoldSamples() const noexcept              { return holdSamples; }
    double getReleaseCoefficient() const noexcept    { return releaseCoefficient; }
    double getEnvelope() const noexcept              { return envelope; }

private:
    void updateCoefficients() noexcept;

    enum Direction { none = 0, rising = 1, falling = 2 };

    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 1000.0;
    double holdMs = 250.0;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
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

    MeterSet() noexcept;

    void setSampleRate (double newSampleRate) noexcept;

    /** Runs every follower over a block; a mono block feeds its one channel to both sides. */
    void process (const float* const* channels, int numBufferChannels, int numSamples) noexcept;

    double getPeakHoldLevel() const noexcept         { return peakHoldLevel.load (std::memory_order_relaxed); }
    const LevelFollower& getPeakFollower (int channel) const noexcept   { return peakFollowers[channel]; }
    const RmsFollower& getRmsFollower (int channel) const noexcept      { return rmsFollowers[channel]; }
    const PeakHoldFollower& getPeakHoldFollower() const noexcept        { return peakHold; }

private:
    std::atomic<double> peakHoldLevel { 0.0 };
    PeakHoldFollower peakHold;
    LevelFollower peakFollowers[numChannels];
    RmsFollower rmsFollowers[numChannels];
};
