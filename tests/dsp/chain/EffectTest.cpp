#include "dsp/band/BandConfiguration.h"
#include "dsp/chain/Effect.h"

#include "tests/dsp/chain/EffectTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace EffectTestSupport;

double toDecibels (double gain) { return 20.0 * std::log10 (gain); }

/** Least-squares amplitude of a sine of known frequency in a recorded signal. */
double amplitudeAt (const std::vector<float>& signal, double hz, long firstIndex)
{
    double sumSin = 0.0, sumCos = 0.0;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto phase = 2.0 * pi * hz * (double) (firstIndex + (long) i) / rate;
        sumSin += signal[i] * std::sin (phase);
        sumCos += signal[i] * std::cos (phase);
    }

    const auto a = 2.0 * sumSin / (double) signal.size(), b = 2.0 * sumCos / (double) signal.size();
    return std::sqrt (a * a + b * b);
}

/** Feeds a sine with per-channel signs for a second and records the last half second of each
    output channel, and of the mid and side parts. */
struct SineRun
{
    std::vector<float> left, right, mid, side;
    long firstRecorded = 0;
};

SineRun runSine (Effect& effect, double hz, double amplitude, const std::vector<double>& signs)
{
    SineRun run;
    const auto channels = (int) signs.size();
    Block block (channels);
    const long total = (long) rate, recordFrom = total / 2;
    run.firstRecorded = recordFrom;

    for (long start = 0; start < total; start += blockSize)
    {
        block.fillSine (start, hz, amplitude, signs);
        block.process (effect);

        for (int i = 0; i < blockSize; ++i)
        {
            if (start + i < recordFrom)
                continue;

            const auto l = block.data[0][(size_t) i];
            const auto r = block.data[(size_t) (channels - 1)][(size_t) i];
            run.left.push_back (l);
            run.right.push_back (r);
            run.mid.push_back ((l + r) * 0.5f);
            run.side.push_back ((l - r) * 0.5f);
        }
    }

    return run;
}

std::vector<float> drain (FloatFifo& fifo)
{
    std::vector<float> samples ((size_t) fifo.getNumReady());
    fifo.readFromFifo (samples.data(), (int) samples.size());
    return samples;
}
} // namespace

TEST (EffectChain, InputAndOutputGainsMultiplyTheSignal)
{
    struct Case { float inputDb; float outputDb; };
    const Case cases[] { { 0.0f, 0.0f }, { 6.0f, 0.0f }, { 0.0f, -12.0f }, { -24.0f, 24.0f }, { 12.5f, -3.5f }, { -100.0f, 0.0f } };

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        effect->setInputGain (c.inputDb);
        effect->setOutputGain (c.outputDb);
        settle (*effect);

        juce::Random random (7);
        Block block (2);
        block.fillNoise (random, 0.1f);
        const auto input = block.data;
        block.process (*effect);

        const auto expectedGain = c.inputDb <= -100.0f ? 0.0 : std::pow (10.0, (c.inputDb + c.outputDb) / 20.0);

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) blockSize; ++i)
                ASSERT_NEAR (block.data[ch][i], input[ch][i] * expectedGain, 1.0e-5 * std::max (1.0, expectedGain))
                    << c.inputDb << " / " << c.outputDb << " dB, sample " << i;
    }
}

