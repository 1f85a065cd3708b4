#include "dsp/dynamics/DynamicGain.h"
#include "dsp/band/FilterBank.h"

#include "tests/dsp/FilterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

using namespace FilterTestSupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The gain law as written for the band: c = (T - L)(1 - 1/ratio); a cut starts above the
    threshold and stops at g, a boost starts below it and stops at g. */
double referenceLaw (double g, double level, double threshold, double ratio)
{
    const auto c = (threshold - level) * (1.0 - 1.0 / ratio);

    if (g <= 0.0)
        return level < threshold ? 0.0 : std::max (g, std::min (0.0, c));

    if (level > threshold)
        return 0.0;

    return c < 0.0 ? 0.0 : std::min (g, c);
}

double amplitudeOf (double dBFS) { return std::pow (10.0, dBFS / 20.0); }

/** A sine on a buffer: identical on both channels (all mid), or opposite (all side). */
struct Tone
{
    double hz = 1000.0;
    double dBFS = -8.0;
    bool sideOnly = false;

    float sample (int channel, long index) const
    {
        const auto value = amplitudeOf (dBFS) * std::sin (2.0 * pi * hz * (double) index / rate);
        return (float) (channel == 1 && sideOnly ? -value : value);
    }
};

struct Signals
{
    Tone main;
    std::optional<Tone> sidechain;   // none: the band detects its own signal
    bool silentSidechain = false;    // a sidechain buffer that carries silence
    int mainChannels = 2;
    int sidechainChannels = 2;
};

/** Runs the tones through the bank for settle + measure seconds in 512-sample blocks and returns
    the gain of channel 0 at the main tone's frequency over the measured part, in dB (a
    least-squares fit of the output against the known frequency). */
double measureGainDb (FilterBank& bank, const Signals& signals, double settleSeconds = 1.0, double measureSeconds = 0.5)
{
    const auto settle = (long) (settleSeconds * rate);
    const auto total = settle + (long) (measureSeconds * rate);
    juce::AudioBuffer<float> main (signals.mainChannels, blockSize);
    juce::AudioBuffer<float> sidechain (signals.sidechainChannels, blockSize);
    const auto usesSidechain = signals.sidechain.has_value() || signals.silentSidechain;

    double sumSin = 0.0, sumCos = 0.0;
    long measured = 0;
    const auto w = 2.0 * pi * signals.main.hz / rate;

    for (long start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            for (int c = 0; c < signals.mainChannels; ++c)
                main.setSample (c, i, signals.main.sample (c, start + i));

            for (int c = 0; c < signals.sidechainChannels; ++c)
                sidechain.setSample (c, i, signals.sidechain ? signals.sidechain->sample (c, start + i) : 0.0f);
        }

        // As the effect does: the detector input is handed over before every block.
        bank.setSidechainBuffer (usesSidechain ? &sidechain : nullptr);
        bank.process (main.getArrayOfWritePointers(), signals.mainChannels, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto index = start + i;

            if (index >= settle)
            {
                const auto y = (double) main.getSample (0, i);
                sumSin += y * std::sin (w * (double) index);
                sumCos += y * std::cos (w * (double) index);
                ++measured;
            }
        }
    }

    bank.setSidechainBuffer (nullptr);
    const auto a = 2.0 * sumSin / (double) measured, b = 2.0 * sumCos / (double) measured;
    return toDecibels (std::sqrt (a * a + b * b) / amplitudeOf (signals.main.dBFS));
}

/** What a band that is drawn shows after a steady signal: the gain measured as in measureGainDb,
    and the newest coefficient snapshot of the note (-1 for the band's own filter) that a reader
    a second later takes. The ring is created, by its reader's first call, before the signal runs. */
struct DrawnGain
{
    double gainDb;
    std::optional<CoefficientSnapshot> newest;
};

DrawnGain measureDrawnGain (FilterBank& bank, int note, const Signals& signals)
{
    (void) bank.readSnapshot (note, 0.0f);
    const auto gainDb = measureGainDb (bank, signals);
    return { gainDb, bank.readSnapshot (note, 1000.0f) };
}

struct PeakSettings
{
    float hz = 1000.0f;
    float gain = -12.0f;
    float q = 10.0f;
    float threshold = -20.0f;
    float ratio = 4.0f;
    float attack = 1.0f;
    float release = 1000.0f;
};

std::unique_ptr<FilterBank> makeDynamicBand (int mode, const PeakSettings& s, int channels = 2, int preparedBlock = blockSize)
{
    auto bank = std::make_unique<FilterBank>();
    bank->setFilterMode (mode);
    bank->setFrequency (mode, s.hz);
    bank->setGain (mode, s.gain);
    bank->setQ (mode, s.q);
    bank->setThreshold (s.threshold);
    bank->setRatio (s.ratio);
    bank->setAttack (s.attack);
    bank->setRelease (s.release);
    bank->setDynamic (true);
    bank->prepare (makeSpec (rate, preparedBlock, channels));
    return bank;
}

/** A harmonic band with only one note switched on. */
std::unique_ptr<FilterBank> makeSingleNoteBand (int mode, int note, float noteGain, const PeakSettings& s)
{
    auto bank = std::make_unique<FilterBank>();
    bank->setFilterMode (mode);

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        bank->setNoteEnabled (n, n == note);

    bank->setNoteQ (note, 30.0f);
    bank->setNoteGain (note, noteGain);
    bank->setThreshold (s.threshold);
    bank->setRatio (s.ratio);
    bank->setAttack (s.attack);
    bank->setRelease (s.release);
    bank->setDynamic (true);
    bank->prepare (makeSpec (rate, blockSize, 2));
    return bank;
}

double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

double snapshotGainDb (const CoefficientSnapshot& s, double hz)
{
    return toDecibels (digitalMagnitude (s.b0, s.b1, s.b2, s.a1, s.a2, hz, rate));
}
} // namespace

//==============================================================================
namespace
{
struct LawCase
{
    float gain, threshold, ratio, level, expected;
};

class DynamicGainLawTable : public ::testing::TestWithParam<LawCase> {};
} // namespace

