/*
 * Renders the same dynamic harmonic-peak band twice, once with its notes run side by side and once
 * one after the other, and requires bit-identical audio, final note coefficients and newest
 * coefficient snapshots. render builds a fresh FilterBank from a SideBySideCase, feeds it
 * deterministic noisy tones block by block, optionally with a sidechain, notes switched off and
 * on, or NaN and infinity in the input, and collects what it needs to compare.
 * expectSameAsOneAfterTheOther runs both renders, compares them and checks that the band actually
 * changed the audio. The long-block suite is skipped where DynamicNoteWavefront is not available,
 * while the short-block suite always runs; shortBlocks scales block counts and fade points so that
 * every short case covers roughly 12 * 512 samples.
 */
#include "dsp/band/DynamicNoteWavefront.h"
#include "dsp/band/FilterBank.h"

#include "tests/dsp/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace FilterTestSupport;

// Dynamic notes that run together (four at a time side by side over long blocks, all of them
// sample by sample over short ones) must leave exactly what running them one after the other
// leaves: the audio, the coefficients the graph is sent and every state carried into the next
// block. Each case runs the same band twice, once each way, and compares bits.

namespace
{
// Used both to generate the tones and sidechain key and in the spec passed to prepare, so sample
// times and filter design agree.
constexpr double rate = 48000.0;

// blockSize is what each process call gets, and preparedBlock is what prepare is told;
// preparedBlock may be smaller, and then the bank takes each block in parts. sidechainShortBy
// makes the sidechain buffer that many samples shorter than the block. fadeOutBlock and
// fadeInBlock are block indices, used only when fadeSomeNotes is set.
struct SideBySideCase
{
    const char* name;
    std::vector<int> notes;
    int blockSize;
    int preparedBlock;
    bool sidechain = false;
    int sidechainShortBy = 0;
    bool fadeSomeNotes = false;
    bool nonFinite = false;
    int numBlocks = 12;
    int fadeOutBlock = 4;
    int fadeInBlock = 8;
};

// input and audio each hold, per block, the left samples followed by the right ones, so index i
// refers to the same sample in both, which the largest-change check relies on.
struct Result
{
    std::vector<float> input, audio;
    std::vector<BiquadFilter::Coefficients> finalCoefficients;
    std::vector<CoefficientSnapshot> newestSnapshots;
};

// Where the non-finite cases damage the input.
constexpr int nanSample = 5 * 512 + 10;
// These are absolute sample indices (2570 and 2760), so every block size damages the same samples
// of the signal.
constexpr int infinitySample = 5 * 512 + 200;

// Stretches are 1500 samples long: sample 1499 gives 1499 / 1500 = 0, so 0.4, and sample 1500
// gives 1, so 0.01.
float level (int sample)
{
    // Loud and quiet in turn, across the threshold, so the gains keep moving.
    return (sample / 1500) % 2 == 0 ? 0.4f : 0.01f;
}

// Everything here is deterministic apart from the sideBySide flag, so any difference between the
// two renders comes from how the notes are scheduled.
Result render (const SideBySideCase& c, bool sideBySide)
{
    FilterBank bank;
    bank.setFilterMode (FilterMode::harmonicPeak);

    // Every grid note is switched off first, so only the case's own notes are active in both
    // renders.
    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        bank.setNoteEnabled (n, false);

    // Gains by index: 0 gives 9 dB, 1 gives -7 dB, 2 gives 9 dB, 3 gives 0 dB and 5 gives -11 dB.
    for (size_t i = 0; i < c.notes.size(); ++i)
    {
        const auto note = c.notes[i];
        bank.setNoteEnabled (note, true);
        bank.setNoteQ (note, 20.0f);
        // Boosts and cuts of different sizes side by side, and one flat note.
        bank.setNoteGain (note, i == 3 ? 0.0f : (i % 2 == 0 ? 9.0f : -6.0f - (float) i));
    }

    bank.setThreshold (-30.0f);
    bank.setRatio (4.0f);
    bank.setAttack (2.0f);
    bank.setRelease (40.0f);
    bank.setDynamic (true);
    // This is the only setting that differs between the two renders.
    bank.setNotesSideBySide (sideBySide);
    // prepare comes after all the note and dynamics settings, in the same order in both renders.
    bank.prepare (makeSpec (rate, c.preparedBlock, 2));

    // The graph's rings exist from the start, so every snapshot is kept.
    for (const auto note : c.notes)
        (void) bank.readSnapshot (note, 0.0f);

    // The fixed seed and the same draw order (left, then right, per sample) give both renders
    // identical noise.
    juce::Random random (17);
    Result result;
    std::vector<float> left ((size_t) c.blockSize), right ((size_t) c.blockSize);
    // jmax keeps the buffer at least one sample long; for example, a 512-sample block short by 200
    // gets a 312-sample sidechain.
    juce::AudioBuffer<float> sidechain (2, juce::jmax (1, c.blockSize - c.sidechainShortBy));

    for (int block = 0; block < c.numBlocks; ++block)
    {
        // Indices 1, 4, 7, 10 and so on are switched off; with 11 notes that is four of them,
        // leaving active notes beside fading ones.
        if (c.fadeSomeNotes && block == c.fadeOutBlock)
            for (size_t i = 1; i < c.notes.size(); i += 3)
                bank.setNoteEnabled (c.notes[i], false);

        if (c.fadeSomeNotes && block == c.fadeInBlock)
            for (size_t i = 1; i < c.notes.size(); i += 3)
                bank.setNoteEnabled (c.notes[i], true);

        // t counts samples from the start of the render, so the signal is continuous whatever the
        // block size.
        for (int i = 0; i < c.blockSize; ++i)
        {
            const auto t = block * c.blockSize + i;
            const auto tone = std::sin (2.0 * pi * 261.63 * t / rate) + 0.5 * std::sin (2.0 * pi * 392.0 * t / rate);
            // The noise term is within ±0.15 before scaling by level.
            left[(size_t) i] = level (t) * (float) (tone + 0.3 * (random.nextDouble() - 0.5));
            right[(size_t) i] = level (t) * (float) (0.8 * tone + 0.3 * (random.nextDouble() - 0.5));

            // The damaged samples are written before input is recorded, so the largest-change
            // check sees them and skips them.
            if (c.nonFinite && t == nanSample)
                left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();

            if (c.nonFinite && t == infinitySample)
                right[(size_t) i] = std::numeric_limits<float>::infinity();
        }

        if (c.sidechain)
        {
            for (int i = 0; i < sidechain.getNumSamples(); ++i)
            {
                const auto t = block * c.blockSize + i;
                // The 700-sample offset puts the key's loud and quiet stretches out of step with
                // the main input's.
                const auto key = level (t + 700) * (float) std::sin (2.0 * pi * 329.63 * t / rate);
                sidechain.setSample (0, i, key);
                sidechain.setSample (1, i, 0.5f * key);
            }

            // The buffer is set only for this block and cleared right after process, so no block
            // reads a stale pointer.
            bank.setSidechainBuffer (&sidechain);
        }

        // Input is copied before process because process overwrites left and right in place.
        result.input.insert (result.input.end(), left.begin(), left.end());
        result.input.insert (result.input.end(), right.begin(), right.end());

        float* channels[] = { left.data(), right.data() };
        bank.process (channels, 2, c.blockSize);
        bank.setSidechainBuffer (nullptr);

        result.audio.insert (result.audio.end(), left.begin(), left.end());
        result.audio.insert (result.audio.end(), right.begin(), right.end());
    }

    for (const auto note : c.notes)
    {
        result.finalCoefficients.push_back (bank.getNoteDynamicPeak (note).getCoefficients());
        // value_or gives a default snapshot when none is returned, so the two renders compare
        // equal only if both lack one.
        result.newestSnapshots.push_back (bank.readSnapshot (note, 1000.0f).value_or (CoefficientSnapshot {}));
    }

    return result;
}

// memcmp compares representations, so a NaN equals an identical NaN and +0 differs from -0, unlike
// operator==.
bool sameBits (const void* a, const void* b, size_t bytes) { return std::memcmp (a, b, bytes) == 0; }

void expectSameAsOneAfterTheOther (const SideBySideCase& c)
{
    const auto together = render (c, true);
    const auto apart = render (c, false);

    ASSERT_EQ (together.audio.size(), apart.audio.size());

    // ASSERT stops at the first differing sample instead of flooding the log.
    for (size_t i = 0; i < together.audio.size(); ++i)
        ASSERT_TRUE (sameBits (&together.audio[i], &apart.audio[i], sizeof (float)))
            << "sample " << i << ": " << together.audio[i] << " against " << apart.audio[i];

    for (size_t n = 0; n < c.notes.size(); ++n)
    {
        const auto& a = together.finalCoefficients[n];
        const auto& b = apart.finalCoefficients[n];
        // Each of the five coefficients is compared bit for bit as a double.
        EXPECT_TRUE (sameBits (&a.b0, &b.b0, sizeof (double)) && sameBits (&a.b1, &b.b1, sizeof (double))
                     && sameBits (&a.b2, &b.b2, sizeof (double)) && sameBits (&a.a1, &b.a1, sizeof (double))
                     && sameBits (&a.a2, &b.a2, sizeof (double)))
            << "note " << c.notes[n];
        EXPECT_EQ (together.newestSnapshots[n], apart.newestSnapshots[n]) << "note " << c.notes[n];
    }

    // The band really worked on the audio: the comparison is not between two copies of the input.
    auto largestChange = 0.0f;

    // Non-finite samples are skipped so that NaN or infinity cannot decide the maximum.
    for (size_t i = 0; i < together.audio.size(); ++i)
        if (std::isfinite (together.input[i]) && std::isfinite (together.audio[i]))
            largestChange = std::max (largestChange, std::abs (together.audio[i] - together.input[i]));

    EXPECT_GT (largestChange, 1.0e-3f);
}

class SideBySideNotes : public ::testing::TestWithParam<SideBySideCase>
{
};
} // namespace

