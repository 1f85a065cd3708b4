#include "dsp/filters/SectionCascade.h"

#include "tests/dsp/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace FilterTestSupport;

namespace
{
const int everyType[] { BiquadFilter::highPass1, BiquadFilter::highPass2, BiquadFilter::peak, BiquadFilter::matchedPeak,
                        BiquadFilter::matchedLowPass1, BiquadFilter::matchedLowPass2, BiquadFilter::bandPassBw,
                        BiquadFilter::lowShelf, BiquadFilter::highShelf };

/** Two identical chains of sections: one for the cascade, one run section by section. */
struct Chains
{
    Chains (int count, double rate, int blockSize, unsigned seed, int identityEvery)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);

        for (int k = 0; k < count; ++k)
        {
            const auto type = everyType[(size_t) k % std::size (everyType)];
            const auto frequency = 30.0 * std::pow (600.0, unit (random));
            const auto q = 0.3 + 8.0 * unit (random);
            const auto identity = identityEvery > 0 && k % identityEvery == identityEvery - 1;
            const auto gain = identity ? 0.0 : -12.0 + 24.0 * unit (random);

            for (auto* chain : { &cascaded, &serial })
            {
                chain->push_back (std::make_unique<BiquadFilter>());
                auto& section = *chain->back();
                section.type = identity ? BiquadFilter::peak : type;
                section.frequency = frequency;
                section.q = q;
                section.gainDb = gain;
                section.prepare (makeSpec (rate, blockSize, 2));
            }
        }
    }

    void processBoth (std::vector<float>& left, std::vector<float>& right, std::vector<float>& serialLeft, std::vector<float>& serialRight,
                      SectionCascade::Lanes lanes = SectionCascade::Lanes::widest)
    {
        SectionCascade cascade (lanes);

        for (auto& section : cascaded)
        {
            ASSERT_TRUE (section->isSteady());
            ASSERT_TRUE (cascade.add (*section));
        }

        cascade.process (left.data(), right.data(), (int) left.size());
        EXPECT_TRUE (cascade.isEmpty());

        float* channels[] { serialLeft.data(), serialRight.data() };

        for (auto& section : serial)
            section->process (channels, 2, (int) serialLeft.size());
    }

    std::vector<std::unique_ptr<BiquadFilter>> cascaded, serial;
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

/** New settings for every section of both chains alike, as a host's automation would give. */
void redesign (Chains& chains, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (size_t k = 0; k < chains.cascaded.size(); ++k)
    {
        const auto frequency = 30.0 * std::pow (600.0, unit (random));
        const auto gain = -12.0 + 24.0 * unit (random);

        for (auto* chain : { &chains.cascaded, &chains.serial })
        {
            auto& section = *(*chain)[k];
            section.frequency = frequency;
            section.gainDb = section.isIdentity() ? 0.0 : gain;
            section.updateCoefficients();
        }
    }
}

/** Runs blocks of the given sizes through both chains and compares every output sample and
    every section's state bit for bit; redesignBetweenBlocks gives every section new settings
    before each block after the first. */
void expectBitIdentical (int count, double rate, const std::vector<int>& blockSizes, int identityEvery, unsigned seed, SectionCascade::Lanes lanes,
                         bool redesignBetweenBlocks = false)
{
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    Chains chains (count, rate, largest, seed, identityEvery);
    std::mt19937 random (seed + 1);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    int block = 0;

    for (const auto size : blockSizes)
    {
        if (redesignBetweenBlocks && block > 0)
            redesign (chains, random);

        std::vector<float> left ((size_t) size), right ((size_t) size);

        for (int i = 0; i < size; ++i)
        {
            left[(size_t) i] = noise (random);
            right[(size_t) i] = block % 3 == 2 ? 0.0f : noise (random);
        }

        auto serialLeft = left, serialRight = right;
        chains.processBoth (left, right, serialLeft, serialRight, lanes);

        for (int i = 0; i < size; ++i)
        {
            ASSERT_TRUE (sameBits (left[(size_t) i], serialLeft[(size_t) i])) << count << " sections, block " << block << " sample " << i;
            ASSERT_TRUE (sameBits (right[(size_t) i], serialRight[(size_t) i])) << count << " sections, block " << block << " sample " << i;
        }

        for (size_t k = 0; k < (size_t) count; ++k)
        {
            const auto& a = *chains.cascaded[k];
            const auto& b = *chains.serial[k];

            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 2; ++j)
                    ASSERT_TRUE (sameBits (a.xState[c][j], b.xState[c][j]) && sameBits (a.yState[c][j], b.yState[c][j]))
                        << count << " sections, section " << k << " block " << block;
        }

        ++block;
    }
}
} // namespace

