/*
 * Tests a single band's filter bank end to end: which sub-filters each filter mode enables, fades
 * on mode changes and after prepare, mid/side and solo routing, magic shelves, cuts, harmonic note
 * peaks, recovery from non-finite input, long blocks, allocation-free processing and stability
 * across sample rates. Banks are built by makeBank, which configures a bank from Band settings
 * through configureBand before preparing it, so tests about the state right after prepare rely on
 * that order. Stereo owns per-channel sample vectors plus a matching pointer array for
 * MixableEffectBase::process. measureGain from the filter test support reads the gain at one
 * frequency, either from a bank directly or through a small source stage that shapes the channels
 * before passing them to the bank.
 */
#include "dsp/band/BandConfiguration.h"
#include "dsp/band/FilterBank.h"

#include "tests/dsp/FilterTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace FilterTestSupport;

namespace
{
// Owns numChannels buffers of numSamples floats and a pointer array into them; copying a Stereo
// copies those pointers unchanged, so a copy must rebuild pointers before it can process its own
// data.
struct Stereo
{
    explicit Stereo (int numSamples, int numChannels = 2)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples))
    {
        // The inner vectors are already sized at this point, so their data pointers stay valid as
        // long as no channel is resized.
        for (auto& c : data)
            pointers.push_back (c.data());
    }

    // Uniform noise in [-1, 1) on every channel, drawn channel after channel, so a fixed seed
    // always gives the same block.
    void fillNoise (juce::Random& random)
    {
        for (auto& c : data)
            for (auto& s : c)
                s = random.nextFloat() * 2.0f - 1.0f;
    }

    // Processes every channel in place; the sample count is taken from the first channel, so all
    // channels are assumed to be equally long.
    void process (MixableEffectBase& stage)
    {
        stage.process (pointers.data(), (int) pointers.size(), (int) data.front().size());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Built once and shared by every test, because configureBand needs the base frequencies of the
// note grid.
const juce::Array<float>& noteGrid()
{
    static const auto grid = EqualiserNoteGrid::makeBaseFrequencies();
    return grid;
}

// The defaults of these tests: a +6 dB peak at 1 kHz of order 2 with smart Q.
struct Band : BandSettings
{
    Band()
    {
        gain = 6.0f;
        // Twelve in-key flags, seven of them set; the harmonic modes take their notes from these.
        inKey = { true, false, true, false, true, true, false, true, false, true, false, true };
        windowWidth = 2.0f;
        q = 50.0f;
        filterMode = FilterMode::peak;
        order = 2;
    }

    void apply (FilterBank& bank) const
    {
        configureBand (*this, noteGrid(), bank);
    }
};

// Settings go in before prepare, so prepare starts from the configured state rather than from
// defaults.
std::unique_ptr<FilterBank> makeBank (const Band& settings, double rate, int blockSize = 512, int channels = 2)
{
    auto bank = std::make_unique<FilterBank>();
    settings.apply (*bank);
    bank->prepare (makeSpec (rate, blockSize, channels));
    return bank;
}

// One row of the mode table: the enable state expected of each group of sub-filters, and the
// detector type the mode must set, or -1 when it must keep the previous one.
struct ModeCase
{
    int mode;
    bool lowCut, highCut, lowShelves, highShelves, peak, notes;
    int detectorType;
};
} // namespace