TEST_P (SideBySideNotes, LeaveExactlyWhatNotesOneAfterTheOtherLeave)
{
    const auto& c = GetParam();

    // Without the wavefront both renders would take the same path, so the comparison would prove
    // nothing.
    if (! DynamicNoteWavefront::isAvailable())
        GTEST_SKIP() << "this machine runs the notes one after the other anyway";

    expectSameAsOneAfterTheOther (c);
}

// For example, noteRange (40, 20, 3) gives 40, 43, ... 97, leaving idle notes between the active
// ones.
std::vector<int> noteRange (int first, int count, int step = 1)
{
    std::vector<int> notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (first + i * step);

    return notes;
}

// Fields are positional: name, notes, blockSize, preparedBlock, then sidechain, sidechainShortBy,
// fadeSomeNotes, nonFinite. Note counts such as five, six and seven leave one to three notes over
// after groups of four; "SixNotesTwoLeftOver" also uses 500-sample blocks against a prepared 512.
INSTANTIATE_TEST_SUITE_P (
    Cases, SideBySideNotes,
    ::testing::Values (SideBySideCase { "OneNote", noteRange (60, 1), 512, 512 },
                       SideBySideCase { "FiveNotesOneLeftOver", noteRange (60, 5), 512, 512 },
                       SideBySideCase { "SixNotesTwoLeftOver", noteRange (60, 6), 500, 512 },
                       SideBySideCase { "SevenNotesThreeLeftOver", noteRange (60, 7), 333, 512 },
                       SideBySideCase { "IdleNotesInBetween", noteRange (40, 20, 3), 512, 512 },
                       SideBySideCase { "NotesFadingOutAndInBesideActiveOnes", noteRange (58, 11), 512, 512, false, 0, true },
                       SideBySideCase { "SidechainFeedsTheDetectors", noteRange (60, 9), 512, 512, true },
                       SideBySideCase { "ShortSidechainBlock", noteRange (60, 9), 512, 512, true, 200 },
                       SideBySideCase { "SidechainWithNotesFading", noteRange (55, 10), 480, 512, true, 0, true },
                       SideBySideCase { "NonFiniteInput", noteRange (60, 8), 512, 512, false, 0, false, true },
                       SideBySideCase { "BlockLongerThanTheDetectorScratch", noteRange (60, 6), 4096, 1024 },
                       SideBySideCase { "FewestSegments", noteRange (60, 6), 186, 186 },
                       SideBySideCase { "ShortHostBlocks", noteRange (60, 9), 64, 64 },
                       SideBySideCase { "JustOverThreeSegments", noteRange (60, 7), 49, 64 },
                       SideBySideCase { "LongBlocks", noteRange (48, 13), 4096, 4096 }),
    [] (const ::testing::TestParamInfo<SideBySideCase>& param) { return std::string (param.param.name); });

