#include "dsp/chain/Effect.h"

#include "tests/dsp/chain/OutputChecksums.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The chain's output, bit for bit, for every filter mode and order, the stereo, mid and side
// modes, static and dynamic bands, several block sizes and mono and stereo buses, compared with
// checksums of the exact output bits recorded from the chain before its filter paths were
// rewritten for speed. A faster path must give the very same samples.

namespace
{
constexpr double rate = 48000.0;
constexpr int renderLength = 6000;

/** Where the settings change once during the render, so ramps, fades and redesigns run too. */
constexpr int changeAt = 3000;

enum class Extra
{
    none,
    sixBells,
    sixDynamicHarmonicBands,
    stereoSidechain,
    monoSidechain,
    longerThanPrepared,
    chainExtras
};

struct IdentityCase
{
    std::string name;
    int mode = FilterMode::peak;
    int order = 2;
    int stereoMode = StereoMode::stereo;
    bool dynamic = false;
    int blockSize = 512;
    int channels = 2;
    Extra extra = Extra::none;
};

/** FNV-1a over the bits of every sample, channel by channel. */
std::uint64_t checksumOf (const std::vector<std::vector<float>>& channels)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (const auto& channel : channels)
    {
        for (const auto sample : channel)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &sample, sizeof (bits));

            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    }

    return hash;
}

/** Noise and two sines whose levels step up and down across the dynamic bands' threshold. */
std::vector<std::vector<float>> makeInput (int numChannels, int seed)
{
    std::vector<std::vector<float>> data ((size_t) numChannels, std::vector<float> ((size_t) renderLength));
    juce::Random random (seed);
    constexpr double pi = 3.14159265358979323846;

    for (int i = 0; i < renderLength; ++i)
    {
        const auto loud = (i / 700) % 2 == 0;
        const auto level = loud ? 0.5 : 0.02;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto noise = (random.nextDouble() * 2.0 - 1.0) * 0.3 * level;
            const auto tone = level * (std::sin (2.0 * pi * 440.0 * i / rate + c) + 0.5 * std::sin (2.0 * pi * 1318.5 * i / rate));
            data[(size_t) c][(size_t) i] = (float) (noise + tone);
        }
    }

    return data;
}

void setBand (Effect& effect, int band, int mode, float frequency, float gain, int order, int stereoMode, bool dynamic)
{
    effect.setBandPower (true, band);
    effect.setBandFilterMode (mode, band);
    effect.setBandFrequency (frequency, band);
    effect.setBandGain (gain, band);
    effect.setBandQ (50.0f, band);
    effect.setBandFilterOrder (order, band);
    effect.setBandWindowWidth (FilterMode::isHarmonic (mode) ? 3.0f : 1.0f, band);
    effect.setBandStereoMode (stereoMode, band);
    effect.setBandDynamic (dynamic, band);
    effect.setBandThreshold (-30.0f, band);
    effect.setBandRatio (4.0f, band);
    effect.setBandAttack (5.0f, band);
    effect.setBandRelease (50.0f, band);

    // C major.
    for (const auto pitchClass : { 0, 2, 4, 5, 7, 9, 11 })
        effect.setBandNote (pitchClass, true, band);
}

struct Render
{
    std::vector<std::vector<float>> output;
};

Render render (const IdentityCase& c)
{
    Effect effect;
    const auto prepared = c.extra == Extra::longerThanPrepared ? 512 : c.blockSize;

    effect.setInputGain (0.0f);
    effect.setOutputGain (0.0f);
    effect.setInputLimiterEnabled (c.extra == Extra::chainExtras);
    effect.setOutputLimiterEnabled (c.extra == Extra::chainExtras);
    effect.setMonoFrequency (c.extra == Extra::chainExtras ? 150.0f : 19.0f);
    effect.setStereoWidth (c.extra == Extra::chainExtras ? 40.0f : 0.0f);
    effect.setEnabled (true);

    for (int band = 0; band < Effect::numBands; ++band)
        effect.setBandPower (false, band);

    const auto dynamicBands = c.extra == Extra::sixDynamicHarmonicBands;

    if (c.extra == Extra::sixBells || dynamicBands)
    {
        for (int band = 0; band < Effect::numBands; ++band)
            setBand (effect, band, dynamicBands ? FilterMode::harmonicPeakPlusMinus : FilterMode::peak,
                     200.0f * std::pow (2.0f, (float) band), band % 2 == 0 ? 6.0f : -6.0f, 2, StereoMode::stereo, dynamicBands);

        if (dynamicBands)
            for (int band = 0; band < Effect::numBands; ++band)
                effect.setBandWindowWidth (5.0f, band);
    }
    else
    {
        setBand (effect, 1, c.mode, 440.0f, FilterMode::isHarmonic (c.mode) ? 8.0f : 6.0f, c.order, c.stereoMode, c.dynamic);
        setBand (effect, 4, FilterMode::peak, 2000.0f, 4.0f, 2, StereoMode::stereo, false);
    }

    effect.applyPendingBandConfiguration();
    effect.prepare ({ rate, (juce::uint32) prepared, (juce::uint32) c.channels });

    auto data = makeInput (c.channels, 7);
    const auto sidechainChannels = c.extra == Extra::stereoSidechain ? 2 : (c.extra == Extra::monoSidechain ? 1 : 0);
    auto sidechainData = makeInput (juce::jmax (1, sidechainChannels), 11);
    auto changed = false;

    for (int start = 0; start < renderLength; start += c.blockSize)
    {
        const auto length = juce::jmin (c.blockSize, renderLength - start);

        if (! changed && start >= changeAt)
        {
            changed = true;
            effect.setBandGain (-3.0f, 1);
            effect.setBandFrequency (620.0f, 1);
            effect.setBandNote (1, true, 1);
            effect.setBandNote (4, false, 1);
            effect.setBandMix (80.0f, 4);
            effect.setBandRelease (20.0f, 1);
        }

        std::vector<float*> pointers;

        for (auto& channel : data)
            pointers.push_back (channel.data() + start);

        std::vector<float*> sidechainPointers;

        for (int ch = 0; ch < sidechainChannels; ++ch)
            sidechainPointers.push_back (sidechainData[(size_t) ch].data() + start);

        std::optional<juce::AudioBuffer<float>> sidechain;

        if (sidechainChannels > 0)
            sidechain.emplace (sidechainPointers.data(), sidechainChannels, length);

        effect.setSidechainBuffer (sidechain ? &*sidechain : nullptr);
        effect.process (pointers.data(), c.channels, length);
    }

    return { std::move (data) };
}

