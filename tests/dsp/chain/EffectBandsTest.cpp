#include "dsp/band/BandConfiguration.h"
#include "dsp/chain/Effect.h"

#include "tests/dsp/chain/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The chain's bands: configuration at the next block, settled bands run in series, bands at rest.

using namespace EffectTestSupport;

TEST (EffectChain, BandChangesAreConfiguredOnceAtTheNextBlockWithTheSameResult)
{
    auto effect = makeFlatEffect();
    settle (*effect);

    struct Case { int band; int mode; float frequency; float gain; float q; };
    const Case cases[] { { 0, FilterMode::peak, 800.0f, 5.0f, 40.0f },
                         { 3, FilterMode::harmonicPeakPlusMinus, 500.0f, -6.0f, 60.0f },
                         { 5, FilterMode::highShelf, 4000.0f, 3.0f, 50.0f } };

    for (const auto& c : cases)
    {
        effect->setBandPower (true, c.band);
        effect->setBandFilterMode (c.mode, c.band);
        effect->setBandFrequency (c.frequency, c.band);
        effect->setBandGain (c.gain, c.band);
        effect->setBandQ (c.q, c.band);
        effect->setBandWindowWidth (3.0f, c.band);

        for (int pitchClass = 0; pitchClass < 12; pitchClass += 2)
            effect->setBandNote (pitchClass, true, c.band);

        EXPECT_TRUE (effect->isBandConfigurationPending (c.band));
        EXPECT_NE (effect->getBank (c.band).getFilterMode(), c.mode);
    }

    Block block (2);
    block.fill (0.0f);
    block.process (*effect);

    for (const auto& c : cases)
    {
        EXPECT_FALSE (effect->isBandConfigurationPending (c.band));

        // The same values given straight to configureBand on a bank of its own.
        FilterBank reference;
        reference.prepare ({ rate, (juce::uint32) blockSize, 2 });

        for (int note = 0; note < FilterBank::numGridNotes; ++note)
        {
            reference.setNoteGain (note, -3.0f);
            reference.setNoteQ (note, 6.5f);
        }

        const auto values = effect->getBandValues (c.band);
        EXPECT_TRUE (values.inKey[0] && ! values.inKey[1] && values.inKey[10]);
        juce::Array<float> grid;

        for (int n = 0; n < FilterBank::numGridNotes; ++n)
            grid.add (440.0f * std::pow (2.0f, (float) (n - 69) / 12.0f));

        BandSettings settings;
        settings.frequency = c.frequency;
        settings.gain = c.gain;
        settings.inKey = values.inKey;
        settings.windowWidth = 3.0f;
        settings.q = c.q;
        settings.filterMode = c.mode;
        configureBand (settings, grid, reference);

        const auto& bank = effect->getBank (c.band);
        EXPECT_EQ (bank.getFilterMode(), c.mode);

        for (const auto hz : { 60.0f, 250.0f, 500.0f, 800.0f, 1200.0f, 4000.0f, 9000.0f })
            EXPECT_FLOAT_EQ (bank.getMagnitudeForFrequency (hz), reference.getMagnitudeForFrequency (hz)) << c.band << " at " << hz;
    }

    effect->setSmartQ (false);

    for (int band = 0; band < Effect::numBands; ++band)
        EXPECT_TRUE (effect->isBandConfigurationPending (band)) << band;

    block.process (*effect);

    for (int band = 0; band < Effect::numBands; ++band)
        EXPECT_FALSE (effect->isBandConfigurationPending (band)) << band;
}

TEST (EffectChain, SettledBandsGiveTheSameBitsInStereoAsEachChannelAlone)
{
    // A stereo chain runs settled bands as one wavefront over both channels; a mono chain runs
    // every section on its own. Fed the same channel, both give the same bits, at several rates
    // and block sizes, through the fades at the start and once settled. Every mode whose stereo
    // processing is per channel takes part (the shelves work on mid and side instead). The chains
    // take their settings before they are prepared, as the processor's does.
    struct Band { int mode; float frequency; float gain; float q; int order; };
    const Band bands[] { { FilterMode::peak, 100.0f, 6.0f, 30.0f, 1 },
                         { FilterMode::lowCut, 35.0f, 0.0f, 50.0f, 4 },
                         { FilterMode::harmonicPeak, 1000.0f, 4.0f, 50.0f, 1 },
                         { FilterMode::highCut, 15000.0f, 0.0f, 60.0f, 7 },
                         { FilterMode::peak, 6000.0f, -5.0f, 40.0f, 1 },
                         { FilterMode::harmonicPeakPlusMinus, 3000.0f, -6.0f, 70.0f, 1 } };

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto size : { 512, 64, 100 })
        {
            std::unique_ptr<Effect> chains[3];

            for (int k = 0; k < 3; ++k)
            {
                chains[k] = std::make_unique<Effect>();
                auto& effect = *chains[k];
                effect.setInputGain (0.0f);
                effect.setOutputGain (0.0f);
                effect.setInputLimiterEnabled (false);
                effect.setOutputLimiterEnabled (false);
                effect.setMonoFrequency (19.0f);
                effect.setStereoWidth (0.0f);

                for (int b = 0; b < Effect::numBands; ++b)
                {
                    effect.setBandPower (true, b);
                    effect.setBandFilterMode (bands[b].mode, b);
                    effect.setBandFrequency (bands[b].frequency, b);
                    effect.setBandGain (bands[b].gain, b);
                    effect.setBandQ (bands[b].q, b);
                    effect.setBandFilterOrder (bands[b].order, b);
                    effect.setBandWindowWidth (2.0f, b);

                    for (int pitchClass = 0; pitchClass < 12; pitchClass += 2)
                        effect.setBandNote (pitchClass, true, b);
                }

                effect.applyPendingBandConfiguration();
                effect.prepare ({ sampleRate, (juce::uint32) size, (juce::uint32) (k == 0 ? 2 : 1) });
            }

            juce::Random random (11);
            Block stereo (2, size);
            Block left (1, size), right (1, size);

            for (int block = 0; block < (int) (0.3 * sampleRate) / size; ++block)
            {
                stereo.fillNoise (random, 0.5f);
                left.data[0] = stereo.data[0];
                right.data[0] = stereo.data[1];

                stereo.process (*chains[0]);
                left.process (*chains[1]);
                right.process (*chains[2]);

                ASSERT_EQ (0, std::memcmp (stereo.data[0].data(), left.data[0].data(), sizeof (float) * (size_t) size))
                    << sampleRate << " Hz, " << size << "-sample blocks, block " << block;
                ASSERT_EQ (0, std::memcmp (stereo.data[1].data(), right.data[0].data(), sizeof (float) * (size_t) size))
                    << sampleRate << " Hz, " << size << "-sample blocks, block " << block;
            }
        }
    }
}