TEST (FilterBankModes, EachModeEnablesExactlyItsSubFilters)
{
    constexpr int unchanged = -1;
    const ModeCase cases[] {
        { FilterMode::lowCut, true, false, false, false, false, false, unchanged },
        { FilterMode::highCut, false, true, false, false, false, false, unchanged },
        { FilterMode::lowShelf, false, false, true, false, false, false, BiquadFilter::matchedLowPass2 },
        { FilterMode::magicLowShelf, false, false, true, false, false, false, BiquadFilter::matchedLowPass2 },
        { FilterMode::highShelf, false, false, false, true, false, false, BiquadFilter::highPass2 },
        { FilterMode::magicHighShelf, false, false, false, true, false, false, BiquadFilter::highPass2 },
        { FilterMode::peak, false, false, false, false, true, false, BiquadFilter::bandPassBw },
        { FilterMode::harmonicPeak, false, false, false, false, false, true, unchanged },
        { FilterMode::harmonicPeakPlusMinus, false, false, false, false, false, true, unchanged },
    };

    // From two modes that leave the detector different types, so "unchanged" is seen as such.
    for (const auto& c : cases)
        for (const auto previousMode : { FilterMode::lowShelf, FilterMode::peak })
        {
            // A fresh bank for each pair, so nothing but the previous mode can shape the detector
            // type.
            FilterBank bank;
            bank.setFilterMode (previousMode);
            const auto previousDetectorType = bank.getDetectorSection().type;
            bank.setFilterMode (c.mode);

            EXPECT_EQ (bank.getFilterMode(), c.mode);
            EXPECT_EQ (bank.getLowCut().isEnabled(), c.lowCut) << c.mode;
            EXPECT_EQ (bank.getHighCut().isEnabled(), c.highCut) << c.mode;

            // Both members of each of the four shelf groups must follow the low or the high shelf
            // flag of the row.
            for (size_t i = 0; i < 2; ++i)
            {
                EXPECT_EQ (bank.getShelfMembers (false, false)[i].isEnabled(), c.lowShelves) << c.mode;
                EXPECT_EQ (bank.getShelfMembers (false, true)[i].isEnabled(), c.lowShelves) << c.mode;
                EXPECT_EQ (bank.getShelfMembers (true, false)[i].isEnabled(), c.highShelves) << c.mode;
                EXPECT_EQ (bank.getShelfMembers (true, true)[i].isEnabled(), c.highShelves) << c.mode;
            }

            EXPECT_EQ (bank.getPeakSection().isEnabled(), c.peak) << c.mode;
            EXPECT_EQ (bank.getDynamicPeakSection().isEnabled(), c.peak) << c.mode;

            // Three notes from across the grid stand in for all of them.
            for (int n : { 0, 57, 136 })
                EXPECT_EQ (bank.isNoteEnabled (n), c.notes) << c.mode;

            EXPECT_EQ (bank.getDetectorSection().type, c.detectorType == unchanged ? previousDetectorType : c.detectorType)
                << c.mode << " after " << previousMode;
            // Note detector 40 stays enabled whatever mode is chosen.
            EXPECT_TRUE (bank.getNoteDetector (40).isEnabled());
        }
}

TEST (FilterBankModes, SwitchingFromPeakToLowShelfFadesThePeakOut)
{
    Band settings;
    auto bank = makeBank (settings, 48000.0);

    // The band starts as the default peak; leaving it disables the peak at once, while its audio
    // still has to fade.
    bank->setFilterMode (FilterMode::lowShelf);
    EXPECT_FALSE (bank->getPeakSection().isEnabled());
    EXPECT_FALSE (bank->getDynamicPeakSection().isEnabled());
    EXPECT_TRUE (bank->getShelfMembers (false, false)[0].isEnabled() && bank->getShelfMembers (false, false)[1].isEnabled());

    Stereo block (512);
    block.process (*bank);
    // One 512-sample block in, the peak is still ramping; after four more (2560 samples, about 53
    // ms at 48 kHz) it must have faded out completely.
    EXPECT_TRUE (bank->getPeakSection().isRamping());

    for (int i = 0; i < 4; ++i)
        block.process (*bank);

    EXPECT_TRUE (bank->getPeakSection().isFadedOut());
}

