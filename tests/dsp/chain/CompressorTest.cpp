/*
 * Checks Compressor's behaviour from outside: its static gain against a soft-knee formula,
 * one-pole attack and release, instant response to zero or undefined times, and its limiter mode.
 * Limiter mode is checked for its ceiling, its gain linked over all channels, its handling of
 * non-finite samples, the fade when switched off, its output gain, and that processing allocates
 * nothing. Each test sets parameters before calling prepare and then feeds either whole buffers
 * through processBuffer or single samples per channel through processFrame. configureAsLimiter
 * fixes the values that several expectations depend on: a threshold of -0.1 dB (hence
 * limiterCeiling) and a release of 10 ms.
 */
#include "dsp/chain/Compressor.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The argument order here is rate, channels, block, while ProcessSpec is built as rate, block
// size, channels.
juce::dsp::ProcessSpec makeSpec (double sampleRate, int numChannels, int blockSize)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

// Zero attack and zero knee let a single loud sample be brought exactly to the ceiling; the 10 ms
// release is what the release expectations use as exp(-1 / (0.01 * rate)).
void configureAsLimiter (Compressor& compressor)
{
    compressor.setAttack (0.0f);
    compressor.setRelease (10.0f);
    compressor.setKnee (0.0f);
    compressor.setLimiterMode (true);
    compressor.setThreshold (-0.1f);
}

void processBuffer (Compressor& compressor, juce::AudioBuffer<float>& buffer)
{
    compressor.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

// Processes one sample per channel and returns the processed frame.
std::vector<float> processFrame (Compressor& compressor, std::vector<float> frame)
{
    // The pointers point into frame's own elements, so frame must not be resized before process;
    // the processed copy is returned.
    std::vector<float*> pointers;

    for (auto& sample : frame)
        pointers.push_back (&sample);

    compressor.process (pointers.data(), (int) pointers.size(), 1);
    return frame;
}

// About 0.98855, the linear level of -0.1 dB.
const float limiterCeiling = (float) std::pow (10.0, -0.1 / 20.0);
} // namespace

TEST (CompressorStaticCurve, GainFollowsTheKneeFormula)
{
    struct Case { float thresholdDb; float ratio; float kneeDb; float inputDb; };

    const std::vector<Case> cases {
        { -20.0f, 4.0f, 0.0f, -30.0f },
        { -20.0f, 4.0f, 0.0f, -20.0f },
        { -20.0f, 4.0f, 0.0f, -8.0f },
        { -20.0f, 4.0f, 0.0f, 0.0f },
        { -12.0f, 2.0f, 0.0f, -3.0f },
        { -10.0f, 4.0f, 6.0f, -14.0f },  // below the knee
        { -10.0f, 4.0f, 6.0f, -12.0f },  // inside it
        { -10.0f, 4.0f, 6.0f, -10.0f },  // at the threshold: -0.75 * 9 / 12 = -0.5625 dB
        { -10.0f, 4.0f, 6.0f, -7.5f },
        { -10.0f, 4.0f, 6.0f, -2.0f },   // above it
        { -30.0f, 10.0f, 12.0f, -26.0f },
        { -30.0f, 10.0f, 12.0f, -6.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("threshold " + std::to_string (c.thresholdDb) + ", ratio " + std::to_string (c.ratio)
                      + ", knee " + std::to_string (c.kneeDb) + ", input " + std::to_string (c.inputDb));

        // Example: threshold -10, ratio 4, knee 6 gives slope 0.75 and a knee from -13 to -7.
        // Input -12 gives -0.75 * 1 / 12 = -0.0625 dB; -14 is below the knee, giving min(0, 3) =
        // 0; -2 is above it, giving (-10 + 2) * 0.75 = -6 dB.
        const auto slope = 1.0 - 1.0 / c.ratio;
        const auto lower = c.thresholdDb - c.kneeDb / 2.0;
        const auto upper = c.thresholdDb + c.kneeDb / 2.0;
        double expectedDb;

        // The kneeDb check keeps a zero knee out of the quadratic, which would divide by zero.
        if (c.kneeDb > 0.0f && c.inputDb >= lower && c.inputDb <= upper)
            expectedDb = -slope * (c.inputDb - lower) * (c.inputDb - lower) / (2.0 * c.kneeDb);
        else
            expectedDb = std::min (0.0, (c.thresholdDb - c.inputDb) * slope);

        Compressor compressor;
        // Zero attack and release make the gain reach its static value on the first sample, so
        // every sample of the buffer can be checked.
        compressor.setAttack (0.0f);
        compressor.setRelease (0.0f);
        compressor.setRatio (c.ratio);
        compressor.setKnee (c.kneeDb);
        compressor.setThreshold (c.thresholdDb);
        compressor.prepare (makeSpec (48000.0, 1, 64));

        EXPECT_NEAR (compressor.computeStaticGain (c.inputDb), expectedDb, 1.0e-4);

        const auto amplitude = (float) std::pow (10.0, c.inputDb / 20.0);
        juce::AudioBuffer<float> buffer (1, 64);

        // Alternating signs keep the magnitude constant, so each output magnitude should be
        // amplitude times the static gain.
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * amplitude);

        processBuffer (compressor, buffer);

        const auto expectedGain = std::pow (10.0, expectedDb / 20.0);

        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (std::abs (buffer.getSample (0, i)), amplitude * expectedGain, 1.0e-5 * amplitude);

        EXPECT_NEAR (compressor.getGainReduction(), expectedDb, 1.0e-4);
    }
}