TEST (EffectChain, MonoMakerSumsOnlyTheSideBelowItsCrossover)
{
    struct Case { double hz; std::vector<double> signs; float crossover; double expectedDb; double toleranceDb; };
    const Case cases[] {
        { 100.0, { 1.0, 1.0 }, 200.0f, 0.0, 0.05 },     // mid below the crossover keeps its level
        { 3000.0, { 1.0, 1.0 }, 200.0f, 0.0, 0.05 },    // mid above it too
        { 50.0, { 1.0, -1.0 }, 200.0f, -48.0, 6.0 },    // side far below: removed
        { 5000.0, { 1.0, -1.0 }, 200.0f, 0.0, 0.05 },   // side far above: kept
        { 50.0, { 1.0, -1.0 }, 20.0f, 0.0, 0.05 },      // 20 Hz switches the mono maker off
    };

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        settle (*effect);
        effect->setMonoFrequency (c.crossover);
        const auto run = runSine (*effect, c.hz, 0.5, c.signs);

        const auto isSide = c.signs[1] < 0.0;
        const auto& part = isSide ? run.side : run.mid;
        const auto measuredDb = toDecibels (amplitudeAt (part, c.hz, run.firstRecorded) / 0.5);

        if (c.expectedDb <= -40.0)
            EXPECT_LT (measuredDb, -40.0) << c.hz << " Hz, crossover " << c.crossover;
        else
            EXPECT_NEAR (measuredDb, c.expectedDb, c.toleranceDb) << c.hz << " Hz, crossover " << c.crossover;
    }

    // Its 20 Hz limit: only values above 20 Hz enable it.
    auto effect = makeFlatEffect();
    effect->setMonoFrequency (20.0f);
    EXPECT_FALSE (effect->getMonoMaker().isEnabled());
    effect->setMonoFrequency (20.5f);
    EXPECT_TRUE (effect->getMonoMaker().isEnabled());
}

TEST (EffectChain, MonoBuffersPassTheMonoMakerAndEnhancerUnchanged)
{
    auto effect = makeFlatEffect (1);
    effect->setMonoFrequency (300.0f);
    effect->setStereoWidth (100.0f);
    settle (*effect, 1);

    juce::Random random (3);
    Block block (1);
    block.fillNoise (random, 0.5f);
    const auto input = block.data;
    block.process (*effect);
    EXPECT_EQ (block.data, input);
}

TEST (EffectChain, StereoEnhancerPassesMonoExactlyAndScalesTheSide)
{
    const float widths[] { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f };

    for (const auto width : widths)
    {
        auto effect = makeFlatEffect();
        effect->setStereoWidth (width);
        settle (*effect);

        juce::Random random (11);
        Block block (2);

        for (int n = 0; n < 8; ++n)
        {
            block.fillNoise (random, 0.7f);
            block.data[1] = block.data[0];
            const auto input = block.data;
            block.process (*effect);
            ASSERT_EQ (block.data, input) << "width " << width;
        }

        // The side filters get width * 8 / 100 dB each.
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ (effect->getStereoEnhancer().getSideFilter (i).gainDb, (double) (width * 8.0f / 100.0f));
    }

    // A side sine at the middle filter's centre gets the full width gain plus the skirts of the
    // other two; each is a bilinear peak, evaluated here on its analog prototype at the warped
    // frequency. The mid is untouched.
    auto sideResponseDb = [] (double hz, float width)
    {
        const auto decibels = (double) (width * 8.0f / 100.0f);
        const auto v = std::pow (10.0, std::abs (decibels) / 20.0);
        const auto q = (double) 2.3f;
        double total = 0.0;

        for (const auto centre : { 425.0, 1600.0, 6750.0 })
        {
            const auto omega = std::tan (pi * hz / rate) / std::tan (pi * centre / rate);
            const std::complex<double> wide (1.0 - omega * omega, v * omega / q), narrow (1.0 - omega * omega, omega / q);
            const auto magnitude = std::abs (wide) / std::abs (narrow);
            total += toDecibels (decibels >= 0.0 ? magnitude : 1.0 / magnitude);
        }

        return total;
    };

    struct Case { float width; double expectedSideDb; };
    const Case cases[] { { 100.0f, sideResponseDb (1600.0, 100.0f) }, { -100.0f, sideResponseDb (1600.0, -100.0f) },
                         { 50.0f, sideResponseDb (1600.0, 50.0f) } };
    EXPECT_GT (cases[0].expectedSideDb, 8.0);

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        effect->setStereoWidth (c.width);
        settle (*effect);
        const auto run = runSine (*effect, 1600.0, 0.25, { 1.0, -1.0 });
        EXPECT_NEAR (toDecibels (amplitudeAt (run.side, 1600.0, run.firstRecorded) / 0.25), c.expectedSideDb, 0.02) << c.width;
        EXPECT_LT (amplitudeAt (run.mid, 1600.0, run.firstRecorded), 1.0e-5) << c.width;
    }
}