TEST (FilterBankPrepare, UpdateIntervalIsAboutThreeQuartersOfAMillisecond)
{
    struct Case { double rate; int interval; };

    // 37/48000, 34/44100 and 73/96000 are each 0.76 to 0.77 ms, so the interval scales with the
    // rate.
    for (auto [rate, interval] : { Case { 48000.0, 37 }, Case { 44100.0, 34 }, Case { 96000.0, 73 } })
    {
        FilterBank bank;
        bank.prepare (makeSpec (rate, 256, 2));
        EXPECT_EQ (bank.getUpdateInterval(), interval) << rate;
    }
}

// With power off from before prepare there must be no fade from wet, so every mode has to return
// the noise bit for bit.
TEST (FilterBankPrepare, ABandSwitchedOffBeforePrepareIsDryFromTheFirstSample)
{
    for (int mode = 0; mode < FilterMode::numModes; ++mode)
    {
        Band settings;
        settings.filterMode = mode;
        settings.power = false;
        auto bank = makeBank (settings, 48000.0);

        juce::Random random (mode);
        Stereo block (512);
        block.fillNoise (random);
        // A deep copy of the input, compared exactly with the processed block.
        const auto input = block.data;
        block.process (*bank);

        EXPECT_EQ (block.data, input) << "mode " << mode;
    }
}

TEST (FilterBankPrepare, UnusedNotesDoNotFadeOutFromFullWetAfterPrepare)
{
    Band settings;
    settings.filterMode = FilterMode::harmonicPeak;
    // Gain 0 leaves the harmonic peaks flat; what is checked is that the notes not enabled start
    // faded out instead of ramping down from full wet.
    settings.gain = 0.0f;
    auto bank = makeBank (settings, 48000.0);

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
    {
        if (! bank->isNoteEnabled (n))
        {
            EXPECT_TRUE (bank->getNotePeak (n).isFadedOut()) << n;
        }
    }

    // With solo never switched on, the first solo edge must be neither enabled nor left mid-fade.
    EXPECT_FALSE (bank->getSoloEdgeFilter (0).isEnabled());
    EXPECT_TRUE (bank->getSoloEdgeFilter (0).isFadedOut());
}

namespace
{
struct StereoCase
{
    int stereoMode;
    double keptSign; // +1: the mid (L + R) / 2 passes untouched, -1: the side (L - R) / 2
};

class UntouchedHalf : public ::testing::TestWithParam<std::tuple<StereoCase, int>> {};
} // namespace

TEST_P (UntouchedHalf, PassesUnchangedWhateverTheBandDoes)
{
    const auto [stereoCase, mode] = GetParam();

    Band settings;
    settings.filterMode = mode;
    // A strong, steep band at 300 Hz with solo on, so the processed half changes clearly whatever
    // the mode.
    settings.gain = 12.0f;
    settings.frequency = 300.0f;
    settings.order = 6;
    auto bank = makeBank (settings, 48000.0);
    bank->setStereoMode (stereoCase.stereoMode);
    bank->setSolo (true);

    juce::Random random (5);
    Stereo block (512);
    double largestChange = 0.0, largestDifference = 0.0;

    for (int round = 0; round < 10; ++round)
    {
        block.fillNoise (random);
        const auto input = block.data;
        block.process (*bank);

        for (size_t i = 0; i < 512; ++i)
        {
            // Projects input and output onto the kept half, (L + keptSign·R) / 2, and onto the
            // other half with the opposite sign; in mid mode keptSign is -1, so the side (L - R) /
            // 2 must come out unchanged.
            const auto keptIn = (input[0][i] + stereoCase.keptSign * input[1][i]) * 0.5;
            const auto keptOut = (block.data[0][i] + stereoCase.keptSign * block.data[1][i]) * 0.5;
            const auto otherIn = (input[0][i] - stereoCase.keptSign * input[1][i]) * 0.5;
            const auto otherOut = (block.data[0][i] - stereoCase.keptSign * block.data[1][i]) * 0.5;
            largestDifference = std::max (largestDifference, std::abs (keptOut - keptIn));
            largestChange = std::max (largestChange, std::abs (otherOut - otherIn));
        }
    }

    // The kept half may differ only by rounding, while the processed half must change by more than
    // 0.01 somewhere over the ten blocks.
    EXPECT_LT (largestDifference, 1.0e-6) << "mode " << mode;
    EXPECT_GT (largestChange, 1.0e-2) << "the processed half must be filtered, mode " << mode;
}