TEST (SectionCascade, OutputAndStatesAreBitIdenticalToSectionBySection)
{
    // Every filter type, section counts on both sides of the group sizes and far beyond, identity
    // sections in between, several rates and block sizes down to a single sample, in two-lane
    // registers and (where the machine has them) four-lane ones.
    struct Case { int count; int identityEvery; };
    const Case cases[] { { 1, 0 }, { 2, 0 }, { 3, 2 }, { 4, 0 }, { 5, 3 }, { 7, 0 }, { 9, 4 }, { 13, 0 }, { 17, 5 }, { 60, 7 }, { 6, 1 } };
    const std::vector<int> blockSizes { 512, 1, 3, 64, 2, 511, 5, 256 };

    for (const auto lanes : { SectionCascade::Lanes::twoLanes, SectionCascade::Lanes::widest })
        for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const auto& c : cases)
                expectBitIdentical (c.count, rate, blockSizes, c.identityEvery, (unsigned) (c.count * 31 + (int) rate), lanes);
}

TEST (SectionCascade, EveryPipelineLengthIsBitIdenticalToSectionBySection)
{
    // The four-lane groups run each section some steps behind the one before, so a block's
    // first and last samples meet sections that work on padding. Block lengths: shorter than
    // the number of sections, around the length below which two-lane groups take over, odd
    // ones, shorter and longer than the pipeline, and longer than the stretch a group takes at
    // once; with and without new settings for every section between blocks.
    struct Case { int count; int identityEvery; bool redesign; };
    const Case cases[] { { 1, 0, false }, { 2, 0, true }, { 3, 0, false }, { 4, 0, true }, { 5, 0, false }, { 5, 2, true },
                         { 6, 0, false }, { 6, 0, true }, { 6, 3, false }, { 7, 0, true }, { 12, 0, false }, { 13, 4, true } };
    const std::vector<int> blockSizes { 1, 2, 3, 4, 5, 6, 7, 23, 24, 25, 27, 31, 33, 39, 40, 41, 47, 57, 63, 65, 97, 127, 511, 512, 513, 777, 1025, 6 };

    for (const auto lanes : { SectionCascade::Lanes::twoLanes, SectionCascade::Lanes::widest })
        for (const auto& c : cases)
            expectBitIdentical (c.count, 48000.0, blockSizes, c.identityEvery, (unsigned) (c.count * 17 + (c.redesign ? 5 : 0)), lanes, c.redesign);
}

TEST (SectionCascade, SectionsPreparedForShorterBlocksAreRunThroughTheirOwnTemplate)
{
    // Prepared for 64 samples, a 200-sample block reaches each section in parts; the cascade
    // must give the same as that.
    Chains chains (5, 48000.0, 64, 9u, 0);
    std::vector<float> left (200), right (200);

    for (int i = 0; i < 200; ++i)
    {
        left[(size_t) i] = std::sin (0.05f * (float) i);
        right[(size_t) i] = std::cos (0.03f * (float) i);
    }

    auto serialLeft = left, serialRight = right;
    chains.processBoth (left, right, serialLeft, serialRight);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (sameBits (left[i], serialLeft[i]) && sameBits (right[i], serialRight[i])) << i;
}

TEST (SectionCascade, NonFiniteInputRecoversAsSectionBySection)
{
    Chains chains (6, 48000.0, 128, 3u, 0);
    std::vector<float> left (128, 0.1f), right (128, -0.1f);
    left[40] = std::numeric_limits<float>::quiet_NaN();
    right[90] = std::numeric_limits<float>::infinity();
    auto serialLeft = left, serialRight = right;
    chains.processBoth (left, right, serialLeft, serialRight);

    // The next block is clean again in both, and equal.
    std::fill (left.begin(), left.end(), 0.2f);
    std::fill (right.begin(), right.end(), 0.2f);
    serialLeft = left;
    serialRight = right;
    chains.processBoth (left, right, serialLeft, serialRight);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
        ASSERT_TRUE (sameBits (left[i], serialLeft[i]) && sameBits (right[i], serialRight[i])) << i;
    }
}

TEST (SectionCascade, AFullListRefusesMoreAndProcessingEmptiesIt)
{
    std::vector<BiquadFilter> sections ((size_t) SectionCascade::maxSections + 1);
    SectionCascade cascade;

    for (int k = 0; k < SectionCascade::maxSections; ++k)
        ASSERT_TRUE (cascade.add (sections[(size_t) k]));

    EXPECT_FALSE (cascade.add (sections.back()));
    EXPECT_EQ (cascade.size(), SectionCascade::maxSections);

    float left[4] {}, right[4] {};
    cascade.process (left, right, 4);
    EXPECT_TRUE (cascade.isEmpty());
}