TEST (EffectChain, BypassFadesThenPassesBitExactWithFrozenMetersAndNoAnalyserSamples)
{
    auto effect = makeFlatEffect();
    effect->setInputGain (9.0f);
    effect->setOutputGain (-4.0f);
    effect->setBandPower (true, 2);
    effect->setBandFilterMode (FilterMode::peak, 2);
    effect->setBandGain (6.0f, 2);
    effect->setAnalyserPosition (AnalyserPosition::preAndPost);
    settle (*effect);

    juce::Random random (5);
    Block block (2);
    block.fillNoise (random, 0.5f);
    block.process (*effect);

    effect->setEnabled (false);
    const auto fadeSamples = (int) std::floor (rate * 0.035);

    for (int done = 0; done <= fadeSamples + blockSize; done += blockSize)
    {
        block.fillNoise (random, 0.5f);
        block.process (*effect);
    }

    drain (effect->getInputAnalyserFifo());
    drain (effect->getOutputAnalyserFifo());

    const float meters[] { effect->getPeakHoldLevel (0), effect->getPeakLevel (0, 0), effect->getRmsLevel (1, 1) };

    for (int n = 0; n < 6; ++n)
    {
        block.fillNoise (random, 0.9f);
        const auto input = block.data;
        block.process (*effect);
        ASSERT_EQ (block.data, input) << "block " << n;
    }

    EXPECT_EQ (effect->getInputAnalyserFifo().getNumReady(), 0);
    EXPECT_EQ (effect->getOutputAnalyserFifo().getNumReady(), 0);
    EXPECT_EQ (effect->getPeakHoldLevel (0), meters[0]);
    EXPECT_EQ (effect->getPeakLevel (0, 0), meters[1]);
    EXPECT_EQ (effect->getRmsLevel (1, 1), meters[2]);

    // Enabled again, the chain is back: gain and band apply once the fade-in is over.
    effect->setEnabled (true);
    settle (*effect);
    block.fill (0.01f);
    block.process (*effect);
    EXPECT_GT (block.data[0].back(), 0.01f * 1.5f);
}

TEST (EffectChain, EveryProcessedBlockQueuesOneBlockPerAnalyser)
{
    struct Case { int position; bool inputHasSignal; bool outputHasSignal; };
    const Case cases[] { { AnalyserPosition::pre, true, false }, { AnalyserPosition::post, false, true },
                         { AnalyserPosition::preAndPost, true, true }, { AnalyserPosition::off, false, false } };

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        effect->setOutputGain (-6.0f);
        effect->setAnalyserPosition (c.position);
        settle (*effect);
        drain (effect->getInputAnalyserFifo());
        drain (effect->getOutputAnalyserFifo());

        juce::Random random (21);

        // Blocks of a length that does not divide the queue's size, so that writes also run
        // across the queue's end; the taps are the exact mean of the two channels.
        constexpr int tapBlock = 300;

        for (int n = 0; n < 30; ++n)
        {
            Block block (2, tapBlock);
            block.fillNoise (random, 0.5f);
            const auto input = block.data;
            block.process (*effect);

            const auto pre = drain (effect->getInputAnalyserFifo());
            const auto post = drain (effect->getOutputAnalyserFifo());
            ASSERT_EQ ((int) pre.size(), tapBlock) << c.position;
            ASSERT_EQ ((int) post.size(), tapBlock) << c.position;

            for (size_t i = 0; i < (size_t) tapBlock; ++i)
            {
                const auto inputMean = (input[0][i] + input[1][i]) * 0.5f;
                const auto outputMean = (block.data[0][i] + block.data[1][i]) * 0.5f;
                ASSERT_EQ (pre[i], c.inputHasSignal ? inputMean : 0.0f) << c.position << " block " << n << " sample " << i;
                ASSERT_EQ (post[i], c.outputHasSignal ? outputMean : 0.0f) << c.position << " block " << n << " sample " << i;
            }
        }
    }
}