TEST_P (DynamicGainLawTable, FollowsTheCutAndBoostLaw)
{
    const auto& c = GetParam();
    FilterBank bank;
    bank.setThreshold (c.threshold);
    bank.setRatio (c.ratio);
    EXPECT_NEAR (bank.computeDynamicGain (c.gain, c.level), c.expected, 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicGainLawTable,
    ::testing::Values (
        // Cut of -12 dB, threshold -20, ratio 4: (T - L) x 0.75, never beyond -12.
        LawCase { -12.0f, -20.0f, 4.0f, -8.0f, (-20.0f + 8.0f) * 0.75f },
        LawCase { -12.0f, -20.0f, 4.0f, 0.0f, -12.0f },
        LawCase { -12.0f, -20.0f, 4.0f, -25.0f, 0.0f },
        LawCase { -12.0f, -20.0f, 4.0f, -20.0f, 0.0f },
        LawCase { -12.0f, -20.0f, 4.0f, -100.0f, 0.0f },
        // Boost of +6 dB, threshold -20, ratio 2: (T - L) x 0.5, never beyond +6.
        LawCase { 6.0f, -20.0f, 2.0f, -30.0f, (-20.0f + 30.0f) * 0.5f },
        LawCase { 6.0f, -20.0f, 2.0f, -40.0f, 6.0f },
        LawCase { 6.0f, -20.0f, 2.0f, -10.0f, 0.0f },
        LawCase { 6.0f, -20.0f, 2.0f, -100.0f, 6.0f },
        // Ratio 1 is no dynamics at all.
        LawCase { -12.0f, -20.0f, 1.0f, -5.0f, 0.0f },
        LawCase { 6.0f, -20.0f, 1.0f, -50.0f, 0.0f },
        // A ratio below 1 is taken as 1.
        LawCase { -12.0f, -20.0f, 0.5f, -5.0f, 0.0f },
        // No static gain, no dynamic gain.
        LawCase { 0.0f, -20.0f, 4.0f, -5.0f, 0.0f }));

TEST (DynamicGainLevels, FastDecibelsMatchTheLogarithm)
{
    double worst = 0.0;

    for (double dB = -99.9; dB < 40.0; dB += 0.0137)
    {
        const auto x = (float) amplitudeOf (dB);
        worst = std::max (worst, std::abs ((double) DynamicGainLaw::levelDecibels (x) - 20.0 * std::log10 ((double) x)));
    }

    EXPECT_LT (worst, 1.0e-4);
}

TEST (DynamicGainLevels, SilenceAndNonFiniteLevelsCountAsMinus100)
{
    for (auto x : { 0.0f, -0.0f, 1.0e-7f, std::numeric_limits<float>::denorm_min(), -1.0f,
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ (DynamicGainLaw::levelDecibels (x), -100.0f) << x;
}

namespace
{
struct BlockLawCase
{
    float gain, threshold, ratio;
};

class BlockGainLawTable : public ::testing::TestWithParam<BlockLawCase> {};
} // namespace

TEST_P (BlockGainLawTable, MatchesTheLawAtEveryLinearLevel)
{
    const auto& c = GetParam();
    const BlockGainLaw law (c.gain, c.threshold, c.ratio);
    double worst = 0.0;

    for (double dB = -130.0; dB < 20.0; dB += 0.0731)
    {
        const auto mean = (float) amplitudeOf (dB);
        const auto level = std::max (-100.0, 20.0 * std::log10 ((double) mean));
        worst = std::max (worst, std::abs ((double) law (mean) - referenceLaw (c.gain, level, c.threshold, std::max (1.0f, c.ratio))));
    }

    EXPECT_LT (worst, 2.0e-4);
    EXPECT_NEAR (law (0.0f), referenceLaw (c.gain, -100.0, c.threshold, std::max (1.0f, c.ratio)), 1.0e-5);
    EXPECT_NEAR (law (std::numeric_limits<float>::quiet_NaN()), referenceLaw (c.gain, -100.0, c.threshold, std::max (1.0f, c.ratio)), 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (Cases, BlockGainLawTable,
                          ::testing::Values (BlockLawCase { -12.0f, -20.0f, 4.0f }, BlockLawCase { 6.0f, -20.0f, 2.0f },
                                             BlockLawCase { -24.0f, -72.0f, 10.0f }, BlockLawCase { 24.0f, -72.0f, 1.1f },
                                             BlockLawCase { 3.0f, 0.0f, 10.0f }, BlockLawCase { -3.0f, 0.0f, 1.0f },
                                             BlockLawCase { 0.5f, -40.0f, 1.01f }));

TEST (CachedGainLaw, FollowsEveryChangeOfItsSettingsAsAFreshLawWould)
{
    // Each step changes one setting (or none) from the step before; a cache that kept a stale
    // law, or compared the settings too loosely, answers as the law before.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const BlockLawCase steps[] { { -12.0f, -20.0f, 4.0f }, { -12.0f, -20.0f, 4.0f }, { 6.0f, -20.0f, 4.0f },
                                 { 6.0f, -30.0f, 4.0f }, { 6.0f, -30.0f, 1.5f }, { 6.0f, -30.0f, 1.0f },
                                 { nan, -30.0f, 4.0f }, { nan, -30.0f, 4.0f }, { -6.0f, -30.0f, 4.0f },
                                 { -6.0f, -30.0001f, 4.0f }, { 0.0f, -30.0f, 4.0f }, { -12.0f, -20.0f, 4.0f } };
    CachedGainLaw cached;

    for (size_t k = 0; k < std::size (steps); ++k)
    {
        const auto& c = steps[k];
        const auto& law = cached.get (c.gain, c.threshold, c.ratio);
        const BlockGainLaw fresh (c.gain, c.threshold, c.ratio);

        for (double dB = -110.0; dB < 10.0; dB += 0.37)
        {
            const auto mean = (float) amplitudeOf (dB);
            ASSERT_EQ (law (mean), fresh (mean)) << "step " << k << " at " << dB << " dB";
        }

        EXPECT_EQ (law.getThresholdMean(), fresh.getThresholdMean()) << "step " << k;
        EXPECT_EQ (law.getLimitMean(), fresh.getLimitMean()) << "step " << k;
    }
}

//==============================================================================
namespace
{
struct TimingCase
{
    float attackMs, releaseMs;
    double sampleRate;
};

class EnvelopeTiming : public ::testing::TestWithParam<TimingCase> {};

double coefficientFor (double ms, double sampleRate)
{
    return ms == 0.0 ? 0.0 : std::exp (-4.4700360298156738 / (ms * 0.001 * sampleRate));
}
} // namespace

TEST_P (EnvelopeTiming, AStepIsCoveredToWithinOnePointOnePercentInItsTime)
{
    // All but e^-4.47 (1.145 %) of a step is covered after the attack time going up and after
    // the release time coming down, and not a sample earlier; a time of 0 follows at once.
    const auto& c = GetParam();
    constexpr double remainder = 0.011447;

    auto samplesToCover = [] (NoteEnvelope& follower, float from, float to)
    {
        for (int n = 1; n <= 2000000; ++n)
            if (std::abs ((double) follower.process (0, to) - to) <= remainder * std::abs (to - from))
                return n;

        return -1;
    };

    for (const auto rising : { true, false })
    {
        NoteEnvelope follower;
        follower.setAttack (rising ? c.attackMs : 0.0f);
        follower.setRelease (rising ? 0.0f : c.releaseMs);
        follower.prepare (makeSpec (c.sampleRate, 512, 1));

        if (! rising)
            follower.process (0, 9.0f);

        const auto ms = rising ? c.attackMs : c.releaseMs;
        const auto expected = std::max (1, (int) std::lround (ms * 0.001 * c.sampleRate));
        EXPECT_NEAR (samplesToCover (follower, rising ? 0.0f : 9.0f, rising ? 9.0f : 0.0f), expected, 1)
            << (rising ? "attack " : "release ") << ms << " ms at " << c.sampleRate;
    }
}

TEST_P (EnvelopeTiming, ARisingStepArrivesAtTheAttackRate)
{
    const auto& c = GetParam();
    NoteEnvelope follower;
    follower.setAttack (c.attackMs);
    follower.setRelease (c.releaseMs);
    follower.prepare (makeSpec (c.sampleRate, 512, 1));

    const auto a = coefficientFor (c.attackMs, c.sampleRate);
    const auto steps = std::max (1, (int) (c.attackMs * 0.001 * c.sampleRate));
    float out = 0.0f;

    for (int i = 1; i <= steps; ++i)
    {
        out = follower.process (0, 9.0f);
        ASSERT_NEAR (out, 9.0 * (1.0 - std::pow (a, i)), 1.0e-4) << i;
    }

    // After the attack time all but e^-4.47 of the step is covered.
    if (c.attackMs > 0.0f)
    {
        EXPECT_NEAR (out, 9.0 * (1.0 - std::exp (-4.470036)), 0.01);
    }
}

TEST_P (EnvelopeTiming, AFallingStepDecaysAtTheReleaseRate)
{
    const auto& c = GetParam();
    NoteEnvelope follower;
    follower.setAttack (0.0f);
    follower.setRelease (c.releaseMs);
    follower.prepare (makeSpec (c.sampleRate, 512, 1));
    follower.process (0, 9.0f);

    const auto r = coefficientFor (c.releaseMs, c.sampleRate);
    const auto steps = std::max (1, (int) (c.releaseMs * 0.001 * c.sampleRate));

    for (int i = 1; i <= steps; i += 97)
    {
        double expected = 0.0;

        for (int k = (i == 1 ? 1 : i - 96); k <= i; ++k)
            expected = 9.0 * std::pow (r, k);

        float out = 0.0f;

        for (int k = (i == 1 ? 1 : i - 96); k <= i; ++k)
            out = follower.process (0, 0.0f);

        ASSERT_NEAR (out, expected, 1.0e-4) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, EnvelopeTiming,
                          ::testing::Values (TimingCase { 1.0f, 1000.0f, 48000.0 }, TimingCase { 30.0f, 100.0f, 44100.0 },
                                             TimingCase { 500.0f, 5000.0f, 96000.0 }, TimingCase { 0.0f, 0.0f, 48000.0 },
                                             TimingCase { 0.0f, 200.0f, 48000.0 }));

TEST (EnvelopeInput, NonFiniteInputDoesNotStick)
{
    NoteEnvelope follower;
    follower.setAttack (5.0f);
    follower.setRelease (50.0f);
    follower.prepare (makeSpec (rate, 512, 1));

    for (int i = 0; i < 1000; ++i)
        follower.process (0, 6.0f);

    const auto before = follower.process (0, 6.0f);

    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (std::isfinite (follower.process (0, bad)));

    EXPECT_NEAR (follower.process (0, 6.0f), before, 1.0e-3);
}

TEST (EnvelopeInput, ARunEndsWhereTheSameInputsOneAtATimeEnd)
{
    // The dynamic bands step their followers a run at a time; the result must be the follower's
    // own sample-by-sample output, non-finite inputs skipped alike.
    struct Case { float attackMs, releaseMs; int runLength; };
    const Case cases[] { { 1.0f, 1000.0f, 37 }, { 30.0f, 100.0f, 1 }, { 0.0f, 200.0f, 64 }, { 5.0f, 0.0f, 7 } };

    std::vector<float> inputs;

    for (int i = 0; i < 2000; ++i)
        inputs.push_back (i % 300 == 150 ? std::numeric_limits<float>::quiet_NaN()
                                         : (float) (6.0 * std::sin (0.01 * i) * std::sin (0.0007 * i)));

    for (const auto& c : cases)
    {
        NoteEnvelope byRuns, bySamples;

        for (auto* follower : { &byRuns, &bySamples })
        {
            follower->setAttack (c.attackMs);
            follower->setRelease (c.releaseMs);
            follower->prepare (makeSpec (rate, 512, 2));
        }

        for (size_t start = 0; start < inputs.size(); start += (size_t) c.runLength)
        {
            const auto length = std::min ((size_t) c.runLength, inputs.size() - start);
            float last = 0.0f;

            for (size_t i = start; i < start + length; ++i)
                last = bySamples.process (1, inputs[i]);

            const auto result = byRuns.processRun (1, inputs.data() + start, (int) length);
            ASSERT_TRUE (std::isfinite (result)) << c.attackMs << " / " << c.releaseMs << " at " << start;
            ASSERT_EQ (result, last) << c.attackMs << " / " << c.releaseMs << " at " << start;
        }

        // The follower moved, and the other channel kept its own state.
        EXPECT_GT (std::abs (bySamples.process (1, 0.0f)), 0.01f);
        EXPECT_FLOAT_EQ (byRuns.process (0, 0.0f), 0.0f);
    }
}

TEST (EnvelopeChannels, PrepareSizesThePerChannelStateAndResets)
{
    NoteEnvelope follower;
    follower.prepare (makeSpec (rate, 512, 2));
    EXPECT_EQ (follower.getNumChannels(), 2);

    follower.process (0, 3.0f);
    follower.process (1, 5.0f);
    EXPECT_GT (follower.process (1, 5.0f), follower.process (0, 3.0f) * 0.0f);

    follower.prepare (makeSpec (rate, 512, 2));
    EXPECT_EQ (follower.process (0, 0.0f), 0.0f) << "prepare resets";
    EXPECT_EQ (follower.process (5, 7.0f), 7.0f) << "a channel that does not exist passes its input";
}

TEST (EnvelopeBank, SettersReachEveryEnvelope)
{
    FilterBank bank;
    bank.prepare (makeSpec (rate, 512, 2));
    bank.setAttack (20.0f);
    bank.setRelease (300.0f);

    // Note -1 is the band's own follower.
    for (int n = -1; n < FilterBank::numGridNotes; ++n)
    {
        ASSERT_NEAR (bank.getEnvelope (n).getAttackCoeff(), coefficientFor (20.0, rate), 1.0e-12) << n;
        ASSERT_NEAR (bank.getEnvelope (n).getReleaseCoeff(), coefficientFor (300.0, rate), 1.0e-12) << n;
    }

    // The defaults: 1 ms attack and 1000 ms release, whatever the follower's own defaults.
    FilterBank fresh;
    fresh.prepare (makeSpec (rate, 512, 2));
    EXPECT_NEAR (fresh.getEnvelope (3).getAttackCoeff(), std::exp (-4.4700360298156738 / 48.0), 1.0e-12);
    EXPECT_NEAR (fresh.getEnvelope (-1).getReleaseCoeff(), std::exp (-4.4700360298156738 / 48000.0), 1.0e-12);
}

//==============================================================================
namespace
{
struct SteadyCase
{
    float gain, threshold, ratio;
    double dBFS;
};

void PrintTo (const SteadyCase& c, std::ostream* os)
{
    *os << "gain " << c.gain << ", threshold " << c.threshold << ", ratio " << c.ratio << ", sine " << c.dBFS << " dBFS";
}

class DynamicPeakSteadyState : public ::testing::TestWithParam<SteadyCase> {};
} // namespace

TEST_P (DynamicPeakSteadyState, SettlesToTheLawsGainForASteadySine)
{
    const auto& c = GetParam();
    PeakSettings settings;
    settings.gain = c.gain;
    settings.threshold = c.threshold;
    settings.ratio = c.ratio;
    auto bank = makeDynamicBand (FilterMode::peak, settings);

    Signals signals;
    signals.main = { 1000.0, c.dBFS };
    const auto measured = measureGainDb (*bank, signals);

    // The detector is a unit-gain band-pass at the band's frequency, so the level at the sine's
    // peaks is its dBFS; the follower holds those peaks.
    const auto expected = referenceLaw (c.gain, c.dBFS, c.threshold, c.ratio);
    EXPECT_NEAR (bank->getDynamicPeakSection().gainDb, expected, 0.1);
    EXPECT_NEAR (measured, expected, 0.15);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicPeakSteadyState,
    ::testing::Values (SteadyCase { -12.0f, -20.0f, 4.0f, -8.0f },    // 9 dB down
                       SteadyCase { -12.0f, -20.0f, 4.0f, -25.0f },   // untouched
                       SteadyCase { -12.0f, -20.0f, 4.0f, -1.0f },    // limited at -12 dB
                       SteadyCase { -12.0f, -20.0f, 4.0f, -14.0f },
                       SteadyCase { -12.0f, -20.0f, 2.0f, -10.0f },
                       SteadyCase { 6.0f, -20.0f, 2.0f, -30.0f },     // +5 dB
                       SteadyCase { 6.0f, -20.0f, 2.0f, -40.0f },     // the full boost
                       SteadyCase { 6.0f, -20.0f, 2.0f, -10.0f },     // flat
                       SteadyCase { 9.0f, -30.0f, 4.0f, -36.0f },
                       SteadyCase { -12.0f, -20.0f, 1.0f, -3.0f }));  // ratio 1: flat

namespace
{
struct AttackCase
{
    float attackMs;
    double atMs;
};

class DynamicPeakTiming : public ::testing::TestWithParam<AttackCase> {};

/** Runs a 1 kHz sine of the given level for a time, then silence for a time, and returns the
    dynamic peak's gain at the end. */
float gainAfter (FilterBank& bank, double dBFS, double toneMs, double silenceMs)
{
    juce::AudioBuffer<float> block (2, 1);
    const auto toneSamples = (long) std::lround (toneMs * 0.001 * rate);
    const auto total = toneSamples + (long) std::lround (silenceMs * 0.001 * rate);
    const Tone tone { 1000.0, dBFS };

    for (long i = 0; i < total; ++i)
    {
        for (int c = 0; c < 2; ++c)
            block.setSample (c, 0, i < toneSamples ? tone.sample (c, i) : 0.0f);

        bank.process (block.getArrayOfWritePointers(), 2, 1);
    }

    return (float) bank.getDynamicPeakSection().gainDb;
}
} // namespace

TEST_P (DynamicPeakTiming, ACutDeepensAtTheAttackRate)
{
    const auto& c = GetParam();
    PeakSettings settings;
    settings.q = 100.0f;   // a 100 Hz wide detector: it settles within a few milliseconds
    settings.attack = c.attackMs;
    settings.release = 5000.0f;
    auto bank = makeDynamicBand (FilterMode::peak, settings);

    // Target -9 dB; the detector's own rise delays the start by at most 10 ms.
    const auto gain = gainAfter (*bank, -8.0, c.atMs, 0.0);
    const auto earliest = -9.0 * (1.0 - std::exp (-4.470036 * c.atMs / c.attackMs));
    const auto latest = -9.0 * (1.0 - std::exp (-4.470036 * std::max (0.0, c.atMs - 10.0) / c.attackMs));
    EXPECT_GE (gain, earliest - 0.2);
    EXPECT_LE (gain, latest + 0.2);
}

INSTANTIATE_TEST_SUITE_P (Cases, DynamicPeakTiming,
                          ::testing::Values (AttackCase { 200.0f, 50.0 }, AttackCase { 200.0f, 100.0 },
                                             AttackCase { 100.0f, 50.0 }, AttackCase { 400.0f, 150.0 }));

TEST (DynamicPeakTiming, ACutRelaxesAtTheReleaseRate)
{
    struct Case { float releaseMs; double afterMs; };

    for (const auto& c : { Case { 400.0f, 100.0 }, Case { 400.0f, 200.0 }, Case { 1000.0f, 300.0 } })
    {
        PeakSettings settings;
        settings.q = 100.0f;
        settings.attack = 0.0f;
        settings.release = c.releaseMs;
        auto bank = makeDynamicBand (FilterMode::peak, settings);

        // The held cut is -9 dB; the detector rings for at most 5 ms after the tone stops.
        const auto gain = gainAfter (*bank, -8.0, 300.0, c.afterMs);
        const auto mostRelaxed = -9.0 * std::exp (-4.470036 * c.afterMs / c.releaseMs);
        const auto leastRelaxed = -9.0 * std::exp (-4.470036 * (c.afterMs - 5.0) / c.releaseMs);
        EXPECT_LE (gain, mostRelaxed + 0.05) << c.releaseMs << " " << c.afterMs;
        EXPECT_GE (gain, leastRelaxed - 0.05) << c.releaseMs << " " << c.afterMs;
    }
}

TEST (DynamicPeakTiming, ABoostUnderASilentDetectorGrowsAtTheReleaseRate)
{
    PeakSettings settings;
    settings.gain = 6.0f;
    settings.attack = 0.0f;
    settings.release = 400.0f;

    for (double atMs : { 50.0, 200.0, 400.0 })
    {
        auto bank = makeDynamicBand (FilterMode::peak, settings);
        const auto gain = gainAfter (*bank, -120.0, 0.0, atMs);

        // The follower tracks -6 from 0 through its release stage: 6 (1 - r^n).
        const auto samples = atMs * 0.001 * rate;
        const auto r = coefficientFor (400.0, rate);
        EXPECT_NEAR (gain, 6.0 * (1.0 - std::pow (r, samples)), 0.08) << atMs;
    }
}

//==============================================================================
namespace
{
struct DetectionCase
{
    const char* name;
    float gain;
    Signals signals;
    double mainChannels;
    double expectedLevel;   // the level the detector should see, in dBFS; -100 for silence
};

void PrintTo (const DetectionCase& c, std::ostream* os) { *os << c.name; }

class DynamicDetection : public ::testing::TestWithParam<DetectionCase> {};

Signals withSidechain (double mainDb, std::optional<double> sidechainDb, int mainChannels = 2, int sidechainChannels = 2)
{
    Signals s;
    s.main = { 1000.0, mainDb };
    s.mainChannels = mainChannels;
    s.sidechainChannels = sidechainChannels;

    if (sidechainDb)
        s.sidechain = Tone { 1000.0, *sidechainDb };
    else
        s.silentSidechain = true;

    return s;
}

Signals ownSignal (double mainDb, int channels = 2)
{
    Signals s;
    s.main = { 1000.0, mainDb };
    s.mainChannels = channels;
    return s;
}
} // namespace

TEST_P (DynamicDetection, TheSidechainOrTheBandsOwnSignalDrivesTheGain)
{
    const auto& c = GetParam();
    PeakSettings settings;
    settings.gain = c.gain;
    auto bank = makeDynamicBand (FilterMode::peak, settings, c.signals.mainChannels);

    const auto measured = measureGainDb (*bank, c.signals);
    const auto expected = referenceLaw (c.gain, c.expectedLevel, settings.threshold, settings.ratio);
    EXPECT_NEAR (measured, expected, 0.15);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicDetection,
    ::testing::Values (
        DetectionCase { "QuietMainLoudSidechainIsCut", -12.0f, withSidechain (-30.0, -8.0), 2, -8.0 },
        DetectionCase { "LoudMainQuietSidechainIsNotCut", -12.0f, withSidechain (-8.0, -30.0), 2, -30.0 },
        DetectionCase { "OwnSignalWithoutSidechain", -12.0f, ownSignal (-8.0), 2, -8.0 },
        DetectionCase { "QuietOwnSignalIsNotCut", -12.0f, ownSignal (-30.0), 2, -30.0 },
        DetectionCase { "SilentSidechainGivesACutBandNothing", -12.0f, withSidechain (-8.0, std::nullopt), 2, -100.0 },
        DetectionCase { "SilentSidechainGivesABoostBandItsFullBoost", 6.0f, withSidechain (-30.0, std::nullopt), 2, -100.0 },
        DetectionCase { "MonoMainHearsOnlyTheFirstSidechainChannel", -12.0f, withSidechain (-30.0, -8.0, 1, 2), 1, -8.0 },
        DetectionCase { "ExtraSidechainChannelsAreIgnored", -12.0f, withSidechain (-30.0, -8.0, 2, 3), 2, -8.0 },
        DetectionCase { "MonoSidechainOnAStereoBand", -12.0f, withSidechain (-30.0, -8.0, 2, 1), 2, -8.0 }),
    ZelvarTest::CaseName());

TEST (DynamicDetection, OnlyTheSidechainChannelsThatExistAreAveraged)
{
    // A stereo band whose sidechain carries the tone on its left channel only: the level is the
    // mean of |left| and |right| detector outputs, 6 dB below the tone.
    PeakSettings settings;
    auto bank = makeDynamicBand (FilterMode::peak, settings);
    juce::AudioBuffer<float> main (2, blockSize), sidechain (3, blockSize);
    const Tone tone { 1000.0, -2.0 };

    for (long start = 0; start < (long) rate; start += blockSize)
    {
        main.clear();
        sidechain.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            sidechain.setSample (0, i, tone.sample (0, start + i));
            sidechain.setSample (2, i, tone.sample (0, start + i) * 100.0f);   // never read
        }

        bank->setSidechainBuffer (&sidechain);
        bank->process (main.getArrayOfWritePointers(), 2, blockSize);
    }

    const auto halfLevel = -2.0 + toDecibels (0.5);
    EXPECT_NEAR (bank->getDynamicPeakSection().gainDb, referenceLaw (-12.0, halfLevel, -20.0, 4.0), 0.1);
}

TEST (DynamicDetection, ASidechainShorterThanTheBlockIsNotReadPastItsEnd)
{
    // The sidechain claims 100 samples; the memory after them holds a loud tone that must never
    // reach the detector. Past its end the detector hears silence, so a cut band stays flat.
    PeakSettings settings;
    auto bank = makeDynamicBand (FilterMode::peak, settings);
    std::vector<float> left (blockSize), right (blockSize);
    float* sidechainData[] = { left.data(), right.data() };
    juce::AudioBuffer<float> sidechain (sidechainData, 2, 100);
    juce::AudioBuffer<float> main (2, blockSize);
    const Tone loud { 1000.0, 0.0 };

    for (long start = 0; start < (long) rate; start += blockSize)
    {
        main.clear();

        for (int i = 0; i < blockSize; ++i)
            left[(size_t) i] = right[(size_t) i] = i < 100 ? 0.0f : loud.sample (0, start + i);

        bank->setSidechainBuffer (&sidechain);
        bank->process (main.getArrayOfWritePointers(), 2, blockSize);
    }

    EXPECT_NEAR (bank->getDynamicPeakSection().gainDb, 0.0, 1.0e-3);
}

//==============================================================================
namespace
{
struct ShelfCase
{
    const char* name;
    int mode;
    float shelfHz;
    double sineHz;
    bool sideOnly;
    double gainShare;   // of the dynamic gain that the tone's half gets: 1 or 0.5
    double qShare;      // of the band's Q that the member filtering that half has: 1 or 0.5
};

/** The magnitude of the bilinear shelf at hz: A = 10^(G/40), alpha = sin w0 sinh (ln 2 / 2Q),
    s = 2 sqrt (A) alpha, and the textbook numerator and denominator. */
double shelfGainDb (bool low, double f0, double Q, double G, double hz)
{
    const auto A = std::pow (10.0, G / 40.0);
    const auto w0 = 2.0 * pi * f0 / rate;
    const auto cw = std::cos (w0);
    const auto s = 2.0 * std::sqrt (A) * std::sin (w0) * std::sinh (std::log (2.0) / (2.0 * Q));
    const auto sign = low ? 1.0 : -1.0;
    const auto a0 = (A + 1.0) + sign * (A - 1.0) * cw + s;
    const auto b0 = A * ((A + 1.0) - sign * (A - 1.0) * cw + s) / a0;
    const auto b1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cw) / a0;
    const auto b2 = A * ((A + 1.0) - sign * (A - 1.0) * cw - s) / a0;
    const auto a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cw) / a0;
    const auto a2 = ((A + 1.0) + sign * (A - 1.0) * cw - s) / a0;
    return toDecibels (digitalMagnitude (b0, b1, b2, a1, a2, hz, rate));
}

void PrintTo (const ShelfCase& c, std::ostream* os) { *os << c.name; }

class DynamicShelves : public ::testing::TestWithParam<ShelfCase> {};
} // namespace

TEST_P (DynamicShelves, CutTheirPlateauByTheLawsGain)
{
    const auto& c = GetParam();
    PeakSettings settings;
    settings.hz = c.shelfHz;
    settings.q = 0.7071f;
    auto bank = makeDynamicBand (c.mode, settings);

    Signals signals;
    signals.main = { c.sineHz, -8.0, c.sideOnly };
    const auto [measured, snapshot] = measureDrawnGain (*bank, -1, signals);

    // The tone lies inside its detector's pass band, so the detected level is its dBFS.
    const auto low = c.mode == FilterMode::lowShelf || c.mode == FilterMode::magicLowShelf;
    const auto law = referenceLaw (-12.0, -8.0, -20.0, 4.0);
    EXPECT_NEAR (measured, shelfGainDb (low, c.shelfHz, 0.7071 * c.qShare, law * c.gainShare, c.sineHz), 0.1);

    // The newest snapshot is the member that carries the full gain: a cut puts it on the side
    // member of a magic low shelf and on the mid member of a magic high shelf.
    const auto magicLow = c.mode == FilterMode::magicLowShelf;
    const auto& full = bank->getShelfMembers (! low, true)[magicLow ? 1 : 0];
    ASSERT_TRUE (snapshot.has_value());
    EXPECT_EQ (*snapshot, (CoefficientSnapshot { full.b0, full.b1, full.b2, full.a1, full.a2 }));
    EXPECT_NEAR (full.gainDb, law, 0.25) << "the gain at the last update, ripple included";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicShelves,
    ::testing::Values (ShelfCase { "LowShelfMid", FilterMode::lowShelf, 2000.0f, 50.0, false, 1.0, 1.0 },
                       ShelfCase { "LowShelfSide", FilterMode::lowShelf, 2000.0f, 50.0, true, 1.0, 1.0 },
                       ShelfCase { "MagicLowShelfCutsTheMidByHalf", FilterMode::magicLowShelf, 2000.0f, 50.0, false, 0.5, 1.0 },
                       ShelfCase { "MagicLowShelfCutsTheSideFully", FilterMode::magicLowShelf, 2000.0f, 50.0, true, 1.0, 0.5 },
                       ShelfCase { "HighShelfMid", FilterMode::highShelf, 200.0f, 10000.0, false, 1.0, 1.0 },
                       ShelfCase { "MagicHighShelfCutsTheMidFully", FilterMode::magicHighShelf, 200.0f, 10000.0, false, 1.0, 0.5 },
                       ShelfCase { "MagicHighShelfCutsTheSideByHalf", FilterMode::magicHighShelf, 200.0f, 10000.0, true, 0.5, 1.0 }),
    ZelvarTest::CaseName());

TEST (DynamicShelves, AMonoBandFiltersWithTheFirstMemberOnly)
{
    PeakSettings settings;
    settings.hz = 2000.0f;
    settings.q = 0.7071f;
    auto bank = makeDynamicBand (FilterMode::magicLowShelf, settings, 1);

    Signals signals;
    signals.main = { 50.0, -8.0 };
    signals.mainChannels = 1;
    EXPECT_NEAR (measureGainDb (*bank, signals), referenceLaw (-12.0, -8.0, -20.0, 4.0) * 0.5, 0.15);
}

//==============================================================================
namespace
{
struct NoteCase
{
    const char* name;
    int mode, note;
    float noteGain;
    double dBFS;
};

void PrintTo (const NoteCase& c, std::ostream* os) { *os << c.name; }

class DynamicNotes : public ::testing::TestWithParam<NoteCase> {};
} // namespace

TEST_P (DynamicNotes, EachNoteFollowsItsOwnDetector)
{
    const auto& c = GetParam();
    PeakSettings settings;
    auto bank = makeSingleNoteBand (c.mode, c.note, c.noteGain, settings);

    Signals signals;
    signals.main = { noteHz (c.note), c.dBFS };
    const auto [measured, snapshot] = measureDrawnGain (*bank, c.note, signals);
    const auto expected = referenceLaw (c.noteGain, c.dBFS, settings.threshold, settings.ratio);
    EXPECT_NEAR (measured, expected, 0.2);

    ASSERT_TRUE (snapshot.has_value());
    EXPECT_NEAR (snapshotGainDb (*snapshot, noteHz (c.note)), expected, 0.2);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicNotes,
    ::testing::Values (NoteCase { "A4CutByLoudTone", FilterMode::harmonicPeak, 69, -12.0f, -8.0 },
                       NoteCase { "A4QuietToneUntouched", FilterMode::harmonicPeak, 69, -12.0f, -25.0 },
                       NoteCase { "C3BoostedUnderThreshold", FilterMode::harmonicPeakPlusMinus, 48, 6.0f, -35.0 },
                       NoteCase { "E6LimitedCut", FilterMode::harmonicPeak, 88, -6.0f, -2.0 }),
    ZelvarTest::CaseName());

TEST (DynamicNotes, ADisabledNoteFadesOutReturnsToFlatAndForgetsItsEnvelope)
{
    PeakSettings settings;
    auto bank = makeSingleNoteBand (FilterMode::harmonicPeak, 69, -12.0f, settings);
    (void) bank->readSnapshot (69, 0.0f);

    Signals signals;
    signals.main = { 440.0, -8.0 };
    measureGainDb (*bank, signals, 0.5, 0.1);
    ASSERT_LT (bank->getNoteDynamicPeak (69).gainDb, -8.0);

    bank->setNoteEnabled (69, false);
    const auto measured = measureGainDb (*bank, signals, 0.2, 0.2);
    EXPECT_NEAR (measured, 0.0, 0.01) << "the faded note passes the tone";
    EXPECT_EQ (bank->getNoteDynamicPeak (69).gainDb, 0.0);

    const auto snapshot = bank->readSnapshot (69, 10000.0f);
    ASSERT_TRUE (snapshot.has_value());
    EXPECT_NEAR (snapshotGainDb (*snapshot, 440.0), 0.0, 1.0e-6) << "the newest snapshot is flat";
    auto follower = bank->getEnvelope (69);
    EXPECT_EQ (follower.process (0, 0.0f), 0.0f) << "the envelope was reset";
}

//==============================================================================
TEST (DynamicSnapshots, OneSnapshotIsWrittenPerUpdateInterval)
{
    PeakSettings settings;
    auto bank = makeDynamicBand (FilterMode::peak, settings);
    EXPECT_FALSE (bank->getSnapshotRing (-1).exists()) << "no ring before anyone reads";
    EXPECT_FALSE (bank->readSnapshot (-1, 100.0f).has_value()) << "the first read creates the ring";
    auto& ring = *bank->getSnapshotRing (-1).getForWriter();

    juce::AudioBuffer<float> block (2, blockSize);
    long processed = 0;
    const auto interval = bank->getUpdateInterval();
    ASSERT_EQ (interval, (int) std::ceil (48000.0 * (double) 0.00075f));

    for (int size : { 512, 100, 37, 1, 36, 300 })
    {
        block.clear();
        const auto before = ring.getWriteCount();
        bank->process (block.getArrayOfWritePointers(), 2, size);

        // Ticks fall on the running sample counts that are multiples of the interval.
        long ticks = 0;

        for (long i = processed; i < processed + size; ++i)
            ticks += (i % interval == 0) ? 1 : 0;

        processed += size;
        EXPECT_EQ (ring.getWriteCount() - before, (std::uint32_t) ticks) << size;
    }
}

TEST (DynamicSnapshots, TheReaderConsumesAboutAsManyAsWereWrittenInTheElapsedTime)
{
    struct Case { float elapsedMs; };

    for (const auto& c : { Case { 0.5f }, Case { 0.75f }, Case { 1.6f }, Case { 33.33f }, Case { 100.0f } })
    {
        PeakSettings settings;
        auto bank = makeDynamicBand (FilterMode::peak, settings);
        (void) bank->readSnapshot (-1, 0.0f);

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();

        for (int i = 0; i < 40; ++i)
            bank->process (block.getArrayOfWritePointers(), 2, blockSize);

        auto& ring = *bank->getSnapshotRing (-1).getForWriter();
        const auto unread = ring.getNumUnread();
        ASSERT_EQ (unread, 512u) << "40 blocks overfill the ring";

        const auto wanted = (std::uint32_t) std::floor (c.elapsedMs * 0.001f / 0.00075f);
        const auto result = bank->readSnapshot (-1, c.elapsedMs);
        EXPECT_EQ (result.has_value(), wanted > 0) << c.elapsedMs;
        EXPECT_EQ (unread - ring.getNumUnread(), wanted) << c.elapsedMs;
    }
}

TEST (DynamicSnapshots, ReadSnapshotRefusesNotesThatDoNotExist)
{
    FilterBank bank;

    for (int note : { -2, 137, 1000 })
        EXPECT_FALSE (bank.readSnapshot (note, 100.0f).has_value()) << note;
}

TEST (DynamicSnapshots, BanksThatAreNeverReadKeepNoRings)
{
    PeakSettings settings;
    auto bank = makeSingleNoteBand (FilterMode::harmonicPeakPlusMinus, 60, -6.0f, settings);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();

    for (int i = 0; i < 4; ++i)
        bank->process (block.getArrayOfWritePointers(), 2, blockSize);

    EXPECT_FALSE (bank->getSnapshotRing (-1).exists());

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        ASSERT_FALSE (bank->getSnapshotRing (n).exists()) << n;
}

//==============================================================================
namespace
{
struct PartitionCase
{
    int mode;
    int stereoMode;
    bool sidechain;
};

class DynamicPartitions : public ::testing::TestWithParam<PartitionCase> {};

std::unique_ptr<FilterBank> makeBandFor (int mode, int preparedBlock)
{
    PeakSettings settings;
    settings.hz = FilterMode::isHarmonic (mode) ? 440.0f : 800.0f;
    settings.q = mode == FilterMode::peak ? 30.0f : 0.7071f;
    settings.attack = 3.0f;
    settings.release = 60.0f;
    settings.threshold = -30.0f;

    if (FilterMode::isHarmonic (mode))
    {
        auto bank = makeSingleNoteBand (mode, 69, -12.0f, settings);
        bank->setNoteEnabled (64, true);
        bank->setNoteGain (64, 6.0f);
        bank->prepare (makeSpec (rate, preparedBlock, 2));
        return bank;
    }

    return makeDynamicBand (mode, settings, 2, preparedBlock);
}
} // namespace

TEST_P (DynamicPartitions, TheOutputDoesNotDependOnHowTheAudioIsCutIntoBlocks)
{
    const auto& c = GetParam();
    constexpr int total = 4096;
    juce::Random random (7);

    // A bursty tone, so that the gain moves all the time.
    std::vector<std::vector<float>> input (2, std::vector<float> (total)), sidechain (2, std::vector<float> (total));

    for (int i = 0; i < total; ++i)
    {
        const auto burst = (i / 700) % 2 == 0 ? 0.8f : 0.02f;
        const auto tone = (float) std::sin (2.0 * pi * 440.0 * i / rate);
        input[0][(size_t) i] = burst * tone + 0.01f * (random.nextFloat() - 0.5f);
        input[1][(size_t) i] = burst * tone * 0.5f;
        sidechain[0][(size_t) i] = (i / 500) % 2 == 0 ? tone : 0.0f;
        sidechain[1][(size_t) i] = sidechain[0][(size_t) i] * 0.25f;
    }

    auto run = [&] (int preparedBlock, const std::vector<int>& sizes)
    {
        auto bank = makeBandFor (c.mode, preparedBlock);
        bank->setStereoMode (c.stereoMode);
        auto data = input;
        int start = 0;

        for (size_t k = 0; start < total; ++k)
        {
            const auto size = std::min (sizes[k % sizes.size()], total - start);
            float* channels[] = { data[0].data() + start, data[1].data() + start };
            float* side[] = { sidechain[0].data() + start, sidechain[1].data() + start };
            juce::AudioBuffer<float> sidechainView (side, 2, size);
            bank->setSidechainBuffer (c.sidechain ? &sidechainView : nullptr);
            bank->process (channels, 2, size);
            start += size;
        }

        return data;
    };

    const auto reference = run (512, { 512 });

    struct Partition { int preparedBlock; std::vector<int> sizes; };

    for (const auto& p : { Partition { 512, { 100 } }, Partition { 512, { 37, 1, 200, 3 } },
                           Partition { 128, { 512 } }, Partition { 100, { 1000, 7 } } })
    {
        const auto output = run (p.preparedBlock, p.sizes);
        double worst = 0.0;

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) total; ++i)
                worst = std::max (worst, (double) std::abs (output[ch][i] - reference[ch][i]));

        EXPECT_LT (worst, 1.0e-5) << "prepared " << p.preparedBlock << ", first size " << p.sizes.front();
    }

    // And the dynamics really did something.
    double change = 0.0;

    for (size_t i = 0; i < (size_t) total; ++i)
        change = std::max (change, (double) std::abs (reference[0][i] - input[0][i]));

    EXPECT_GT (change, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Cases, DynamicPartitions,
                          ::testing::Values (PartitionCase { FilterMode::peak, StereoMode::stereo, false },
                                             PartitionCase { FilterMode::peak, StereoMode::stereo, true },
                                             PartitionCase { FilterMode::magicLowShelf, StereoMode::stereo, true },
                                             PartitionCase { FilterMode::highShelf, StereoMode::side, false },
                                             PartitionCase { FilterMode::harmonicPeak, StereoMode::stereo, true },
                                             PartitionCase { FilterMode::harmonicPeakPlusMinus, StereoMode::mid, false }));

TEST (DynamicStereo, InMidModeTheSideLeavesTheDynamicBandUntouched)
{
    for (auto mode : { (int) FilterMode::lowShelf, (int) FilterMode::magicHighShelf, (int) FilterMode::peak, (int) FilterMode::harmonicPeak })
    {
        auto bank = makeBandFor (mode, 512);
        bank->setStereoMode (StereoMode::mid);

        juce::Random random (3);
        std::vector<float> left (blockSize), right (blockSize);
        double sideDifference = 0.0;

        for (int round = 0; round < 20; ++round)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                right[(size_t) i] = random.nextFloat() - 0.5f;
            }

            const auto inLeft = left, inRight = right;
            float* channels[] = { left.data(), right.data() };
            bank->process (channels, 2, blockSize);

            for (size_t i = 0; i < (size_t) blockSize; ++i)
                sideDifference = std::max (sideDifference, std::abs ((double) (left[i] - right[i]) - (double) (inLeft[i] - inRight[i])) * 0.5);
        }

        EXPECT_LT (sideDifference, 1.0e-6) << mode;
    }
}

