#include "dsp/filters/MixableEffectBase.h"
#include "dsp/filters/MixableProcessorWrapper.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** A stage whose wet signal is the input times a constant plus an offset, and which logs its hooks. */
class ScalingStage : public MixableEffectBase
{
public:
    enum Event : char { pre = 'p', effect = 'e', dry = 'd', post = 'o', bypassed = 'b' };

    float wetScale = 0.0f;
    float wetOffset = 0.0f;
    int largestEffectBlock = 0;

    std::array<char, 4096> events {};
    int numEvents = 0;

    ScalingStage()
    {
        onBypassed = [this] { log (bypassed); };
    }

    int count (Event e) const
    {
        int n = 0;

        for (int i = 0; i < numEvents; ++i)
            n += events[(size_t) i] == e ? 1 : 0;

        return n;
    }

    void clearLog() { numEvents = 0; }

    void preProcess (juce::AudioBuffer<float>&) override   { log (pre); }
    void postProcess (juce::AudioBuffer<float>&) override  { log (post); }
    void processDry (juce::AudioBuffer<float>&) override   { log (dry); }

    float processSample (float sample, int) override { return sample * wetScale + wetOffset; }

protected:
    void prepareEffect (const juce::dsp::ProcessSpec&) override {}

    void processEffect (juce::AudioBuffer<float>& buffer) override
    {
        log (effect);
        largestEffectBlock = std::max (largestEffectBlock, buffer.getNumSamples());

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                data[i] = data[i] * wetScale + wetOffset;
        }
    }

private:
    void log (Event e)
    {
        if (numEvents < (int) events.size())
            events[(size_t) numEvents++] = e;
    }
};

struct Signal
{
    Signal (int numChannels, int numSamples, float value = 1.0f)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples, value))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    void fill (float value)
    {
        for (auto& channel : data)
            std::fill (channel.begin(), channel.end(), value);
    }

    void process (MixableEffectBase& stage)
    {
        stage.process (pointers.data(), (int) pointers.size(), (int) data.front().size());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

juce::dsp::ProcessSpec makeSpec (double rate, int blockSize, int channels)
{
    return { rate, (juce::uint32) blockSize, (juce::uint32) channels };
}

/** The dry share 1 - 10^(dB/20) of a ramp from `from` to `to` dB after `stepsTaken` of `totalSteps`. */
double expectedDryShare (double from, double to, int stepsTaken, int totalSteps)
{
    const auto level = from + (to - from) * stepsTaken / totalSteps;
    return level <= -100.0 ? 1.0 : 1.0 - std::pow (10.0, level / 20.0);
}

struct RampCase
{
    double sampleRate;
    int expectedSteps;
};

class RampLength : public ::testing::TestWithParam<RampCase> {};
} // namespace

TEST_P (RampLength, DisablingFadesLinearlyInDecibelsOverThirtyFiveMilliseconds)
{
    const auto [rate, steps] = GetParam();
    ASSERT_EQ (steps, (int) std::floor (rate * 0.035));

    ScalingStage stage;
    stage.prepare (makeSpec (rate, 8192, 1));
    stage.setEnabled (false);

    // The wet path outputs silence, so the output is exactly the dry share of a unit input.
    Signal signal (1, steps + 100);
    signal.process (stage);
    const auto& out = signal.data.front();

    for (int i : { 0, 1, steps / 4, steps / 2, (3 * steps) / 4, steps - 3, steps - 2 })
        EXPECT_NEAR (out[(size_t) i], expectedDryShare (0.0, -100.0, i + 1, steps), 2.0e-5) << "sample " << i;

    EXPECT_LT (out[(size_t) steps - 2], 1.0f);
    EXPECT_EQ (out[(size_t) steps - 1], 1.0f);
    EXPECT_EQ (out[(size_t) steps + 99], 1.0f);
}