TEST (EffectChain, BandsAtRestPassTheirInputBitForBitAndTakeAChangeAtTheNextBlock)
{
    // Flat bands leave the chain's input exactly as it is (shelves too: no mid/side round trip).
    // When the last band's gain then leaves 0 dB, the next block sounds exactly as a bank of its
    // own that ran every block through its filters: the resting sections kept the signal's history.
    struct Band { int mode; float frequency; };
    struct Case { const char* name; std::vector<Band> bands; };
    const Case cases[] {
        { "peak", { { FilterMode::peak, 1000.0f } } },
        { "harmonic peak", { { FilterMode::harmonicPeak, 500.0f } } },
        { "low shelf", { { FilterMode::lowShelf, 200.0f } } },
        { "magic high shelf", { { FilterMode::magicHighShelf, 5000.0f } } },
        { "the default bands", { { FilterMode::magicLowShelf, 54.0f }, { FilterMode::harmonicPeak, 145.0f },
                                 { FilterMode::harmonicPeak, 393.0f }, { FilterMode::harmonicPeak, 1063.0f },
                                 { FilterMode::harmonicPeak, 2873.0f }, { FilterMode::magicHighShelf, 7766.0f } } },
    };

    juce::Array<float> grid;

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        grid.add (440.0f * std::pow (2.0f, (float) (n - 69) / 12.0f));

    for (const auto& c : cases)
    {
        auto effect = makeFlatEffect();
        const auto changed = (int) c.bands.size() - 1;

        for (int b = 0; b <= changed; ++b)
        {
            effect->setBandPower (true, b);
            effect->setBandFilterMode (c.bands[(size_t) b].mode, b);
            effect->setBandFrequency (c.bands[(size_t) b].frequency, b);
            effect->setBandGain (0.0f, b);

            for (int pitchClass = 0; pitchClass < 12; pitchClass += 2)
                effect->setBandNote (pitchClass, true, b);
        }

        settle (*effect);

        // The bands before the changed one pass their input exactly, so it hears the chain's input.
        FilterBank reference;

        for (int note = 0; note < FilterBank::numGridNotes; ++note)
        {
            reference.setNoteGain (note, -3.0f);
            reference.setNoteQ (note, 6.5f);
        }

        auto configureReference = [&] (float gain)
        {
            BandSettings settings = effect->getBandValues (changed);
            settings.gain = gain;
            configureBand (settings, grid, reference);
        };

        configureReference (0.0f);
        reference.prepare ({ rate, (juce::uint32) blockSize, 2 });

        Block block (2), expected (2);
        expected.fill (0.0f);

        for (int i = 0; i < 12; ++i)
            reference.process (expected.pointers.data(), 2, blockSize);

        juce::Random random (7);

        for (int n = 0; n < 12; ++n)
        {
            if (n == 6)
            {
                effect->setBandGain (9.0f, changed);
                configureReference (9.0f);
            }

            block.fillNoise (random, 0.5f);
            const auto input = block.data;

            for (size_t channel = 0; channel < 2; ++channel)
                std::copy (input[channel].begin(), input[channel].end(), expected.data[channel].begin());

            reference.process (expected.pointers.data(), 2, blockSize);
            block.process (*effect);

            const auto& wanted = n < 6 ? input : expected.data;

            for (size_t channel = 0; channel < 2; ++channel)
                ASSERT_EQ (0, std::memcmp (block.data[channel].data(), wanted[channel].data(), sizeof (float) * (size_t) blockSize))
                    << c.name << ", block " << n << ", channel " << channel;
        }
    }
}