// Pairs both stereo cases with each of the modes 0 to 8.
INSTANTIATE_TEST_SUITE_P (MidAndSide, UntouchedHalf,
                          ::testing::Combine (::testing::Values (StereoCase { StereoMode::mid, -1.0 }, StereoCase { StereoMode::side, 1.0 }),
                                              ::testing::Values (0, 1, 2, 3, 4, 5, 6, 7, 8)));

// With one channel there is nothing to split, so a mid or side bank must match a plain bank bit
// for bit.
TEST (FilterBankStereo, AMonoBufferInMidOrSideModeIsProcessedAsIs)
{
    for (auto stereoMode : { (int) StereoMode::mid, (int) StereoMode::side })
    {
        for (auto mode : { (int) FilterMode::magicLowShelf, (int) FilterMode::peak, (int) FilterMode::harmonicPeak })
        {
            Band settings;
            settings.filterMode = mode;
            auto split = makeBank (settings, 48000.0, 512, 1);
            auto plain = makeBank (settings, 48000.0, 512, 1);
            split->setStereoMode (stereoMode);

            juce::Random random (9);
            Stereo a (512, 1);
            a.fillNoise (random);
            auto b = a;
            // The copied pointers still point into the data of a; without this line b would
            // process the samples of a and leave its own untouched.
            b.pointers = { b.data[0].data() };

            a.process (*split);
            b.process (*plain);
            EXPECT_EQ (a.data, b.data) << stereoMode << " " << mode;
        }
    }
}