TEST (EffectChain, LimitersHoldTheOutputBelowTheCeiling)
{
    const auto ceiling = (float) std::pow (10.0, -0.1 / 20.0);
    struct Case { bool inputLimiter; bool outputLimiter; float outputDb; bool limited; };
    const Case cases[] {
        { false, true, 0.0f, true },
        { true, false, 0.0f, true },
        { true, true, 6.0f, true },
        { false, false, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        effect->setInputGain (24.0f);
        effect->setOutputGain (c.outputDb);
        effect->setInputLimiterEnabled (c.inputLimiter);
        effect->setOutputLimiterEnabled (c.outputLimiter);
        settle (*effect);

        juce::Random random (9);
        Block block (2);
        float loudest = 0.0f;

        for (int n = 0; n < 40; ++n)
        {
            block.fillNoise (random, 1.0f);
            block.process (*effect);

            for (auto& channel : block.data)
                for (auto sample : channel)
                    loudest = std::max (loudest, std::abs (sample));
        }

        if (c.limited)
        {
            EXPECT_LE (loudest, ceiling * (1.0f + 1.0e-6f)) << c.inputLimiter << c.outputLimiter;
            const auto reduction = c.outputLimiter ? effect->getOutputLimiterGainReduction()
                                                   : effect->getInputLimiterGainReduction();
            EXPECT_LT (reduction, -3.0f);
        }
        else
        {
            EXPECT_GT (loudest, 4.0f);
        }
    }
}

TEST (EffectChain, LimiterReadingsStandStillWhileBypassed)
{
    auto effect = makeFlatEffect();
    effect->setInputGain (24.0f);
    effect->setInputLimiterEnabled (true);
    effect->setOutputLimiterEnabled (true);
    settle (*effect);

    juce::Random random (11);
    Block block (2);

    for (int n = 0; n < 10; ++n)
    {
        block.fillNoise (random, 1.0f);
        block.process (*effect);
    }

    ASSERT_LT (effect->getInputLimiterGainReduction(), -3.0f);
    effect->setEnabled (false);
    const auto fadeSamples = (int) std::floor (rate * 0.035);

    for (int done = 0; done <= fadeSamples + blockSize; done += blockSize)
    {
        block.fillNoise (random, 1.0f);
        block.process (*effect);
    }

    const auto inputReading = effect->getInputLimiterGainReduction();
    const auto outputReading = effect->getOutputLimiterGainReduction();
    EXPECT_LT (inputReading, 0.0f) << "the reading of the last processed block stays";

    for (int n = 0; n < 6; ++n)
    {
        block.fillNoise (random, n % 2 == 0 ? 1.0f : 0.0f);
        block.process (*effect);
        EXPECT_EQ (effect->getInputLimiterGainReduction(), inputReading) << "block " << n;
        EXPECT_EQ (effect->getOutputLimiterGainReduction(), outputReading) << "block " << n;
    }
}

TEST (EffectChain, LimiterSwitchedOnWhileBypassedWaitsForTheChain)
{
    auto effect = makeFlatEffect();
    effect->setEnabled (false);
    effect->setInputLimiterEnabled (true);
    effect->setOutputLimiterEnabled (true);
    EXPECT_FALSE (effect->getInputLimiter().isEnabled());
    EXPECT_FALSE (effect->getOutputLimiter().isEnabled());

    effect->setEnabled (true);
    EXPECT_TRUE (effect->getInputLimiter().isEnabled());
    EXPECT_TRUE (effect->getOutputLimiter().isEnabled());

    effect->setOutputLimiterEnabled (false);
    EXPECT_FALSE (effect->getOutputLimiter().isEnabled());
}

TEST (EffectChain, MetersReportTheirShareOfTheScale)
{
    auto effect = makeFlatEffect();
    Block block (2);

    for (long start = 0; start < (long) (2.0 * rate); start += blockSize)
    {
        block.fillSine (start, 1000.0, 1.0, { 1.0, 1.0 });
        block.process (*effect);
    }

    const auto rmsShare = 1.0 - (20.0 * std::log10 (std::sqrt (0.5))) / -48.0;

    for (int meter = 0; meter < 2; ++meter)
    {
        EXPECT_NEAR (effect->getPeakHoldLevel (meter), 0.0f, 0.001f);

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (effect->getPeakLevel (meter, channel), 0.0f, 0.001f);
            EXPECT_NEAR (effect->getRmsLevel (meter, channel), rmsShare, 0.002);
        }
    }

    EXPECT_NEAR (rmsShare, 0.937, 0.001);
    EXPECT_EQ (effect->getPeakHoldLevel (2), 0.0f);
    EXPECT_EQ (effect->getPeakLevel (-1, 0), 0.0f);
    EXPECT_EQ (effect->getRmsLevel (2, 1), 0.0f);

    // Half a second of -12 dB: the output meters read the depth below 0 dB over 48 once settled.
    effect->setOutputGain (-12.0f);

    for (long start = 0; start < (long) (6.0 * rate); start += blockSize)
    {
        block.fillSine (start, 1000.0, 1.0, { 1.0, 1.0 });
        block.process (*effect);
    }

    EXPECT_NEAR (effect->getPeakLevel (1, 0), 12.0 / 48.0, 0.002);
    EXPECT_NEAR (effect->getPeakHoldLevel (1), 12.0 / 48.0, 0.002);
    EXPECT_NEAR (effect->getPeakLevel (0, 0), 0.0, 0.002);
}