TEST (CompressorEnvelope, AttackAndReleaseFollowOnePoleCurves)
{
    struct Case { double sampleRate; float attackMs; float releaseMs; };

    const std::vector<Case> cases { { 48000.0, 5.0f, 50.0f }, { 44100.0, 1.0f, 10.0f }, { 96000.0, 20.0f, 200.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.sampleRate) + ", attack " + std::to_string (c.attackMs));

        Compressor compressor;
        compressor.setThreshold (-20.0f);
        compressor.setRatio (2.0f);
        compressor.setAttack (c.attackMs);
        compressor.setRelease (c.releaseMs);
        compressor.prepare (makeSpec (c.sampleRate, 1, 512));

        // The one-pole coefficient is exp(-1 / samples-per-time); for example, 48 kHz and 5 ms
        // give exp(-1 / 240). After n loud samples the reduction should be -10 * (1 - attack^n).
        const auto attack = std::exp (-1.0 / (c.sampleRate * 0.001 * c.attackMs));
        const auto release = std::exp (-1.0 / (c.sampleRate * 0.001 * c.releaseMs));
        // The target is (-20 - 0) * (1 - 1 / 2) = -10 dB.
        const double target = -10.0; // 0 dBFS into -20 dB at 2:1

        for (int n = 1; n <= 400; ++n)
        {
            processFrame (compressor, { 1.0f });
            ASSERT_NEAR (compressor.getGainReduction(), target * (1.0 - std::pow (attack, n)), 2.0e-3) << "attack step " << n;
        }

        const double reached = compressor.getGainReduction();

        for (int n = 1; n <= 400; ++n)
        {
            // Silence pulls the target to 0, so the reduction should decay as reached * release^n.
            processFrame (compressor, { 0.0f });
            ASSERT_NEAR (compressor.getGainReduction(), reached * std::pow (release, n), 2.0e-3) << "release step " << n;
        }
    }
}

TEST (CompressorEnvelope, NegativeOrUndefinedTimesRespondInstantly)
{
    // Zero, negative, NaN and minus infinity must all give the full -10 dB after one sample and
    // exactly 0 after one silent sample.
    for (auto time : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE ("time " + std::to_string (time));
        Compressor compressor;
        compressor.setThreshold (-20.0f);
        compressor.setRatio (2.0f);
        compressor.setAttack (time);
        compressor.setRelease (time);
        compressor.prepare (makeSpec (48000.0, 1, 64));

        processFrame (compressor, { 1.0f });
        EXPECT_NEAR (compressor.getGainReduction(), -10.0f, 1.0e-4);
        processFrame (compressor, { 0.0f });
        EXPECT_EQ (compressor.getGainReduction(), 0.0f);
    }
}

TEST (Limiter, LeavesQuietInputAlone)
{
    Compressor limiter;
    configureAsLimiter (limiter);
    limiter.prepare (makeSpec (48000.0, 2, 256));

    // -6 dB is about 0.501, well under the ceiling, so the output must be bit-identical and the
    // reduction exactly zero.
    const auto amplitude = (float) std::pow (10.0, -6.0 / 20.0);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, amplitude * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, -amplitude * std::cos (0.05f * (float) i));
    }

    juce::AudioBuffer<float> original (buffer);
    processBuffer (limiter, buffer);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

    EXPECT_EQ (limiter.getGainReduction(), 0.0f);
}