TEST_P (RampLength, EnablingAgainRisesOverThirtyFiveMillisecondsAndEndsFullyWet)
{
    const auto [rate, steps] = GetParam();

    ScalingStage stage;
    stage.wetScale = 0.0f;
    stage.prepare (makeSpec (rate, 8192, 1));
    stage.setEnabled (false);

    Signal fadeOut (1, steps);
    fadeOut.process (stage);
    ASSERT_TRUE (stage.isFadedOut());

    stage.setEnabled (true);
    Signal fadeIn (1, steps);
    fadeIn.process (stage);
    const auto& out = fadeIn.data.front();

    for (int i : { 0, steps / 3, steps / 2, steps - 2 })
        EXPECT_NEAR (out[(size_t) i], expectedDryShare (-100.0, 0.0, i + 1, steps), 2.0e-5) << "sample " << i;

    EXPECT_EQ (out[(size_t) steps - 1], 0.0f);

    stage.clearLog();
    Signal wet (1, 64);
    wet.process (stage);
    EXPECT_EQ (stage.count (ScalingStage::dry), 0) << "a fully wet stage must not run its dry path";
    EXPECT_EQ (stage.count (ScalingStage::effect), 1);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, RampLength,
                          ::testing::Values (RampCase { 44100.0, 1543 },
                                             RampCase { 48000.0, 1680 },
                                             RampCase { 96000.0, 3360 }));

TEST (MixableEffectBaseFade, FadedStageIsBitExactDryAndSkipsItsEffect)
{
    ScalingStage stage;
    stage.wetScale = 3.0f;
    stage.wetOffset = 0.25f;
    stage.prepare (makeSpec (48000.0, 512, 2));
    stage.setEnabled (false);

    Signal fade (2, 1680);
    fade.process (stage);
    stage.clearLog();

    juce::Random random (42);
    Signal noise (2, 512);

    for (auto& channel : noise.data)
        for (auto& sample : channel)
            sample = random.nextFloat() * 2.0f - 1.0f;

    const auto input = noise.data;
    noise.process (stage);

    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (input[c].data(), noise.data[c].data(), input[c].size() * sizeof (float)));

    EXPECT_EQ (stage.count (ScalingStage::effect), 0);
    EXPECT_EQ (stage.count (ScalingStage::post), 0);
}

TEST (MixableEffectBaseFade, BypassCallbackFiresOnceBetweenPreProcessAndDry)
{
    ScalingStage stage;
    stage.prepare (makeSpec (48000.0, 2048, 1));
    stage.setEnabled (false);

    Signal block (1, 1680);
    block.process (stage);
    stage.clearLog();

    for (int i = 0; i < 3; ++i)
        block.process (stage);

    const std::string expected = "pbdpdpd";
    EXPECT_EQ (std::string (stage.events.data(), (size_t) stage.numEvents), expected);
}

TEST (MixableEffectBaseFade, SwitchingOffAgainWhileOffFiresNoSecondCallbackAndSwitchingOnRearmsIt)
{
    // Owners reapply their settings whenever one changes: a stage already off must not come
    // back to life for its callback, while an off, on, off sequence is a new fade with its own.
    ScalingStage stage;
    stage.prepare (makeSpec (48000.0, 2048, 1));
    stage.setEnabled (false);

    Signal block (1, 2048);
    block.process (stage);
    block.process (stage);
    ASSERT_EQ (stage.count (ScalingStage::bypassed), 1);
    EXPECT_TRUE (stage.isIdle());

    stage.setEnabled (false);
    EXPECT_TRUE (stage.isIdle());
    block.process (stage);
    EXPECT_EQ (stage.count (ScalingStage::bypassed), 1);

    stage.setEnabled (true);
    stage.setEnabled (false);
    block.process (stage);
    block.process (stage);
    EXPECT_EQ (stage.count (ScalingStage::bypassed), 2);
}

TEST (MixableEffectBaseFade, StageStillRunsUntilTheRampHasArrivedAtMinus100)
{
    ScalingStage stage;
    stage.prepare (makeSpec (48000.0, 4096, 1));
    stage.setEnabled (false);

    Signal almost (1, 1679);
    almost.process (stage);
    EXPECT_GT (stage.getWetLevelDecibels(), -100.0f);
    EXPECT_LT (stage.getWetLevelDecibels(), -99.0f);
    EXPECT_FALSE (stage.isFadedOut()) << "-99.9 dB truncates to -99, so the stage still runs";

    Signal last (1, 1);
    last.process (stage);
    EXPECT_TRUE (stage.isFadedOut());
}