TEST (EffectChain, NonFiniteInputLeavesNoTrace)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };

    for (const auto value : bad)
    {
        for (const auto limiters : { false, true })
        {
            auto make = [limiters]
            {
                auto effect = makeFlatEffect();
                effect->setMonoFrequency (150.0f);
                effect->setStereoWidth (60.0f);
                effect->setBandPower (true, 1);
                effect->setBandFilterMode (FilterMode::peak, 1);
                effect->setBandGain (6.0f, 1);
                effect->setInputLimiterEnabled (limiters);
                effect->setOutputLimiterEnabled (limiters);
                settle (*effect);
                return effect;
            };

            auto poisoned = make();
            auto clean = make();
            juce::Random random (4);
            Block a (2), b (2);

            a.fillNoise (random, 0.3f);
            b.data = a.data;
            a.data[0][100] = value;
            a.data[1][7] = value;
            b.data[0][100] = 0.0f;
            b.data[1][7] = 0.0f;
            a.process (*poisoned);
            b.process (*clean);

            for (int n = 0; n < 4; ++n)
            {
                a.fillNoise (random, 0.3f);
                b.data = a.data;
                a.process (*poisoned);
                b.process (*clean);
                ASSERT_EQ (a.data, b.data) << value << " limiters " << limiters;
            }

            EXPECT_EQ (poisoned->getPeakHoldLevel (0), clean->getPeakHoldLevel (0));
            EXPECT_EQ (poisoned->getRmsLevel (0, 0), clean->getRmsLevel (0, 0));
            EXPECT_EQ (poisoned->getPeakLevel (1, 1), clean->getPeakLevel (1, 1));
            EXPECT_TRUE (std::isfinite (poisoned->getRmsLevel (1, 0)));
        }
    }
}

