#include "dsp/metering/LevelMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double logTarget = -4.605;

/** 1 - e^(logTarget / (ms * 0.001 * rate)), written out here rather than taken from the code. */
double expectedCoefficient (double ms, double rate)
{
    return ms == 0.0 || rate == 0.0 ? 1.0 : 1.0 - std::exp (logTarget / (ms * 0.001 * rate));
}

void runSine (MeterSet& meters, double amplitude, double hz, double rate, int numSamples, int numChannels = 2)
{
    std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));

    const float* channels[] = { left.data(), right.data() };
    meters.process (channels, numChannels, numSamples);
}

void runConstant (MeterSet& meters, float value, int numSamples)
{
    std::vector<float> data ((size_t) numSamples, value);
    const float* channels[] = { data.data(), data.data() };
    meters.process (channels, 2, numSamples);
}
} // namespace

TEST (LevelFollowers, AStepIsCoveredToNinetyNinePercentInItsTime)
{
    // A jump between the floor (-48 dB) and 0 dB is 99 % covered after the attack time going up
    // and the release time coming down, half-way through it only 90 %; a time of 0, or no
    // sample rate, follows at once.
    struct Case { double ms; double rate; };
    const Case cases[] { { 0.0, 48000.0 }, { 10.0, 48000.0 }, { 1000.0, 44100.0 }, { 2500.0, 96000.0 }, { 300.0, 0.0 } };

    // The part of the jump still ahead after the given number of samples.
    auto remainingAfter = [] (LevelFollower& follower, double magnitude, double from, double to, int samples)
    {
        for (int n = 0; n < samples; ++n)
            follower.process (magnitude);

        return std::abs (follower.getLevel() - to) / std::abs (to - from);
    };

    for (const auto& c : cases)
    {
        const auto instant = c.ms == 0.0 || c.rate == 0.0;
        const auto samples = instant ? 1 : (int) std::lround (c.ms * 0.001 * c.rate);

        for (const auto rising : { true, false })
        {
            SCOPED_TRACE ((rising ? "attack " : "release ") + std::to_string (c.ms) + " ms at " + std::to_string (c.rate));
            LevelFollower follower;
            follower.setSampleRate (c.rate);
            if (rising)
                follower.setAttack (c.ms);
            else
                follower.setRelease (c.ms);

            if (! rising)
            {
                follower.process (1.0);
                ASSERT_EQ (follower.getLevel(), 0.0);
            }

            const auto from = rising ? -48.0 : 0.0, to = rising ? 0.0 : -48.0, magnitude = rising ? 1.0 : 0.0;

            if (instant)
            {
                EXPECT_NEAR (remainingAfter (follower, magnitude, from, to, 1), 0.0, 1.0e-12);
                continue;
            }

            EXPECT_NEAR (remainingAfter (follower, magnitude, from, to, samples / 2), 0.1, 0.001);
            EXPECT_NEAR (remainingAfter (follower, magnitude, from, to, samples - samples / 2), 0.01, 0.0001);
        }
    }
}

TEST (LevelFollowers, HoldLengthFollowsTheSampleRate)
{
    struct Case { double rate; int holdSamples; };
    const Case cases[] { { 44100.0, 11025 }, { 48000.0, 12000 }, { 96000.0, 24000 } };

    for (const auto& c : cases)
    {
        PeakHoldFollower follower;
        follower.setSampleRate (c.rate);
        EXPECT_EQ (follower.getHoldSamples(), c.holdSamples) << c.rate;
    }
}

TEST (LevelFollowers, FullScaleSineReachesZeroDecibelPeakAndHalfPowerRms)
{
    struct Case { double rate; double hz; };
    const Case cases[] { { 44100.0, 1000.0 }, { 48000.0, 440.0 }, { 96000.0, 3000.0 } };

    for (const auto& c : cases)
    {
        MeterSet meters;
        meters.setSampleRate (c.rate);
        runSine (meters, 1.0, c.hz, c.rate, (int) (2.0 * c.rate));

        const auto expectedRmsDb = 20.0 * std::log10 (1.0 / std::sqrt (2.0));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (meters.getPeakFollower (channel).getLevel(), 0.0, 0.01) << c.rate;
            EXPECT_NEAR (meters.getRmsFollower (channel).getLevel(), expectedRmsDb, 0.05) << c.rate;
        }

        EXPECT_NEAR (meters.getPeakHoldLevel(), 1.0, 1.0e-3) << c.rate;
    }
}

TEST (LevelFollowers, PeaksReleaseTowardTheFloorAtTheirReleaseTime)
{
    // From 0 dB, silence pulls the level toward -48 dB: after t seconds of a T-second release the
    // remaining distance is 48 * e^(logTarget * t / T).
    const double rate = 48000.0;
    struct Case { double seconds; };
    const Case cases[] { { 0.5 }, { 1.25 }, { 2.5 } };

    for (const auto& c : cases)
    {
        MeterSet meters;
        meters.setSampleRate (rate);
        runConstant (meters, 1.0f, 4800);
        ASSERT_NEAR (meters.getPeakFollower (0).getLevel(), 0.0, 1.0e-9);

        runConstant (meters, 0.0f, (int) std::lround (c.seconds * rate));
        const auto expected = -48.0 + 48.0 * std::pow (1.0 - expectedCoefficient (2500.0, rate), c.seconds * rate);
        EXPECT_NEAR (meters.getPeakFollower (0).getLevel(), expected, 1.0e-6) << c.seconds;
        EXPECT_NEAR (expected, -48.0 + 48.0 * std::exp (logTarget * c.seconds / 2.5), 0.01);
    }
}

