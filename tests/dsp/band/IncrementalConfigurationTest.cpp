/*
 * Checks that BandConfiguration, which hands a FilterBank only the settings that changed, leaves
 * it bit for bit the same as a second bank that configureBand sets up afresh for the same values.
 * Each sequence case maps a block index to a Step of settings plus the dynamic and solo switches.
 * For each of 48 blocks both banks get the step and process the same stereo block in equal pieces,
 * and their outputs are compared with memcmp. Afterwards every note, and with dynamics and solo
 * switched on the detector, dynamic peak and solo edge sections, are compared coefficient by
 * coefficient. A last test counts designs to show that those sections are designed only once they
 * are heard.
 */
#include "dsp/band/BandConfiguration.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A band kept at its settings change by change hands its bank only what changed; the bank must
// end every change exactly as one set up afresh for the same values, and so give the same bits.

namespace
{
// 48 blocks of 64 samples make one and a half sweep periods of 32 blocks.
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int numBlocks = 48;

const juce::Array<float>& noteGrid()
{
    static const auto grid = EqualiserNoteGrid::makeBaseFrequencies();
    return grid;
}

// Twelve in-key flags, seven of them set.
const std::array<bool, 12> aMinor { true, false, true, false, true, true, false, true, false, true, false, true };

/** What a step of a case sets: the band's values and the switches the chain gives a bank itself. */
struct Step
{
    BandSettings settings;
    bool dynamic = false;
    bool solo = false;
};

// A named case; step gives what the band is set to before the given block.
struct SequenceCase
{
    std::string name;
    std::function<Step (int block)> step;
};

void PrintTo (const SequenceCase& sequence, std::ostream* stream)
{
    *stream << sequence.name;
}

BandSettings harmonicBand (float frequency)
{
    BandSettings settings;
    settings.frequency = frequency;
    settings.gain = 6.0f;
    settings.inKey = aMinor;
    settings.q = 50.0f;
    settings.filterMode = FilterMode::harmonicPeak;
    return settings;
}

BandSettings singleFilterBand (int mode, float frequency)
{
    BandSettings settings;
    settings.filterMode = mode;
    settings.frequency = frequency;
    settings.gain = 6.0f;
    settings.q = 40.0f;
    settings.order = 4;
    return settings;
}

/** Up to an octave either way and back over 32 blocks, so notes keep entering and leaving. */
float swept (float centre, int block)
{
    // Block 8 gives twice the centre, block 24 half of it, and blocks 0 and 16 the centre itself.
    return centre * std::pow (2.0f, std::sin (6.2831853f * (float) block / 32.0f));
}

std::vector<SequenceCase> sequenceCases()
{
    // Each case changes one group of settings from block to block, so every incremental path gets
    // a change relative to the block before.
    return {
        { "HarmonicWindowSwept", [] (int k) { return Step { harmonicBand (swept (400.0f, k)) }; } },
        { "HarmonicPlusMinusSweptWithDynamics", [] (int k)
          {
              auto settings = harmonicBand (swept (900.0f, k));
              settings.filterMode = FilterMode::harmonicPeakPlusMinus;
              settings.windowWidth = 2.0f;
              return Step { settings, true };
          } },
        { "DynamicsSwitchedOnAndOffWhileSwept", [] (int k) { return Step { harmonicBand (swept (300.0f, k)), (k / 7) % 2 == 1 }; } },
        { "GainCrossingZeroFlipsTheSelection", [] (int k)
          {
              auto settings = harmonicBand (500.0f);
              // Gain steps 6, 5.5 and so on, through 0 at block 12, down to -17.5 at block 47;
              // autoFlip is off from block 30 on.
              settings.gain = 6.0f - 0.5f * (float) k;
              settings.autoFlip = k < 30;
              return Step { settings };
          } },
        { "ScaleWidthWindowQCentsQAndSmartQ", [] (int k)
          {
              auto settings = harmonicBand (700.0f);
              // One key flag per block: set during the first twelve blocks of every 24 and cleared
              // during the next twelve.
              settings.inKey[(size_t) (k % 12)] = (k / 12) % 2 == 0;
              settings.windowWidth = 1.0f + 0.25f * (float) ((k / 3) % 5);
              settings.windowQ = (k / 5) % 2 == 0 ? 1.0f : 2.5f;
              settings.centerOffset = (float) ((k / 4) % 3) * 15.0f - 15.0f;
              settings.q = 30.0f + (float) ((k / 6) % 4) * 20.0f;
              settings.smartQ = (k / 9) % 2 == 0;
              settings.inOutScale = (k / 16) % 2 == 0;
              return Step { settings };
          } },
        { "PeakSweptSoloedForAWhile", [] (int k)
          {
              // Solo is on for blocks 10 to 29.
              return Step { singleFilterBand (FilterMode::peak, swept (1000.0f, k)), false, k >= 10 && k < 30 };
          } },
        { "DynamicPeakSweptInFrequencyAndQ", [] (int k)
          {
              auto settings = singleFilterBand (FilterMode::peak, swept (2000.0f, k));
              settings.q = 20.0f + (float) (k % 5) * 10.0f;
              return Step { settings, true };
          } },
        { "MagicShelvesSweptWithDynamics", [] (int k)
          {
              // The shelf type changes at block 24, and the gain sign flips every four blocks.
              auto settings = singleFilterBand (k < 24 ? FilterMode::magicHighShelf : FilterMode::magicLowShelf, swept (3000.0f, k));
              settings.gain = k % 8 < 4 ? 5.0f : -5.0f;
              return Step { settings, true };
          } },
        { "CutsWithTheirOrderAndQChanging", [] (int k)
          {
              auto settings = singleFilterBand (k < 24 ? FilterMode::lowCut : FilterMode::highCut, swept (k < 24 ? 200.0f : 6000.0f, k));
              // Order cycles from 1 to 8, changing every three blocks; solo is on in the last four
              // of every sixteen blocks.
              settings.order = 1 + (k / 3) % 8;
              settings.q = 30.0f + (float) (k % 3) * 20.0f;
              return Step { settings, false, k % 16 >= 12 };
          } },
        { "ModesChangingWhileSwept", [] (int k)
          {
              const int modes[] { FilterMode::harmonicPeak, FilterMode::peak, FilterMode::harmonicPeakPlusMinus, FilterMode::lowShelf };
              auto settings = harmonicBand (swept (600.0f, k));
              // The mode changes every six blocks through four modes; dynamics are on in every
              // other stretch of twelve blocks.
              settings.filterMode = modes[(k / 6) % 4];
              return Step { settings, (k / 12) % 2 == 1 };
          } },
        { "PowerOffAndOnWhileSwept", [] (int k)
          {
              auto settings = harmonicBand (swept (800.0f, k));
              // Power is on for eight blocks and off for eight, in turn.
              settings.power = (k / 8) % 2 == 0;
              return Step { settings };
          } },
    };
}

/** Stereo noise with a sine across the dynamic threshold, different in every block. */
void fillBlock (std::vector<float>& left, std::vector<float>& right, juce::Random& random, int block)
{
    // Level 0.5 (about -6 dB) for five blocks and 0.02 (about -34 dB) for five, on either side of
    // the -30 dB threshold both banks get; the sine's phase runs on across blocks because its
    // index counts all earlier samples.
    const auto level = block % 10 < 5 ? 0.5f : 0.02f;

    for (int i = 0; i < blockSize; ++i)
    {
        const auto sine = level * std::sin (0.059f * (float) (block * blockSize + i));
        left[(size_t) i] = sine + 0.1f * (random.nextFloat() - 0.5f);
        right[(size_t) i] = 0.7f * sine + 0.1f * (random.nextFloat() - 0.5f);
    }
}

void expectSameCoefficients (const BiquadFilter& a, const BiquadFilter& b, const std::string& what)
{
    // All five coefficients are compared exactly, not within a tolerance, since both banks must
    // compute the same bits.
    const auto x = a.getCoefficients(), y = b.getCoefficients();
    EXPECT_TRUE (x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2) << what;
}

class IncrementalConfiguration : public ::testing::TestWithParam<SequenceCase>
{
};
} // namespace