// Short blocks: up to seven samples the notes run in one chain, sample by sample (with or
// without wide lanes); from eight, with wide lanes, four at a time a sample apart.
class ShortBlockNotes : public ::testing::TestWithParam<SideBySideCase>
{
};

// There is no availability skip here, because short blocks are also run sample by sample without
// wide lanes.
TEST_P (ShortBlockNotes, LeaveExactlyWhatNotesOneAfterTheOtherLeave)
{
    expectSameAsOneAfterTheOther (GetParam());
}

/** A case of blocks this short, over about as much audio as the long cases (the loud and quiet
    stretches, the damaged samples), with the fades some hundred milliseconds apart. */
SideBySideCase shortBlocks (const char* name, std::vector<int> notes, int blockSize, int preparedBlock)
{
    SideBySideCase c { name, std::move (notes), blockSize, preparedBlock };
    // The count is rounded up: for blockSize 7, (6144 + 6) / 7 = 878 blocks, which is 6146 samples
    // and so covers both damaged samples. The fades fall at 2048 / 7 = 292 and 4096 / 7 = 585.
    c.numBlocks = (12 * 512 + blockSize - 1) / blockSize;
    c.fadeOutBlock = 4 * 512 / blockSize;
    c.fadeInBlock = 8 * 512 / blockSize;
    return c;
}