TEST (LevelFollowers, RmsSmootherDecaysWithItsThreeHundredMillisecondConstant)
{
    const double rate = 48000.0;
    MeterSet meters;
    meters.setSampleRate (rate);
    runConstant (meters, 0.5f, (int) (8.0 * rate));
    ASSERT_NEAR (meters.getRmsFollower (0).getSmoothedSquare(), 0.25, 1.0e-6);

    struct Case { double seconds; };
    const Case cases[] { { 0.1 }, { 0.3 }, { 0.6 } };
    double elapsed = 0.0;

    for (const auto& c : cases)
    {
        runConstant (meters, 0.0f, (int) std::lround ((c.seconds - elapsed) * rate));
        elapsed = c.seconds;
        const auto expected = 0.25 * std::exp (-1.00239343 * c.seconds / 0.3);
        EXPECT_NEAR (meters.getRmsFollower (0).getSmoothedSquare() / expected, 1.0, 1.0e-3) << c.seconds;
    }

    // Long after the smoother has emptied, the RMS level sits on the floor.
    runConstant (meters, 0.0f, (int) (4.0 * rate));
    EXPECT_NEAR (meters.getRmsFollower (0).getLevel(), -48.0, 0.05);
}

TEST (LevelFollowers, SinglePeakIsHeldFor250MillisecondsThenReleases)
{
    struct Case { double rate; double peak; };
    const Case cases[] { { 44100.0, 1.0 }, { 48000.0, 0.5 } };

    for (const auto& c : cases)
    {
        PeakHoldFollower follower;
        follower.setSampleRate (c.rate);
        const auto holdSamples = (int) (250.0 * 0.001 * c.rate);
        const auto release = expectedCoefficient (1000.0, c.rate);

        EXPECT_DOUBLE_EQ (follower.process (c.peak), c.peak);

        for (int i = 1; i <= holdSamples; ++i)
            ASSERT_DOUBLE_EQ (follower.process (0.0), c.peak) << "sample " << i << " at " << c.rate;

        for (int k = 1; k <= 2000; ++k)
        {
            const auto value = follower.process (0.0);
            ASSERT_NEAR (value, c.peak * std::pow (1.0 - release, k), 1.0e-12) << "release step " << k;
        }
    }
}

TEST (LevelFollowers, NonFiniteSamplesCountAsSilence)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };

    for (const auto value : bad)
    {
        MeterSet poisoned, clean;
        poisoned.setSampleRate (48000.0);
        clean.setSampleRate (48000.0);

        runSine (poisoned, 0.5, 1000.0, 48000.0, 4800);
        runSine (clean, 0.5, 1000.0, 48000.0, 4800);
        runConstant (poisoned, value, 64);
        runConstant (clean, 0.0f, 64);
        runSine (poisoned, 0.25, 500.0, 48000.0, 4800);
        runSine (clean, 0.25, 500.0, 48000.0, 4800);

        EXPECT_DOUBLE_EQ (poisoned.getPeakHoldLevel(), clean.getPeakHoldLevel()) << value;

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE (std::isfinite (poisoned.getPeakFollower (channel).getLevel()));
            EXPECT_DOUBLE_EQ (poisoned.getPeakFollower (channel).getLevel(), clean.getPeakFollower (channel).getLevel()) << value;
            EXPECT_DOUBLE_EQ (poisoned.getRmsFollower (channel).getLevel(), clean.getRmsFollower (channel).getLevel()) << value;
        }
    }
}

TEST (LevelFollowers, MonoBlockFeedsBothChannels)
{
    MeterSet meters;
    meters.setSampleRate (48000.0);
    runSine (meters, 0.3, 700.0, 48000.0, 24000, 1);

    const auto expectedPeakDb = 20.0 * std::log10 (0.3);
    EXPECT_NEAR (meters.getPeakFollower (0).getLevel(), expectedPeakDb, 0.05);
    EXPECT_DOUBLE_EQ (meters.getPeakFollower (1).getLevel(), meters.getPeakFollower (0).getLevel());
    EXPECT_DOUBLE_EQ (meters.getRmsFollower (1).getLevel(), meters.getRmsFollower (0).getLevel());
}