namespace
{
/** Runs a case's blocks through both banks, each block in pieces of the given length (the
    shortest pieces take the path that keeps its chain of notes from block to block). */
void expectTheBitsOfABankSetUpAfresh (const SequenceCase& sequence, int pieceLength)
{
    // Both banks are prepared identically for 64-sample stereo blocks before any settings arrive.
    FilterBank changed, afresh;
    BandConfiguration configuration;

    for (auto* bank : { &changed, &afresh })
        bank->prepare ({ rate, (juce::uint32) blockSize, 2 });

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    std::vector<float> otherLeft ((size_t) blockSize), otherRight ((size_t) blockSize);
    juce::Random random (11);

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto step = sequence.step (block);

        // The changed bank only ever sees configuration.apply and the fresh one only
        // configureBand; the switches that follow are the same for both.
        configuration.apply (step.settings, noteGrid(), changed);
        configureBand (step.settings, noteGrid(), afresh);

        for (auto* bank : { &changed, &afresh })
        {
            bank->setDynamic (step.dynamic);
            bank->setThreshold (-30.0f);
            bank->setSolo (step.solo);
        }

        fillBlock (left, right, random, block);
        // Both banks get the same input, processed in place.
        otherLeft = left;
        otherRight = right;

        float* channels[] { left.data(), right.data() };
        float* otherChannels[] { otherLeft.data(), otherRight.data() };
        // With a piece length of 3, a block is 21 pieces of 3 and one of 1.
        for (int start = 0; start < blockSize; start += pieceLength)
        {
            const auto length = juce::jmin (pieceLength, blockSize - start);
            float* pieces[] { channels[0] + start, channels[1] + start };
            float* otherPieces[] { otherChannels[0] + start, otherChannels[1] + start };
            changed.process (pieces, 2, length);
            afresh.process (otherPieces, 2, length);
        }

        // ASSERT stops the case at the first block that differs, so later blocks add nothing to
        // the report.
        ASSERT_EQ (0, std::memcmp (left.data(), otherLeft.data(), sizeof (float) * (size_t) blockSize)) << "block " << block;
        ASSERT_EQ (0, std::memcmp (right.data(), otherRight.data(), sizeof (float) * (size_t) blockSize)) << "block " << block;
    }