TEST (Limiter, AFullScalePeakIsBroughtToTheCeilingThenReleases)
{
    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (sampleRate));
        Compressor limiter;
        configureAsLimiter (limiter);
        limiter.prepare (makeSpec (sampleRate, 1, 64));

        for (int i = 0; i < 100; ++i)
            processFrame (limiter, { 0.0f });

        // With zero attack, the lone full-scale sample comes out at the ceiling, and the reduction
        // is 20 * log10(ceiling / 1) = -0.1 dB.
        const auto peak = processFrame (limiter, { 1.0f });
        EXPECT_NEAR (peak[0], 0.98855f, 1.0e-5f);
        EXPECT_LE (peak[0], limiterCeiling);
        EXPECT_NEAR (limiter.getGainReduction(), -0.1f, 1.0e-5f);

        // For example, 48 kHz gives exp(-1 / 480); steps 1, 10, 441 and 2000 are spot checks along
        // the decay.
        const auto release = std::exp (-1.0 / (0.01 * sampleRate));

        for (int n = 1; n <= 2000; ++n)
        {
            processFrame (limiter, { 0.0f });

            if (n == 1 || n == 10 || n == 441 || n == 2000)
            {
                EXPECT_NEAR (limiter.getGainReduction(), -0.1 * std::pow (release, n), 1.0e-6) << "step " << n;
            }
        }
    }
}

TEST (Limiter, GainIsLinkedOverAllChannels)
{
    struct Case { std::vector<float> frame; float loudest; };

    // The loudest magnitude over all channels sets one gain for every channel: for {3, 0.25} the
    // gain is 0.98855 / 3, about 0.3295, so 0.25 becomes about 0.0824. The last case has more
    // channels than were prepared.
    const std::vector<Case> cases {
        { { 0.2f, -0.99f }, 0.99f },
        { { 3.0f, 0.25f }, 3.0f },
        { { -0.1f, 0.5f, -4.0f, 0.0f }, 4.0f }, // more channels than prepared
    };

    for (const auto& c : cases)
    {
        Compressor limiter;
        configureAsLimiter (limiter);
        limiter.prepare (makeSpec (48000.0, 2, 64));

        const auto out = processFrame (limiter, c.frame);
        // A loudest sample at or under the ceiling leaves the gain at 1.
        const auto expectedGain = c.loudest > limiterCeiling ? limiterCeiling / c.loudest : 1.0f;

        for (size_t channel = 0; channel < c.frame.size(); ++channel)
            EXPECT_NEAR (out[channel], c.frame[channel] * expectedGain, 1.0e-5f) << "channel " << channel;

        EXPECT_NEAR (limiter.getGainReduction(), std::min (0.0, 20.0 * std::log10 ((double) limiterCeiling / c.loudest)), 1.0e-4);
    }
}

TEST (Limiter, NoSampleOfLoudRandomInputPassesTheCeiling)
{
    struct Case { double sampleRate; int blockSize; float maxAmplitude; unsigned seed; };

    // Block sizes include 1 and 37 and amplitudes go up to 100, so peaks must be caught wherever
    // they fall in a block.
    const std::vector<Case> cases {
        { 44100.0, 64, 4.0f, 1u },
        { 48000.0, 512, 16.0f, 2u },
        { 96000.0, 37, 1.2f, 3u },
        { 48000.0, 1, 100.0f, 4u }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.sampleRate) + ", block " + std::to_string (c.blockSize));
        Compressor limiter;
        configureAsLimiter (limiter);
        limiter.prepare (makeSpec (c.sampleRate, 2, c.blockSize));

        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_real_distribution<float> burst (0.0f, c.maxAmplitude);

        // Switching off and on again runs the 35 ms ramp; the ceiling holds from its end on.
        limiter.setEnabled (false);
        limiter.setEnabled (true);
        // For example, 48 kHz gives 1680 samples. Measuring starts at the first block that begins
        // at or after this count.
        const auto rampSamples = (int) std::floor (c.sampleRate * 0.035);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        float loudestOut = 0.0f, loudestIn = 0.0f;
        int processed = 0;

        // Runs about one second of audio; the last block may go slightly past it.
        for (int block = 0; processed < (int) c.sampleRate; ++block)
        {
            const auto amplitude = burst (random);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (channel, i, amplitude * sample (random));

            if (processed >= rampSamples)
                loudestIn = std::max (loudestIn, buffer.getMagnitude (0, c.blockSize));

            processBuffer (limiter, buffer);

            if (processed >= rampSamples)
                loudestOut = std::max (loudestOut, buffer.getMagnitude (0, c.blockSize));

            processed += c.blockSize;
        }

        // The input must exceed 1 so the limiter actually worked, and the output must come near
        // the ceiling so it was not simply turning everything down.
        EXPECT_GT (loudestIn, 1.0f);
        EXPECT_LE (loudestOut, limiterCeiling);
        EXPECT_GT (loudestOut, 0.9f * limiterCeiling);
    }
}