TEST (MixableEffectBaseMix, HalfMixIsHalfWetHalfDry)
{
    ScalingStage stage;
    stage.wetScale = 3.0f;
    stage.prepare (makeSpec (48000.0, 4096, 2));
    stage.setMix (50.0);

    EXPECT_NEAR (stage.getTargetWetLevelDecibels(), 20.0 * std::log10 (0.5), 1.0e-5);

    Signal settle (2, 2000, 0.5f);
    settle.process (stage);

    Signal steady (2, 64, 0.5f);
    steady.process (stage);

    for (auto& channel : steady.data)
        for (auto sample : channel)
            EXPECT_NEAR (sample, 0.5 * (0.5 * 3.0) + 0.5 * 0.5, 1.0e-6);
}

TEST (MixableEffectBaseMix, ZeroMixFadesOutWithoutFiringTheBypassCallback)
{
    ScalingStage stage;
    stage.prepare (makeSpec (48000.0, 4096, 1));
    stage.setMix (0.0);

    Signal fade (1, 1680);
    fade.process (stage);
    ASSERT_TRUE (stage.isFadedOut());

    Signal more (1, 64);
    more.process (stage);
    EXPECT_EQ (stage.count (ScalingStage::bypassed), 0);
    EXPECT_EQ (more.data.front().back(), 1.0f);
}

TEST (MixableEffectBaseMix, OutOfRangeMixIsKeptWithinZeroToHundredPercent)
{
    struct Case { double percent; double expected; };

    for (auto [percent, expected] : { Case { 150.0, 100.0 }, Case { -20.0, 0.0 }, Case { 75.0, 75.0 } })
    {
        ScalingStage stage;
        stage.setMix (percent);
        EXPECT_EQ (stage.getMix(), expected) << percent;
        EXPECT_TRUE (std::isfinite (stage.getTargetWetLevelDecibels())) << percent;
    }
}

TEST (MixableEffectBasePrepare, RampsCreatedAtPrepareStartAtTheTarget)
{
    struct Case { bool enabled; double mix; float expectedOutput; };

    // Wet path silence, unit input: output = dry share of the settled level from the first sample.
    for (auto [on, mix, expectedOutput] : { Case { false, 100.0, 1.0f }, Case { true, 100.0, 0.0f }, Case { true, 50.0, 0.5f } })
    {
        ScalingStage stage;
        stage.setEnabled (on);
        stage.setMix (mix);
        stage.prepare (makeSpec (48000.0, 64, 2));

        Signal first (2, 64);
        first.process (stage);

        EXPECT_NEAR (first.data[0][0], expectedOutput, 1.0e-6) << on << " " << mix;
        EXPECT_NEAR (first.data[1][63], expectedOutput, 1.0e-6) << on << " " << mix;
        EXPECT_FALSE (stage.isRamping());
    }
}

TEST (MixableEffectBasePrepare, PreparingAgainSnapsTheRampToItsTarget)
{
    ScalingStage stage;
    stage.prepare (makeSpec (48000.0, 512, 2));
    stage.setEnabled (false);

    Signal half (2, 500);
    half.process (stage);
    ASSERT_TRUE (stage.isRamping());

    stage.prepare (makeSpec (48000.0, 512, 2));
    EXPECT_FALSE (stage.isRamping());
    EXPECT_EQ (stage.getWetLevelDecibels (0), -100.0f);
    EXPECT_EQ (stage.getWetLevelDecibels (1), -100.0f);
}

TEST (MixableEffectBasePrepare, UnpreparedStagePassesItsInput)
{
    ScalingStage stage;
    stage.wetScale = 5.0f;

    Signal signal (2, 32, 0.75f);
    signal.process (stage);

    EXPECT_EQ (signal.data[0][0], 0.75f);
    EXPECT_EQ (signal.data[1][31], 0.75f);
    EXPECT_EQ (stage.count (ScalingStage::effect), 0);
}