    // What the last change left, also where the output does not show it yet: every note, and
    // the sections that only dynamics or soloing run, once they run.
    for (int n = 0; n < FilterBank::numGridNotes; ++n)
    {
        ASSERT_EQ (changed.isNoteEnabled (n), afresh.isNoteEnabled (n)) << n;
        EXPECT_EQ (changed.getNotePeak (n).getWetLevelDecibels(), afresh.getNotePeak (n).getWetLevelDecibels()) << n;
        expectSameCoefficients (changed.getNotePeak (n), afresh.getNotePeak (n), "note " + std::to_string (n));
    }

    // Switching dynamics and solo on makes the sections that are designed only when heard take the
    // latest settings before they are compared.
    for (auto* bank : { &changed, &afresh })
    {
        bank->setDynamic (true);
        bank->setSolo (true);
    }

    expectSameCoefficients (changed.getDetectorSection(), afresh.getDetectorSection(), "detector");
    expectSameCoefficients (changed.getDynamicPeakSection(), afresh.getDynamicPeakSection(), "dynamic peak");

    for (int edge : { 0, 1 })
        for (size_t s = 0; s < HighOrderFilter::maxStages; ++s)
            expectSameCoefficients (changed.getSoloEdgeFilter (edge).stages[s], afresh.getSoloEdgeFilter (edge).stages[s],
                                    "solo edge " + std::to_string (edge) + " stage " + std::to_string (s));
}

} // namespace