TEST (LevelFollowers, InstantFollowersPublishTheExactDecibelsOfEachMagnitude)
{
    // With no smoothing a follower publishes 20 log10 of each magnitude: the published value must
    // stay within a thousandth of a dB of the library logarithm, across octave edges, the
    // mantissa's fold point and the whole range above the floor.
    std::vector<double> magnitudes { 10.0 * std::pow (10.0, -2.4) / 9.0, 0.0078125, 0.0625, 0.5, 0.70710678, 0.70710679,
                                     0.99999999, 1.0, 1.00000001, 1.41421356, 1.41421357, 2.0, 3.0 };

    // Rising, so the RMS smoother's one-step update never has to cancel a much larger square.
    for (int i = 0; i <= 4000; ++i)
        magnitudes.push_back (std::pow (10.0, -2.39 + 6.0 * i / 4000.0));

    magnitudes.push_back (3.4e38);

    LevelFollower peak;
    peak.setRelease (0.0);
    RmsFollower rms;
    rms.setRelease (0.0);
    rms.setSmoothingTime (0.0);

    for (const auto m : magnitudes)
    {
        const auto expected = 20.0 * std::log10 (m);
        peak.process (m);
        rms.process (-m);
        EXPECT_NEAR (peak.getLevel(), expected, 1.0e-3) << m;
        EXPECT_NEAR (rms.getLevel(), expected, 1.0e-3) << m;
    }
}

TEST (LevelFollowers, MagnitudesBelowTheFloorAndNegativeOnesPublishTheFloor)
{
    const double below[] { 0.0, -0.0, 1.0e-300, 1.0e-12, std::pow (10.0, -2.4) * 0.999, -0.5, -1.0e300 };

    for (const auto m : below)
    {
        LevelFollower peak;
        peak.setRelease (0.0);
        peak.process (1.0);
        peak.process (m);
        EXPECT_DOUBLE_EQ (peak.getLevel(), -48.0) << m;
    }
}

namespace
{
/** The same followers as a meter set, stepped sample by sample. */
struct SerialMeters
{
    explicit SerialMeters (double rate)
    {
        peakHold.setTimes (0.0, 1000.0, 250.0);
        peakHold.setSampleRate (rate);

        for (auto& follower : peaks)
        {
            follower.setRelease (2500.0);
            follower.setSampleRate (rate);
        }

        for (auto& follower : rms)
        {
            follower.setRelease (1000.0);
            follower.setSmoothingTime (300.0);
            follower.setSampleRate (rate);
        }
    }

    void process (const float* left, const float* right, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double samples[] { left[i], right[i] };
            held = peakHold.process (std::max (std::abs (samples[0]), std::abs (samples[1])));

            for (int c = 0; c < 2; ++c)
            {
                peaks[c].process (std::abs (samples[c]));
                rms[c].process (samples[c]);
            }
        }
    }

    double held = 0.0;
    PeakHoldFollower peakHold;
    LevelFollower peaks[2];
    RmsFollower rms[2];
};
} // namespace

TEST (LevelFollowers, StretchwiseMetersStayCloseToSampleBySampleFollowers)
{
    // Bursts of sine and noise with silences between, at three rates and odd block sizes: at every
    // block end the meters read within 0.1 dB (peaks), 0.05 dB (RMS) and 1 % (held peak) of the
    // same followers stepped per sample, and the RMS smoother within 0.1 %.
    struct Case { double rate; int blockSize; };
    const Case cases[] { { 44100.0, 441 }, { 48000.0, 512 }, { 96000.0, 100 } };

    for (const auto& c : cases)
    {
        MeterSet meters;
        meters.setSampleRate (c.rate);
        SerialMeters serial (c.rate);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> left ((size_t) c.blockSize), right ((size_t) c.blockSize);
        const auto totalSamples = (int) (3.0 * c.rate);
        double worstPeak = 0.0, worstRms = 0.0, worstHeld = 0.0, worstSquare = 0.0;

        for (int start = 0; start < totalSamples; start += c.blockSize)
        {
            for (int i = 0; i < c.blockSize; ++i)
            {
                const auto t = (start + i) / c.rate;
                const auto phase = std::fmod (t, 0.75);
                const auto amplitude = phase < 0.3 ? 0.8 : (phase < 0.5 ? 0.1 : 0.0);
                left[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * 220.0 * t));
                right[(size_t) i] = (float) (amplitude * noise (random));
            }

            const float* channels[] { left.data(), right.data() };
            meters.process (channels, 2, c.blockSize);
            serial.process (left.data(), right.data(), c.blockSize);

            for (int ch = 0; ch < 2; ++ch)
            {
                worstPeak = std::max (worstPeak, std::abs (meters.getPeakFollower (ch).getLevel() - serial.peaks[ch].getLevel()));
                worstRms = std::max (worstRms, std::abs (meters.getRmsFollower (ch).getLevel() - serial.rms[ch].getLevel()));

                const auto square = serial.rms[ch].getSmoothedSquare();

                if (square > 1.0e-6)
                    worstSquare = std::max (worstSquare, std::abs (meters.getRmsFollower (ch).getSmoothedSquare() / square - 1.0));
            }

            if (serial.held > 1.0e-3)
                worstHeld = std::max (worstHeld, std::abs (meters.getPeakHoldLevel() / serial.held - 1.0));
        }

        EXPECT_LT (worstPeak, 0.1) << c.rate;
        EXPECT_LT (worstRms, 0.05) << c.rate;
        EXPECT_LT (worstSquare, 0.001) << c.rate;
        EXPECT_LT (worstHeld, 0.01) << c.rate;
    }
}