std::vector<IdentityCase> identityCases()
{
    std::vector<IdentityCase> cases;
    const char* modeNames[] { "LowCut", "HighCut", "LowShelf", "MagicLowShelf", "HighShelf", "MagicHighShelf",
                              "Peak", "HarmonicPeak", "HarmonicPeakPlusMinus" };
    const char* stereoNames[] { "Stereo", "Mid", "Side" };

    for (const auto blockSize : { 1, 64, 511, 512, 4096 })
    {
        const auto block = "_Block" + std::to_string (blockSize);

        for (int mode = 0; mode < FilterMode::numModes; ++mode)
        {
            const auto isCut = mode == FilterMode::lowCut || mode == FilterMode::highCut;
            const std::vector<int> orders = isCut ? std::vector<int> { 1, 2, 3, 4, 7, 12 } : std::vector<int> { 2 };

            for (const auto order : orders)
            {
                for (const auto dynamic : { false, true })
                {
                    // Cuts have no dynamic branch.
                    if (dynamic && isCut)
                        continue;

                    auto base = std::string (modeNames[mode]) + (isCut ? "_Order" + std::to_string (order) : std::string())
                                + (dynamic ? "_Dynamic" : "_Static");

                    for (int stereoMode = 0; stereoMode < 3; ++stereoMode)
                        cases.push_back ({ base + "_" + stereoNames[stereoMode] + block, mode, order, stereoMode, dynamic, blockSize, 2 });

                    cases.push_back ({ base + "_Mono" + block, mode, order, StereoMode::stereo, dynamic, blockSize, 1 });
                }
            }
        }

        cases.push_back ({ "SixBells" + block, FilterMode::peak, 2, 0, false, blockSize, 2, Extra::sixBells });
        cases.push_back ({ "SixDynamicHarmonicBands" + block, FilterMode::harmonicPeakPlusMinus, 2, 0, true, blockSize, 2, Extra::sixDynamicHarmonicBands });
        cases.push_back ({ "DynamicStereoSidechain" + block, FilterMode::harmonicPeakPlusMinus, 2, 0, true, blockSize, 2, Extra::stereoSidechain });
        cases.push_back ({ "DynamicMonoSidechain" + block, FilterMode::harmonicPeak, 2, 0, true, blockSize, 2, Extra::monoSidechain });
        cases.push_back ({ "DynamicPeakMonoBusSidechain" + block, FilterMode::peak, 2, 0, true, blockSize, 1, Extra::stereoSidechain });
        cases.push_back ({ "ChainExtras" + block, FilterMode::harmonicPeakPlusMinus, 2, 0, true, blockSize, 2, Extra::chainExtras });
    }

    for (const auto mode : { FilterMode::harmonicPeakPlusMinus, FilterMode::peak, FilterMode::magicHighShelf })
        cases.push_back ({ std::string ("LongerThanPrepared_Mode") + std::to_string (mode), mode, 2, 0, true, 4096, 2, Extra::longerThanPrepared });

    return cases;
}

class OutputIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

TEST_P (OutputIdentity, OutputBitsMatchTheRecordedChecksum)
{
    const auto& c = GetParam();
    const auto& recorded = OutputChecksums::recorded();
    const auto found = recorded.find (c.name);
    ASSERT_NE (found, recorded.end()) << "no checksum recorded for " << c.name;

    const auto result = render (c);

    for (const auto& channel : result.output)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    // On a change that is meant, the failures give the new rows of OutputChecksums.cpp.
    const auto sum = checksumOf (result.output);
    EXPECT_EQ (sum, found->second) << c.name << "; its row would read: { \"" << c.name << "\", 0x"
                                   << std::hex << std::setw (16) << std::setfill ('0') << sum << "ull },";
}

INSTANTIATE_TEST_SUITE_P (Chain, OutputIdentity, ::testing::ValuesIn (identityCases()), ZelvarTest::CaseName());

// The cases render differently from the input and from one another (at one block size), so the
// table does not compare one flat signal many times over.
TEST (OutputIdentityTable, CasesRenderDistinctOutputs)
{
    std::map<std::uint64_t, std::string> seen;
    const auto input = checksumOf (makeInput (2, 7));

    for (const auto& c : identityCases())
    {
        if (c.blockSize != 512 || c.channels != 2 || c.extra != Extra::none)
            continue;

        const auto sum = checksumOf (render (c).output);
        EXPECT_NE (sum, input) << c.name << " leaves the input as it is";

        const auto [where, inserted] = seen.emplace (sum, c.name);
        EXPECT_TRUE (inserted) << c.name << " renders as " << where->second;
    }
}

} // namespace