TEST_P (IncrementalConfiguration, GivesTheBitsOfABankSetUpAfreshForEveryChange)
{
    expectTheBitsOfABankSetUpAfresh (GetParam(), blockSize);
}

TEST_P (IncrementalConfiguration, GivesTheBitsOfABankSetUpAfreshAlsoInBlocksOfAFewSamples)
{
    expectTheBitsOfABankSetUpAfresh (GetParam(), 3);
}

INSTANTIATE_TEST_SUITE_P (Sequences, IncrementalConfiguration, ::testing::ValuesIn (sequenceCases()), ZelvarTest::CaseName());

TEST (IncrementalConfiguration, SectionsNobodyHearsAreDesignedOnlyOnceTheyAreHeard)
{
    // A bell swept in frequency: only the bell itself is redesigned for every change. Its solo
    // edges wait until the band is soloed, its detector and dynamic peak until dynamics run,
    // and then they take the latest values.
    FilterBank bank, reference;
    BandConfiguration configuration;

    for (auto* b : { &bank, &reference })
        b->prepare ({ rate, (juce::uint32) blockSize, 2 });

    // Total design count over every stage of both solo edges.
    auto soloDesigns = [&bank]
    {
        int designs = 0;

        for (int edge : { 0, 1 })
            for (const auto& stage : bank.getSoloEdgeFilter (edge).stages)
                designs += stage.getDesignCount();

        return designs;
    };

    auto settings = singleFilterBand (FilterMode::peak, 1000.0f);
    configuration.apply (settings, noteGrid(), bank);

    // Counts after the first configuration; each of the 20 sweep changes must redesign the peak
    // once and leave the other counts as they were.
    const auto peakDesigns = bank.getPeakSection().getDesignCount();
    const auto detectorDesigns = bank.getDetectorSection().getDesignCount();
    const auto dynamicPeakDesigns = bank.getDynamicPeakSection().getDesignCount();
    const auto edgeDesigns = soloDesigns();

    for (int k = 1; k <= 20; ++k)
    {
        settings.frequency = swept (1000.0f, k);
        configuration.apply (settings, noteGrid(), bank);
    }

    EXPECT_EQ (bank.getPeakSection().getDesignCount(), peakDesigns + 20);
    EXPECT_EQ (bank.getDetectorSection().getDesignCount(), detectorDesigns);
    EXPECT_EQ (bank.getDynamicPeakSection().getDesignCount(), dynamicPeakDesigns);
    EXPECT_EQ (soloDesigns(), edgeDesigns);

    // The reference is set up at the final values with soloing and dynamics on from the start.
    reference.setSolo (true);
    reference.setDynamic (true);
    configureBand (settings, noteGrid(), reference);

    // Switching solo and dynamics on designs the solo edges, and one each of the detector and the
    // dynamic peak, at the last swept frequency.
    bank.setSolo (true);
    bank.setDynamic (true);
    EXPECT_GT (soloDesigns(), edgeDesigns);
    EXPECT_EQ (bank.getDetectorSection().getDesignCount(), detectorDesigns + 1);
    EXPECT_EQ (bank.getDynamicPeakSection().getDesignCount(), dynamicPeakDesigns + 1);

    // These must match a reference configured at the final values with both switches on from the
    // start.
    expectSameCoefficients (bank.getDetectorSection(), reference.getDetectorSection(), "detector");
    expectSameCoefficients (bank.getDynamicPeakSection(), reference.getDynamicPeakSection(), "dynamic peak");

    for (int edge : { 0, 1 })
    {
        EXPECT_EQ (bank.getSoloEdgeFilter (edge).frequency, reference.getSoloEdgeFilter (edge).frequency) << edge;

        for (size_t s = 0; s < HighOrderFilter::maxStages; ++s)
            expectSameCoefficients (bank.getSoloEdgeFilter (edge).stages[s], reference.getSoloEdgeFilter (edge).stages[s],
                                    "solo edge " + std::to_string (edge) + " stage " + std::to_string (s));
    }
}