//==============================================================================
namespace
{
struct NonFiniteCase
{
    const char* name;
    int mode;
    bool inMain, inSidechain;
};

void PrintTo (const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

class DynamicRecovery : public ::testing::TestWithParam<NonFiniteCase> {};
} // namespace

TEST_P (DynamicRecovery, NaNAndInfinityDoNotStickInEnvelopesOrFilters)
{
    const auto& c = GetParam();
    auto bank = makeBandFor (c.mode, blockSize);
    const auto hz = FilterMode::isHarmonic (c.mode) ? 440.0 : (c.mode == FilterMode::peak ? 800.0 : 100.0);

    Signals signals;
    signals.main = { hz, -6.0 };
    signals.sidechain = Tone { hz, -6.0 };
    const auto before = measureGainDb (*bank, signals, 0.5, 0.25);

    juce::AudioBuffer<float> main (2, blockSize), sidechain (2, blockSize);
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (int i = 0; i < blockSize; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto bad = (i % 3 == 0) ? nan : (ch == 0 ? inf : -inf);
            main.setSample (ch, i, c.inMain ? bad : 0.1f);
            sidechain.setSample (ch, i, c.inSidechain ? bad : 0.1f);
        }
    }

    bank->setSidechainBuffer (&sidechain);
    bank->process (main.getArrayOfWritePointers(), 2, blockSize);

