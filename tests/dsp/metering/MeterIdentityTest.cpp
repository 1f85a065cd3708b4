#include "dsp/metering/LevelMeters.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// What the meters publish after every block, bit for bit, for signals that move their peaks
// anywhere inside a stretch, ties between equal peaks, silent and non-finite stretches, blocks
// that split stretches, and mono buses, compared with checksums recorded from the meters as they
// stand. A faster meter must publish the very same levels.

namespace
{
constexpr double rate = 48000.0;
constexpr int renderLength = 9000;

enum class Signal
{
    noiseSteps,      // noise whose level steps every 700 samples, both channels different
    equalPeaks,      // runs of a loud and a quiet level: a stretch's peak ties across several samples
    sparseClicks,    // silence with single clicks at positions that wander through the stretches
    silenceAndBad    // stretches of zeros, NaN, infinity, NaN before zeros, and quiet noise
};

struct MeterCase
{
    std::string name;
    Signal signal;
    int blockSize;
    int channels;
    std::uint64_t checksum;
};

std::vector<std::vector<float>> makeSignal (Signal signal)
{
    std::vector<std::vector<float>> data (2, std::vector<float> ((size_t) renderLength));
    juce::Random random (1234);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    for (int i = 0; i < renderLength; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& x = data[(size_t) c][(size_t) i];

            switch (signal)
            {
                case Signal::noiseSteps:
                    x = (random.nextFloat() * 2.0f - 1.0f) * (0.05f + 0.3f * (float) (((i / 700) + c) % 4));
                    break;
                case Signal::equalPeaks:
                    x = ((i / 3) % 2 == 0 ? 0.5f : -0.05f) * (c == 0 ? 1.0f : 0.25f) * ((i / 5) % 2 == 0 ? 1.0f : -1.0f);
                    break;
                case Signal::sparseClicks:
                    x = (i % 67 == 5 * c) ? 0.9f - 0.0001f * (float) i : 0.0f;
                    break;
                case Signal::silenceAndBad:
                {
                    const auto stretch = (i / 64) % 6;
                    const auto within = i % 64;
                    x = stretch == 0 ? 0.0f
                      : stretch == 1 ? (within == 7 + c ? nan : 0.0f)
                      : stretch == 2 ? (within < 10 ? nan : 0.0f)
                      : stretch == 3 ? (within == 30 ? -infinity : (within == 31 ? infinity : 0.001f))
                      : stretch == 4 ? (random.nextFloat() - 0.5f) * 1.0e-4f
                                     : (within % 9 == 0 ? nan : random.nextFloat() * 0.2f);
                    break;
                }
            }
        }
    }

    return data;
}

void addBits (std::uint64_t& hash, double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));

    for (int byte = 0; byte < 8; ++byte)
    {
        hash ^= (bits >> (8 * byte)) & 0xffu;
        hash *= 0x100000001b3ull;
    }
}

/** FNV-1a over every published level after every block. */
std::uint64_t renderChecksum (const MeterCase& meterCase, MeterSet::Lanes lanes = MeterSet::Lanes::widest)
{
    const auto data = makeSignal (meterCase.signal);
    MeterSet meters (lanes);
    meters.setSampleRate (rate);
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (int start = 0; start < renderLength; start += meterCase.blockSize)
    {
        const auto length = juce::jmin (meterCase.blockSize, renderLength - start);
        const float* channels[] = { data[0].data() + start, data[1].data() + start };
        meters.process (channels, meterCase.channels, length);

        addBits (hash, meters.getPeakHoldLevel());

        for (int c = 0; c < MeterSet::numChannels; ++c)
        {
            addBits (hash, meters.getPeakFollower (c).getLevel());
            addBits (hash, meters.getRmsFollower (c).getLevel());
        }
    }

    return hash;
}

std::vector<MeterCase> meterCases()
{
    return {
        { "NoiseStepsBlock1Stereo", Signal::noiseSteps, 1, 2, 0xc4ace60ec3d16f69ull },
        { "NoiseStepsBlock61Stereo", Signal::noiseSteps, 61, 2, 0x552922d41a9de7a5ull },
        { "NoiseStepsBlock512Stereo", Signal::noiseSteps, 512, 2, 0xf82d5741452a4dfdull },
        { "NoiseStepsBlock4096Mono", Signal::noiseSteps, 4096, 1, 0xa317bc622231faa8ull },
        { "EqualPeaksBlock64Stereo", Signal::equalPeaks, 64, 2, 0xb344c58f65a9ac57ull },
        { "EqualPeaksBlock100Stereo", Signal::equalPeaks, 100, 2, 0x31d33787914884dcull },
        { "SparseClicksBlock64Stereo", Signal::sparseClicks, 64, 2, 0x25e60c8845ac679eull },
        { "SparseClicksBlock511Mono", Signal::sparseClicks, 511, 1, 0xd2109e80928c27d5ull },
        { "SilenceAndBadBlock64Stereo", Signal::silenceAndBad, 64, 2, 0xe92d829664a4b01bull },
        { "SilenceAndBadBlock96Stereo", Signal::silenceAndBad, 96, 2, 0xf45b83a82868a15aull },
        { "SilenceAndBadBlock512Mono", Signal::silenceAndBad, 512, 1, 0xeb08d9617e6cc980ull },
    };
}

class MeterIdentity : public ::testing::TestWithParam<MeterCase>
{
};
} // namespace

TEST_P (MeterIdentity, PublishesTheRecordedLevels)
{
    const auto& meterCase = GetParam();
    const auto checksum = renderChecksum (meterCase);

    std::ostringstream row;
    row << "{ \"" << meterCase.name << "\", ..., 0x" << std::hex << std::setw (16) << std::setfill ('0') << checksum << "ull },";
    EXPECT_EQ (checksum, meterCase.checksum) << row.str();
}

TEST_P (MeterIdentity, FourLanesPerChannelPublishTheRecordedLevels)
{
    const auto& meterCase = GetParam();
    EXPECT_EQ (renderChecksum (meterCase, MeterSet::Lanes::fourLanes), meterCase.checksum);
}

INSTANTIATE_TEST_SUITE_P (Meters, MeterIdentity, ::testing::ValuesIn (meterCases()), ZelvarTest::CaseName {});