TEST (FilterBankStereo, SoloInSideModeLimitsOnlyTheSide)
{
    Band settings;
    settings.filterMode = FilterMode::peak;
    settings.gain = 0.0f;
    settings.frequency = 2000.0f;

    for (auto [midLevel, sideLevel] : { std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
    {
        auto bank = makeBank (settings, 48000.0);
        bank->setStereoMode (StereoMode::side);
        bank->setSolo (true);

        // A 100 Hz tone far below the solo window of a 2 kHz peak.
        struct MidSideSource : MixableEffectBase
        {
            FilterBank* bank = nullptr;
            float mid = 0, side = 0;
            void prepareEffect (const juce::dsp::ProcessSpec&) override {}
            // Channel 0 carries the test tone x and is rewritten as L = x(mid + side) and R =
            // x(mid - side), so mid 1 gives equal channels and side 1 opposite ones, before the
            // pair goes to the bank.
            void processEffect (juce::AudioBuffer<float>& b) override
            {
                for (int i = 0; i < b.getNumSamples(); ++i)
                {
                    const auto x = b.getSample (0, i);
                    b.setSample (0, i, x * (mid + side));
                    b.setSample (1, i, x * (mid - side));
                }

                bank->process (b.getArrayOfWritePointers(), 2, b.getNumSamples());
            }
        } source;

        source.bank = bank.get();
        source.mid = midLevel;
        source.side = sideLevel;
        source.prepare (makeSpec (48000.0, 512, 2));

        const auto left = measureGain (source, 100.0, 48000.0, 2, 512, 0.5, 0.5, 0);
        const auto right = measureGain (source, 100.0, 48000.0, 2, 512, 0.5, 0.5, 1);

        // Side mode solos only the side, so a pure mid passes at unity; a pure side is limited to
        // the solo window of the 2 kHz peak, and the 100 Hz tone must drop below 1 % of its level.
        if (midLevel > 0.0f)
        {
            EXPECT_NEAR (left, 1.0, 1.0e-3);
            EXPECT_NEAR (right, 1.0, 1.0e-3);
        }
        else
        {
            EXPECT_LT (left, 0.01);
            EXPECT_LT (right, 0.01);
        }
    }
}

TEST (FilterBankShelves, MagicShelvesDrawTheFullAndTheHalfGainMember)
{
    // Magic shelves give the full gain on the main response and half of it, in decibels, on the
    // side response, such as +6 dB and +3 dB; the plain low shelf gives the same -9 dB on both.
    struct Case { int mode; float gain; float probe; double withoutSideDb, withSideDb; };

    for (auto [mode, g, probe, mainDb, sideDb] : { Case { FilterMode::magicLowShelf, 6.0f, 5.0f, 6.0, 3.0 },
                                                   Case { FilterMode::magicLowShelf, -6.0f, 5.0f, -6.0, -3.0 },
                                                   Case { FilterMode::magicHighShelf, 6.0f, 23990.0f, 6.0, 3.0 },
                                                   Case { FilterMode::magicHighShelf, -6.0f, 23990.0f, -6.0, -3.0 },
                                                   Case { FilterMode::lowShelf, -9.0f, 5.0f, -9.0, -9.0 } })
    {
        Band settings;
        settings.filterMode = mode;
        settings.gain = g;
        // The high shelf sits at 3 kHz so that 23.99 kHz, just under half of 48 kHz, lies on its
        // plateau; the low shelves at 200 Hz are probed at 5 Hz.
        settings.frequency = mode == FilterMode::magicHighShelf ? 3000.0f : 200.0f;
        auto bank = makeBank (settings, 48000.0);

        EXPECT_NEAR (toDecibels (bank->getMagnitudeForFrequency (probe, -1, false)), mainDb, 0.01) << mode << " " << g;
        EXPECT_NEAR (toDecibels (bank->getMagnitudeForFrequency (probe, -1, true)), sideDb, 0.01) << mode << " " << g;
    }
}

TEST (FilterBankShelves, MagicLowShelfBoostsTheMidFullyAndTheSideByHalf)
{
    Band settings;
    settings.filterMode = FilterMode::magicLowShelf;
    settings.gain = 6.0f;
    settings.frequency = 500.0f;

    for (auto [sideSign, expectedDb] : { std::pair { 1.0f, 6.0 }, std::pair { -1.0f, 3.0 } })
    {
        auto bank = makeBank (settings, 48000.0);

        struct Source : MixableEffectBase
        {
            FilterBank* bank = nullptr;
            float rightSign = 1;
            void prepareEffect (const juce::dsp::ProcessSpec&) override {}
            void processEffect (juce::AudioBuffer<float>& b) override
            {
                // Right follows left scaled by rightSign: +1 makes a pure mid signal and -1 a pure
                // side signal.
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (1, i, b.getSample (0, i) * rightSign);

                bank->process (b.getArrayOfWritePointers(), 2, b.getNumSamples());
            }
        } source;

        source.bank = bank.get();
        source.rightSign = sideSign;
        source.prepare (makeSpec (48000.0, 512, 2));

        // At 20 Hz, far below the 500 Hz corner, the mid must read the full +6 dB and the side the
        // halved +3 dB.
        EXPECT_NEAR (toDecibels (measureGain (source, 20.0, 48000.0, 2)), expectedDb, 0.05) << sideSign;
    }
}

TEST (FilterBankCuts, CutModesFilterWithTheirCutWhetherOrNotDynamicIsSet)
{
    for (auto mode : { (int) FilterMode::lowCut, (int) FilterMode::highCut })
    {
        for (auto isDynamic : { false, true })
        {
            Band settings;
            settings.filterMode = mode;
            settings.frequency = 1000.0f;
            settings.order = 4;
            settings.q = 50.0f;
            auto bank = makeBank (settings, 48000.0);
            bank->setDynamic (isDynamic);

            const auto probe = mode == FilterMode::lowCut ? 250.0 : 4000.0;
            // The test expects an order-4 magnitude with a Butterworth shape two octaves from the
            // 1 kHz corner: 1 / (1 + 4^8) in power, about -48.2 dB, with or without dynamics.
            const auto expectedDb = -10.0 * std::log10 (1.0 + std::pow (4.0, 8.0));
            EXPECT_NEAR (toDecibels (measureGain (*bank, probe, 48000.0, 2)), expectedDb, 0.5) << mode << " " << isDynamic;
        }
    }
}

TEST (FilterBankNotes, NotesOutsideTheProcessedRangeAreSkippedButStillDrawn)
{
    struct Case { int note; float cents; double rate; };

    // 8.18 Hz is below 19 Hz; note 136 plus 100 cents is 22.35 kHz, above half of 44.1 kHz.
    for (auto [note, cents, rate] : { Case { 0, 0.0f, 48000.0 }, Case { 136, 100.0f, 44100.0 }, Case { 130, 0.0f, 22050.0 } })
    {
        FilterBank bank;
        bank.setFilterMode (FilterMode::harmonicPeak);

        // Only the note under test is on, tuned by its cents offset and given 18 dB, so any
        // processing would show in the output.
        for (int n = 0; n < FilterBank::numGridNotes; ++n)
            bank.setNoteEnabled (n, n == note);

        const auto tuned = EqualiserNoteGrid::getBaseFrequency (note) * std::pow (2.0f, cents / 1200.0f);
        bank.setNoteFrequency (note, tuned);
        bank.setNoteGain (note, 18.0f);
        bank.setNoteQ (note, 50.0f);
        bank.prepare (makeSpec (rate, 512, 2));

        // A note outside the processed range is skipped, so the noise must pass bit for bit, yet
        // the drawn response still shows its 18 dB wherever it can be evaluated below 0.49 of the
        // rate.
        EXPECT_FALSE (bank.isNoteInProcessedRange (note));

        juce::Random random (note);
        Stereo block (512);
        block.fillNoise (random);
        const auto input = block.data;
        block.process (bank);

        EXPECT_EQ (block.data, input) << note;

        if ((double) tuned < rate * 0.49)
        {
            EXPECT_NEAR (toDecibels (bank.getMagnitudeForFrequency (tuned, note)), 18.0, 0.01) << note;
        }
    }
}

TEST (FilterBankNotes, DrawnHarmonicResponseIsTheProductOfTheEnabledNotes)
{
    Band settings;
    settings.filterMode = FilterMode::harmonicPeak;
    settings.frequency = 440.0f;
    settings.windowWidth = 2.0f;
    settings.gain = 9.0f;
    settings.q = 0.0f;
    auto bank = makeBank (settings, 48000.0);

    for (auto probe : { 440.0f, 450.0f, 300.0f })
    {
        double product = 1.0;

        // Each enabled note's own frequency, gain and q are read back, so the check does not
        // depend on how they are derived from the band settings.
        for (int n = 0; n < FilterBank::numGridNotes; ++n)
        {
            if (bank->isNoteEnabled (n))
            {
                const auto& f = bank->getNotePeak (n);
                // V is the linear gain; each bell is (w0² - w² + j·w·w0·V/q) / (w0² - w² +
                // j·w·w0/q) for a boost and its inverse for a cut, and the product over all
                // enabled notes is the band's expected magnitude.
                const auto V = std::pow (10.0, std::abs (f.gainDb) / 20.0);
                const auto w = (double) probe, w0 = f.frequency;
                const std::complex<double> wide (w0 * w0 - w * w, w * w0 * V / f.q), narrow (w0 * w0 - w * w, w * w0 / f.q);
                product *= f.gainDb >= 0.0 ? std::abs (wide / narrow) : std::abs (narrow / wide);
            }
        }

        // The drawn magnitude must match the product to a relative 1e-5, and the measured gain
        // must match it to 0.05 dB.
        EXPECT_NEAR (bank->getMagnitudeForFrequency (probe), product, product * 1.0e-5) << probe;
        EXPECT_NEAR (toDecibels (measureGain (*bank, probe, 48000.0, 2)), toDecibels (product), 0.05) << probe;
    }

    // A disabled note (A#4 is outside C major) still draws its own response when asked for it,
    // but is left out of the band's product.
    const auto aSharp4 = 70;
    ASSERT_FALSE (bank->isNoteEnabled (aSharp4));
    bank->setNoteGain (aSharp4, 6.0f);
    const auto hz = bank->getNoteFrequency (aSharp4);
    EXPECT_NEAR (toDecibels (bank->getMagnitudeForFrequency (hz, aSharp4)), 6.0, 0.01);

    // Only enabled notes form the product, so the 6 dB of the disabled note must not show in the
    // band's response at its own frequency.
    double others = 1.0;

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        if (bank->isNoteEnabled (n))
            others *= bank->getMagnitudeForFrequency (hz, n);

    EXPECT_NEAR (bank->getMagnitudeForFrequency (hz), others, others * 1.0e-5);
}

TEST (FilterBankRecovery, ANonFiniteInputBlockDoesNotSilenceTheBand)
{
    for (auto mode : { 0, 1, 3, 5, 6, 7, 8 })
    {
        Band settings;
        settings.filterMode = mode;
        auto bank = makeBank (settings, 48000.0);
        bank->setSolo (true);

        Stereo block (512);
        // NaN on the left and infinity on the right, followed by two blocks of noise; every sample
        // of the last block must be finite again.
        std::fill (block.data[0].begin(), block.data[0].end(), std::numeric_limits<float>::quiet_NaN());
        std::fill (block.data[1].begin(), block.data[1].end(), std::numeric_limits<float>::infinity());
        block.process (*bank);

        juce::Random random (1);

        for (int i = 0; i < 2; ++i)
        {
            block.fillNoise (random);
            block.process (*bank);
        }

        for (auto& c : block.data)
            for (auto s : c)
                ASSERT_TRUE (std::isfinite (s)) << "mode " << mode;
    }
}

TEST (FilterBankBlocks, ABlockLongerThanPreparedMatchesPreparedSizeBlocks)
{
    for (auto stereoMode : { (int) StereoMode::stereo, (int) StereoMode::mid, (int) StereoMode::side })
    {
        Band settings;
        settings.filterMode = FilterMode::harmonicPeakPlusMinus;
        auto longBlocks = makeBank (settings, 48000.0, 64);
        auto shortBlocks = makeBank (settings, 48000.0, 64);
        longBlocks->setStereoMode (stereoMode);
        shortBlocks->setStereoMode (stereoMode);
        // Both banks were built at +6 dB and are now reconfigured to -4 dB after the stereo mode
        // is set, in the same way on each.
        settings.gain = -4.0f;
        settings.apply (*longBlocks);
        settings.apply (*shortBlocks);

        juce::Random random (2);
        Stereo big (1000);
        big.fillNoise (random);
        auto expected = big.data;

        // The reference run: the same 1000 samples in fifteen pieces of 64 and a last piece of 40.
        for (int start = 0; start < 1000; start += 64)
        {
            float* part[] = { expected[0].data() + start, expected[1].data() + start };
            shortBlocks->process (part, 2, std::min (64, 1000 - start));
        }

        // A single 1000-sample call on a bank prepared for 64-sample blocks must give identical
        // bits.
        big.process (*longBlocks);
        EXPECT_EQ (big.data, expected) << stereoMode;
    }
}

TEST (FilterBankRealtime, ProcessingFadesAndReconfigurationDoNotAllocate)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    Band settings;
    settings.filterMode = FilterMode::harmonicPeak;
    auto bank = makeBank (settings, 48000.0);
    bank->setStereoMode (StereoMode::mid);

    Stereo block (512);
    juce::Random random (4);
    block.fillNoise (random);

    // Counting starts here, so the setup and the first configuration above are not counted, but
    // every later reconfiguration is.
    ZelvarTest::AllocationScope scope;

    for (int mode = 0; mode < FilterMode::numModes; ++mode)
    {
        // For each mode the gain sign flips, solo is on every third mode, the stereo mode cycles
        // from 0 to 2 and dynamics are on only for mode 4; six blocks per mode let the fades start
        // and run.
        settings.filterMode = mode;
        settings.gain = mode % 2 == 0 ? 5.0f : -5.0f;
        settings.apply (*bank);
        bank->setSolo (mode % 3 == 0);
        bank->setStereoMode (mode % 3);
        bank->setDynamic (mode == 4);

        for (int i = 0; i < 6; ++i)
            block.process (*bank);
    }

    // Switching power off and fading out must not allocate either.
    settings.power = false;
    settings.apply (*bank);

    for (int i = 0; i < 6; ++i)
        block.process (*bank);

    EXPECT_EQ (scope.getAllocationCount(), 0u);
}

namespace
{
struct StabilityCase
{
    double rate;
    int mode;
};

// Gives failing parameters a readable name in the test output.
void PrintTo (const StabilityCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, mode " << c.mode;
}

class BandStability : public ::testing::TestWithParam<StabilityCase> {};
} // namespace

TEST_P (BandStability, OutputStaysFiniteAndBoundedAtEveryParameterCorner)
{
    const auto [rate, mode] = GetParam();
    // Counts the eight corners, so that order, centre offset, window Q, smart Q, in/out scale,
    // solo and stereo mode also vary between them.
    int corner = 0;

    for (auto frequency : { 20.0f, 20000.0f })
    {
        for (auto gain : { -18.0f, 18.0f })
        {
            for (auto qPercent : { 0.0f, 100.0f })
            {
                Band settings;
                settings.filterMode = mode;
                settings.frequency = frequency;
                settings.gain = gain;
                settings.q = qPercent;
                settings.order = corner % 2 == 0 ? 12 : 1;
                settings.centerOffset = corner % 2 == 0 ? 100.0f : -100.0f;
                settings.windowWidth = 5.0f;
                settings.windowQ = corner % 3 == 0 ? 0.0f : 2.0f;
                settings.smartQ = corner % 2 == 1;
                settings.inKey.fill (true);
                settings.inOutScale = corner % 4 < 2;

                auto bank = makeBank (settings, rate, 512, 2);
                bank->setSolo (corner % 2 == 0);
                bank->setStereoMode (corner % 3);
                ++corner;

                juce::Random random (corner);
                Stereo block (512);
                float peak = 0.0f;
                // About 0.15 s of audio: 14 blocks at 48 kHz and 56 at 192 kHz.
                const auto blocks = (int) (0.15 * rate / 512.0);

                for (int b = 0; b < blocks; ++b)
                {
                    block.fillNoise (random);
                    // Every fourth block starts with a full-scale sample on the left, an impulse
                    // on top of the noise.
                    block.data[0][0] = b % 4 == 0 ? 1.0f : block.data[0][0];
                    block.process (*bank);

                    for (auto& c : block.data)
                        for (auto s : c)
                            peak = std::max (peak, std::abs (s));
                }

                EXPECT_TRUE (std::isfinite (peak)) << rate << " mode " << mode << " f " << frequency << " g " << gain << " q " << qPercent;
                // Noise within ±1 boosted by 18 dB (about 7.9 times) stays far below 64 as long as
                // the filters are stable.
                EXPECT_LT (peak, 64.0f) << rate << " mode " << mode << " f " << frequency << " g " << gain << " q " << qPercent;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndModes, BandStability,
    ::testing::ValuesIn ([] {
        // Every sample rate is paired with every filter mode.
        std::vector<StabilityCase> cases;

        for (auto rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            for (int mode = 0; mode < FilterMode::numModes; ++mode)
                cases.push_back ({ rate, mode });

        return cases;
    }()));