TEST (MixableEffectBaseBlocks, LongerBlockThanPreparedIsProcessedInPreparedChunks)
{
    ScalingStage chunked, reference;

    for (auto* stage : { &chunked, &reference })
    {
        stage->wetScale = -2.0f;
        stage->prepare (makeSpec (48000.0, 64, 2));
        stage->setEnabled (false);
    }

    juce::Random random (7);
    Signal big (2, 3000);

    for (auto& channel : big.data)
        for (auto& sample : channel)
            sample = random.nextFloat();

    Signal small (2, 64);
    std::vector<std::vector<float>> expected (2);

    for (int start = 0; start < 3000; start += 64)
    {
        const auto length = std::min (64, 3000 - start);

        for (size_t c = 0; c < 2; ++c)
            std::copy_n (big.data[c].begin() + start, length, small.data[c].begin());

        reference.process (small.pointers.data(), 2, length);

        for (size_t c = 0; c < 2; ++c)
            expected[c].insert (expected[c].end(), small.data[c].begin(), small.data[c].begin() + length);
    }

    big.process (chunked);

    EXPECT_LE (chunked.largestEffectBlock, 64);
    EXPECT_EQ (big.data, expected);
}

TEST (MixableEffectBasePerSample, EachChannelAdvancesItsOwnRamp)
{
    ScalingStage stage;
    stage.wetScale = 0.0f;
    stage.prepare (makeSpec (48000.0, 512, 2));
    stage.setEnabled (false);

    // Channel 0 takes 1680 steps, channel 1 only 840: it is halfway down.
    for (int i = 0; i < 1680; ++i)
        stage.processSampleMixed (1.0f, 0);

    for (int i = 0; i < 839; ++i)
        stage.processSampleMixed (1.0f, 1);

    EXPECT_EQ (stage.processSampleMixed (1.0f, 0), 1.0f);
    EXPECT_NEAR (stage.processSampleMixed (1.0f, 1), expectedDryShare (0.0, -100.0, 840, 1680), 2.0e-5);
    EXPECT_EQ (stage.count (ScalingStage::bypassed), 1);
}

TEST (MixableEffectBasePerSample, FullyWetChannelReturnsTheEffectSample)
{
    ScalingStage stage;
    stage.wetScale = 2.0f;
    stage.wetOffset = 0.5f;
    stage.prepare (makeSpec (44100.0, 512, 1));

    EXPECT_EQ (stage.processSampleMixed (0.25f, 0), 1.0f);
}

TEST (MixableEffectBaseRealtime, FadesAndSteadyStateDoNotAllocate)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    ScalingStage stage;
    stage.onBypassed = [] {};
    stage.wetScale = 0.5f;
    stage.prepare (makeSpec (48000.0, 512, 2));
    Signal block (2, 512);

    ZelvarTest::AllocationScope scope;

    for (int round = 0; round < 3; ++round)
    {
        stage.setEnabled (false);

        for (int i = 0; i < 5; ++i)
            block.process (stage);

        stage.setEnabled (true);
        stage.setMix (40.0);

        for (int i = 0; i < 5; ++i)
            block.process (stage);

        stage.setMix (100.0);

        for (int i = 0; i < 5; ++i)
            block.process (stage);
    }

    EXPECT_EQ (scope.getAllocationCount(), 0u);
}

TEST (MixableProcessorWrapperGain, AppliesTheWrappedGainAndStartsAtItsTarget)
{
    for (auto decibels : { -6.0f, 0.0f, 12.0f })
    {
        MixableProcessorWrapper<juce::dsp::Gain<float>> gain;
        gain.processor.setRampDurationSeconds (0.05);
        gain.processor.setGainDecibels (decibels);
        gain.prepare (makeSpec (48000.0, 256, 2));

        Signal signal (2, 256, 0.5f);
        signal.process (gain);

        const auto expected = 0.5 * std::pow (10.0, decibels / 20.0);
        EXPECT_NEAR (signal.data[0][0], expected, 1.0e-6) << decibels;
        EXPECT_NEAR (signal.data[1][255], expected, 1.0e-6) << decibels;
    }
}

TEST (MixableProcessorWrapperGain, FreshGainIsSilent)
{
    MixableProcessorWrapper<juce::dsp::Gain<float>> gain;
    gain.prepare (makeSpec (48000.0, 64, 1));

    Signal signal (1, 64, 0.8f);
    signal.process (gain);

    EXPECT_EQ (signal.data[0][0], 0.0f);
    EXPECT_EQ (signal.data[0][63], 0.0f);
}