TEST (Limiter, NonFiniteSamplesAreSilencedAndDoNotStick)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    Compressor limiter;
    configureAsLimiter (limiter);
    limiter.prepare (makeSpec (48000.0, 2, 8));

    juce::AudioBuffer<float> buffer (2, 6);
    // Each non-finite sample becomes 0 on its own channel only; at index 1 the right channel's
    // 0.25 passes unchanged. In the last frame the right channel's 2.0 sets the gain to ceiling /
    // 2, which is applied to both channels.
    const float left[]  { 0.5f, nan, 0.5f, inf, -inf, 0.5f };
    const float right[] { 0.25f, 0.25f, nan, 0.25f, 0.25f, 2.0f };
    buffer.copyFrom (0, 0, left, 6);
    buffer.copyFrom (1, 0, right, 6);

    processBuffer (limiter, buffer);

    const float expectedLeft[]  { 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f * limiterCeiling / 2.0f };
    const float expectedRight[] { 0.25f, 0.25f, 0.0f, 0.25f, 0.25f, limiterCeiling };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (buffer.getSample (0, i), expectedLeft[i], 1.0e-5f) << "sample " << i;
        EXPECT_NEAR (buffer.getSample (1, i), expectedRight[i], 1.0e-5f) << "sample " << i;
    }

    // Non-finite input must not leave NaN or infinity in the envelope or the meter.
    EXPECT_TRUE (std::isfinite (limiter.getEnvelope().value[0]));
    EXPECT_TRUE (std::isfinite (limiter.getGainReduction()));

    // 9600 samples at 48 kHz is 200 ms, twenty release time constants, after which the gain must
    // be back at unity.
    for (int i = 0; i < 9600; ++i)
        processFrame (limiter, { 0.0f, 0.0f });

    EXPECT_NEAR (limiter.getGainReduction(), 0.0f, 1.0e-6f);
    const auto after = processFrame (limiter, { 0.5f, -0.5f });
    EXPECT_NEAR (after[0], 0.5f, 1.0e-6f);
    EXPECT_NEAR (after[1], -0.5f, 1.0e-6f);
}

TEST (Limiter, SwitchedOffItFadesToThePlainSignalAndKeepsItsLastReading)
{
    Compressor limiter;
    configureAsLimiter (limiter);
    limiter.prepare (makeSpec (48000.0, 1, 480));

    juce::AudioBuffer<float> buffer (1, 480);
    buffer.clear();
    // A single 2.0 sample at the end of silence gives 20 * log10(0.98855 / 2), about -6.12 dB.
    buffer.setSample (0, 479, 2.0f);
    processBuffer (limiter, buffer);
    EXPECT_LT (limiter.getGainReduction(), -6.0f);

    limiter.setEnabled (false);

    for (int block = 0; block < 5; ++block) // 2400 samples, longer than the 1680-sample ramp
    {
        for (int i = 0; i < 480; ++i)
            buffer.setSample (0, i, 2.0f);

        processBuffer (limiter, buffer);
    }

    // The last reading of the fade stays, as meters stand still while a stage is off.
    const auto lastReading = limiter.getGainReduction();
    EXPECT_LT (lastReading, -6.0f);

    // After the ramp has finished, a ±3 signal must pass unchanged and the meter must not move.
    for (int i = 0; i < 480; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? 3.0f : -3.0f);

    processBuffer (limiter, buffer);

    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (std::abs (buffer.getSample (0, i)), 3.0f);

    EXPECT_EQ (limiter.getGainReduction(), lastReading);
}

TEST (Compressor, OutputGainScalesTheResult)
{
    for (auto gainDb : { -6.0f, 0.0f, 3.5f })
    {
        Compressor compressor;
        // A 0.25 input, about -12 dB, is below the 0 dB threshold, so only the output gain scales
        // it.
        compressor.setThreshold (0.0f);
        compressor.setOutputGainDecibels (gainDb);
        compressor.prepare (makeSpec (48000.0, 1, 16));

        const auto out = processFrame (compressor, { 0.25f });
        EXPECT_NEAR (out[0], 0.25 * std::pow (10.0, gainDb / 20.0), 1.0e-6) << gainDb << " dB";
    }
}

TEST (Compressor, ProcessingAllocatesNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    Compressor limiter;
    configureAsLimiter (limiter);
    limiter.prepare (makeSpec (48000.0, 2, 64));

    juce::AudioBuffer<float> buffer (2, 64);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-3.0f, 3.0f);

    // The scope starts after prepare and the buffer allocation, so it counts only what processing
    // and the setEnabled calls at blocks 50 and 120 allocate.
    ZelvarTest::AllocationScope scope;

    for (int block = 0; block < 200; ++block)
    {
        if (block == 50)
            limiter.setEnabled (false);

        if (block == 120)
            limiter.setEnabled (true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (channel, i, sample (random));

        processBuffer (limiter, buffer);
        juce::ignoreUnused (limiter.getGainReduction());
    }

    EXPECT_EQ (scope.getAllocationCount(), 0u);
}