    // A copy of each follower (note -1: the band's) shows where its next step would go.
    for (int n = -1; n < FilterBank::numGridNotes; ++n)
    {
        auto follower = bank->getEnvelope (n);
        ASSERT_TRUE (std::isfinite (follower.process (0, 0.0f))) << n;
    }

    // The same steady tones afterwards settle where they did before.
    const auto after = measureGainDb (*bank, signals, 1.5, 0.25);
    EXPECT_TRUE (std::isfinite (after));
    EXPECT_NEAR (after, before, 0.2);
    EXPECT_TRUE (std::isfinite (bank->getDynamicPeakSection().gainDb));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DynamicRecovery,
    ::testing::Values (NonFiniteCase { "PeakMain", FilterMode::peak, true, false },
                       NonFiniteCase { "PeakSidechain", FilterMode::peak, false, true },
                       NonFiniteCase { "ShelfBoth", FilterMode::lowShelf, true, true },
                       NonFiniteCase { "MagicShelfSidechain", FilterMode::magicLowShelf, false, true },
                       NonFiniteCase { "HarmonicMain", FilterMode::harmonicPeak, true, false },
                       NonFiniteCase { "HarmonicSidechain", FilterMode::harmonicPeakPlusMinus, false, true }),
    ZelvarTest::CaseName());