// These helpers take the case by value and return the modified copy, so they can be nested around
// shortBlocks.
SideBySideCase withSidechain (SideBySideCase c, int shortBy = 0)
{
    c.sidechain = true;
    c.sidechainShortBy = shortBy;
    return c;
}

SideBySideCase withFades (SideBySideCase c)
{
    c.fadeSomeNotes = true;
    return c;
}

SideBySideCase withNonFinite (SideBySideCase c)
{
    c.nonFinite = true;
    return c;
}

// The last two cases give blocks longer than the prepared size: 40 against 16, and 12 against 5.
INSTANTIATE_TEST_SUITE_P (
    Cases, ShortBlockNotes,
    ::testing::Values (shortBlocks ("OneSample", noteRange (60, 9), 1, 64),
                       shortBlocks ("TwoSamples", noteRange (60, 9), 2, 512),
                       shortBlocks ("ThreeSamples", noteRange (58, 11), 3, 3),
                       shortBlocks ("SevenSamples", noteRange (60, 9), 7, 64),
                       shortBlocks ("SixteenSamples", noteRange (60, 9), 16, 16),
                       shortBlocks ("SixtyThreeSamples", noteRange (60, 9), 63, 64),
                       shortBlocks ("OneNote", noteRange (60, 1), 7, 64),
                       shortBlocks ("IdleNotesInBetween", noteRange (40, 20, 3), 3, 64),
                       withFades (shortBlocks ("NotesFadingOutAndIn", noteRange (58, 11), 7, 64)),
                       withFades (shortBlocks ("NotesFadingOneSampleBlocks", noteRange (58, 11), 1, 64)),
                       withSidechain (shortBlocks ("SidechainFeedsTheDetectors", noteRange (60, 9), 7, 64)),
                       withSidechain (shortBlocks ("ShortSidechainBlock", noteRange (60, 9), 16, 64), 5),
                       withSidechain (withFades (shortBlocks ("SidechainWithNotesFading", noteRange (55, 10), 3, 64))),
                       withNonFinite (shortBlocks ("NonFiniteInput", noteRange (60, 8), 7, 64)),
                       withNonFinite (shortBlocks ("NonFiniteInputOneSampleBlocks", noteRange (60, 8), 1, 64)),
                       withNonFinite (shortBlocks ("NonFiniteInputSixteenSamples", noteRange (60, 8), 16, 64)),
                       withFades (shortBlocks ("NotesFadingSixtyThreeSamples", noteRange (58, 11), 63, 64)),
                       shortBlocks ("EightSamples", noteRange (60, 9), 8, 64),
                       shortBlocks ("OneMoreThanTheUpdateInterval", noteRange (60, 9), 37, 64),
                       // Longer than the prepared size: the bank takes it in parts.
                       shortBlocks ("BlockLongerThanPrepared", noteRange (60, 6), 40, 16),
                       shortBlocks ("BlockLongerThanPreparedInShortParts", noteRange (60, 6), 12, 5)),
    [] (const ::testing::TestParamInfo<SideBySideCase>& param) { return std::string (param.param.name); });