TEST (EffectChain, SidechainIsClampedToThePreparedChannelsAndFollowsLongBlocks)
{
    struct Case { int mainChannels; int sidechainChannels; int expectedChannels; };
    const Case cases[] { { 1, 2, 1 }, { 2, 4, 2 }, { 2, 1, 1 }, { 2, 2, 2 } };

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect (c.mainChannels);
        effect->setBandPower (true, 0);
        effect->setBandFilterMode (FilterMode::peak, 0);
        effect->setBandDynamic (true, 0);

        juce::AudioBuffer<float> sidechain (c.sidechainChannels, blockSize);
        sidechain.clear();
        effect->setSidechainBuffer (&sidechain);

        Block block (c.mainChannels);
        block.fill (0.1f);
        block.process (*effect);

        const auto* handed = effect->getBank (0).getSidechainBuffer();
        ASSERT_NE (handed, nullptr);
        EXPECT_EQ (handed->getNumChannels(), c.expectedChannels) << c.mainChannels << " / " << c.sidechainChannels;
        EXPECT_EQ (handed->getReadPointer (0), sidechain.getReadPointer (0));
    }

    // A block four times the prepared size is processed in parts, each with its part of the sidechain.
    auto longRun = makeFlatEffect();
    auto shortRun = makeFlatEffect();

    for (auto* effect : { longRun.get(), shortRun.get() })
    {
        effect->setBandPower (true, 2);
        effect->setBandFilterMode (FilterMode::peak, 2);
        effect->setBandGain (-9.0f, 2);
        effect->setBandFrequency (2000.0f, 2);
        effect->setStereoWidth (40.0f);
        effect->setMonoFrequency (120.0f);
        settle (*effect);
    }

    juce::AudioBuffer<float> sidechain (2, 4 * blockSize);
    sidechain.clear();
    juce::Random random (8);
    Block big (2, 4 * blockSize);
    big.fillNoise (random, 0.5f);
    const auto bigInput = big.data;
    Block part (2);

    longRun->setSidechainBuffer (&sidechain);
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    {
        ZelvarTest::AllocationScope scope;
        big.process (*longRun);
        EXPECT_EQ (scope.getAllocationCount(), 0u);
    }

    EXPECT_EQ (longRun->getBank (2).getSidechainBuffer()->getReadPointer (0), sidechain.getReadPointer (0, 3 * blockSize));

    for (int p = 0; p < 4; ++p)
    {
        juce::AudioBuffer<float> view (sidechain.getArrayOfWritePointers(), 2, p * blockSize, blockSize);
        shortRun->setSidechainBuffer (&view);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (bigInput[ch].begin() + p * blockSize, blockSize, part.data[ch].begin());

        part.process (*shortRun);

        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (part.data[ch][(size_t) i], big.data[ch][(size_t) (p * blockSize + i)]) << "part " << p;
    }
}

TEST (EffectChain, ProcessingAllocatesNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    for (const auto position : { 0, 1, 2, 3 })
    {
        auto effect = makeFlatEffect();
        effect->setAnalyserPosition (position);
        effect->setInputLimiterEnabled (true);
        effect->setOutputLimiterEnabled (true);
        effect->setMonoFrequency (100.0f);
        effect->setStereoWidth (-30.0f);

        juce::AudioBuffer<float> sidechain (2, blockSize);
        juce::Random random (2);

        for (int band = 0; band < Effect::numBands; ++band)
        {
            effect->setBandPower (true, band);
            effect->setBandFilterMode (band, band);
            effect->setBandDynamic (band % 2 == 0, band);
        }

        Block block (2);
        block.fillNoise (random);
        block.process (*effect);

        ZelvarTest::AllocationScope scope;

        for (int n = 0; n < 20; ++n)
        {
            effect->setSidechainBuffer (&sidechain);
            effect->setBandGain ((float) (n % 7) - 3.0f, n % Effect::numBands);
            effect->setBandFrequency (200.0f + 50.0f * (float) n, (n + 1) % Effect::numBands);
            effect->setSmartQ (n % 2 == 0);
            effect->setEnabled (n < 10 || n > 14);
            block.fillNoise (random);
            block.process (*effect);
            effect->getInputAnalyserFifo().clear();
            effect->getOutputAnalyserFifo().clear();
        }

        EXPECT_EQ (scope.getAllocationCount(), 0u) << "position " << position;
    }
}