//==============================================================================
TEST (DynamicRealtime, SteadyDynamicProcessingDoesNotAllocate)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    struct Case { int mode; bool sidechain; bool rings; int stereoMode; };

    for (const auto& c : { Case { FilterMode::peak, true, true, StereoMode::stereo },
                           Case { FilterMode::peak, false, false, StereoMode::side },
                           Case { FilterMode::magicLowShelf, true, true, StereoMode::stereo },
                           Case { FilterMode::highShelf, false, true, StereoMode::mid },
                           Case { FilterMode::harmonicPeakPlusMinus, true, true, StereoMode::stereo },
                           Case { FilterMode::harmonicPeak, false, false, StereoMode::stereo } })
    {
        auto bank = makeBandFor (c.mode, blockSize);
        bank->setStereoMode (c.stereoMode);

        if (FilterMode::isHarmonic (c.mode))
            for (int n = 40; n < 100; ++n)
            {
                bank->setNoteEnabled (n, true);
                bank->setNoteGain (n, n % 2 == 0 ? -6.0f : 6.0f);
            }

        if (c.rings)
        {
            (void) bank->readSnapshot (-1, 0.0f);

            for (int n = 0; n < FilterBank::numGridNotes; ++n)
                (void) bank->readSnapshot (n, 0.0f);
        }

        juce::AudioBuffer<float> main (2, blockSize), sidechain (2, blockSize);
        juce::Random random (9);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                main.setSample (ch, i, random.nextFloat() - 0.5f);
                sidechain.setSample (ch, i, random.nextFloat() - 0.5f);
            }

        bank->setSidechainBuffer (c.sidechain ? &sidechain : nullptr);
        const auto pointers = main.getArrayOfWritePointers();
        bank->process (pointers, 2, blockSize);

        std::size_t allocations = 0;
        {
            ZelvarTest::AllocationScope scope;

            for (int i = 0; i < 50; ++i)
            {
                bank->process (pointers, 2, blockSize);
                bank->process (pointers, 2, 100);
            }

            // Parameter moves on the audio thread, and the dynamic flag going off and on.
            bank->setThreshold (-10.0f);
            bank->setRatio (8.0f);
            bank->setAttack (12.0f);
            bank->setRelease (250.0f);
            bank->setDynamic (false);
            bank->process (pointers, 2, blockSize);
            bank->setDynamic (true);
            bank->process (pointers, 2, blockSize);

            if (FilterMode::isHarmonic (c.mode))
            {
                bank->setNoteEnabled (50, false);

                for (int i = 0; i < 10; ++i)
                    bank->process (pointers, 2, blockSize);
            }

            allocations = scope.getAllocationCount();
        }

        EXPECT_EQ (allocations, 0u) << "mode " << c.mode;
    }
}
