#include "dsp/band/BandConfiguration.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
const juce::Array<float>& noteGrid()
{
    static const auto grid = EqualiserNoteGrid::makeBaseFrequencies();
    return grid;
}

using Key = std::array<bool, 12>;

// C major, and so A minor: pitch classes 0, 2, 4, 5, 7, 9, 11.
const Key aMinor { true, false, true, false, true, true, false, true, false, true, false, true };

// The defaults of these tests: a harmonic band at A4, A minor, one octave wide.
struct Band : BandSettings
{
    Band()
    {
        frequency = 440.0f;
        gain = 6.0f;
        inKey = aMinor;
        windowWidth = 1.0f;
        q = 50.0f;
        filterMode = FilterMode::harmonicPeak;
        order = 2;
        smartQ = false;
    }

    void apply (FilterBank& bank) const
    {
        configureBand (*this, noteGrid(), bank);
    }
};

std::unique_ptr<FilterBank> configured (const Band& band)
{
    auto bank = std::make_unique<FilterBank>();
    bank->prepare ({ 48000.0, 512, 2 });
    band.apply (*bank);
    return bank;
}

std::set<int> enabledNotes (const FilterBank& bank)
{
    std::set<int> notes;

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        if (bank.isNoteEnabled (n))
            notes.insert (n);

    return notes;
}

/** Reference taper: the note's position across the window in octaves, as a triangle raised to windowQ. */
double referenceTaper (double hz, double centre, double widthOctaves, double windowQ)
{
    const auto position = juce::jlimit (0.0, 1.0, std::log2 (hz / centre) / widthOctaves + 0.5);
    const auto triangle = 1.0 - std::abs (2.0 * position - 1.0);
    return std::pow (triangle, windowQ);
}

double referenceSmartExponent (double hz)
{
    const auto position = juce::jlimit (0.0, 1.0, std::log (juce::jlimit (20.0, 20000.0, hz) / 20.0) / std::log (1000.0));
    return std::pow (juce::jlimit (0.25, 1.0, position * 0.75 / 0.45 + 0.25), 0.25);
}
} // namespace

TEST (HarmonicSelection, AMinorWindowAroundA4)
{
    // The window is [311.13, 622.25] Hz; its edge notes D#4 (63) and D#5 (75) are out of A minor.
    const std::set<int> inKeyInWindow { 64, 65, 67, 69, 71, 72, 74 };
    const std::set<int> outOfKeyInside { 66, 68, 70, 73 };

    struct Case
    {
        const char* name;
        float gain;
        bool autoFlip, inOutScale;
        int mode;
        std::set<int> selected, opposite;
    };

    const Case cases[] {
        { "boost lands on the scale", 6.0f, true, true, FilterMode::harmonicPeak, inKeyInWindow, {} },
        { "cut with auto flip lands outside the scale", -6.0f, true, true, FilterMode::harmonicPeak, outOfKeyInside, {} },
        { "cut without auto flip lands on the scale", -6.0f, false, true, FilterMode::harmonicPeak, inKeyInWindow, {} },
        { "boost with in/out scale off lands outside", 6.0f, true, false, FilterMode::harmonicPeak, outOfKeyInside, {} },
        { "cut with both switches off lands on the scale", -6.0f, true, false, FilterMode::harmonicPeak, inKeyInWindow, {} },
        { "plus/minus boosts the scale and cuts the rest", 6.0f, true, true, FilterMode::harmonicPeakPlusMinus, inKeyInWindow, outOfKeyInside },
    };

    for (const auto& c : cases)
    {
        Band band;
        band.gain = c.gain;
        band.autoFlip = c.autoFlip;
        band.inOutScale = c.inOutScale;
        band.filterMode = c.mode;
        auto bank = configured (band);

        auto enabled = enabledNotes (*bank);
        enabled.erase (63);
        enabled.erase (75);

        std::set<int> expected = c.selected;
        expected.insert (c.opposite.begin(), c.opposite.end());
        EXPECT_EQ (enabled, expected) << c.name;

        for (int n : c.selected)
        {
            const auto hz = (double) EqualiserNoteGrid::getBaseFrequency (n);
            EXPECT_NEAR (bank->getNoteGain (n), c.gain * referenceTaper (hz, 440.0, 1.0, 1.0), 1.0e-4) << c.name << " note " << n;
        }

        for (int n : c.opposite)
        {
            const auto hz = (double) EqualiserNoteGrid::getBaseFrequency (n);
            EXPECT_NEAR (bank->getNoteGain (n), -c.gain * referenceTaper (hz, 440.0, 1.0, 1.0), 1.0e-4) << c.name << " note " << n;
        }
    }
}

TEST (HarmonicSelection, A4TakesTheFullGainAndTheWindowEdgesAreHalfAnOctaveAway)
{
    Band band;
    auto bank = configured (band);

    EXPECT_NEAR (bank->getNoteGain (69), 6.0f, 1.0e-5);
    EXPECT_NEAR (bank->getNoteGain (64), 6.0 * std::log2 (329.6276 / 311.1270) * 2.0, 1.0e-3);
    EXPECT_FALSE (bank->isNoteEnabled (62));
    EXPECT_FALSE (bank->isNoteEnabled (76));
}

TEST (HarmonicSelection, ANoteExactlyOnAWindowEdgeIsSelectedAndTheNextOneOutIsNot)
{
    // Windows of two and four octaves around A4 have their edges exactly on the grid's A notes
    // (220 and 880 Hz, 110 and 1760 Hz), which are in A minor; so are G3/G5 and B2/B6 beyond them.
    struct Case { float widthOctaves; int note; bool selected; };
    const Case cases[] {
        { 2.0f, 57, true },  { 2.0f, 81, true },  { 2.0f, 55, false }, { 2.0f, 83, false },
        { 4.0f, 45, true },  { 4.0f, 93, true },  { 4.0f, 43, false }, { 4.0f, 95, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (aMinor[(size_t) EqualiserNoteGrid::getPitchClass (c.note)]) << "note " << c.note << " must be in the key";

        Band band;
        band.windowWidth = c.widthOctaves;
        band.windowQ = 0.0f;
        auto bank = configured (band);

        EXPECT_EQ (bank->isNoteEnabled (c.note), c.selected) << c.widthOctaves << " octaves, note " << c.note;

        if (c.selected)
        {
            EXPECT_NEAR (bank->getNoteGain (c.note), 6.0f, 1.0e-5) << "window Q 0 leaves the edge its full gain";
        }
    }
}

TEST (HarmonicSelection, TaperFollowsTheWindowQExponent)
{
    for (auto windowQ : { 0.0f, 0.5f, 1.0f, 2.0f })
    {
        Band band;
        band.windowQ = windowQ;
        band.windowWidth = 3.0f;
        band.frequency = 1000.0f;
        band.inKey.fill (true);
        auto bank = configured (band);

        const auto lowEdge = 1000.0 / std::pow (2.0, 1.5), highEdge = 1000.0 * std::pow (2.0, 1.5);

        for (int n = 0; n < FilterBank::numGridNotes; ++n)
        {
            const auto hz = (double) EqualiserNoteGrid::getBaseFrequency (n);
            const auto inside = hz > lowEdge * 1.0001 && hz < highEdge * 0.9999;
            const auto outside = hz < lowEdge * 0.9999 || hz > highEdge * 1.0001;

            if (inside)
            {
                EXPECT_TRUE (bank->isNoteEnabled (n)) << n;
                EXPECT_NEAR (bank->getNoteGain (n), 6.0 * referenceTaper (hz, 1000.0, 3.0, windowQ), 2.0e-4) << "windowQ " << windowQ << " note " << n;
            }
            else if (outside)
            {
                EXPECT_FALSE (bank->isNoteEnabled (n)) << n;
            }
        }
    }
}

TEST (HarmonicSelection, WindowQZeroGivesEveryNoteTheFullGainAtTheEdgesToo)
{
    EXPECT_EQ (computeWindowTaper (311.127f, 311.127f, 622.254f, 0.0f), 1.0f);
    EXPECT_EQ (computeWindowTaper (622.254f, 311.127f, 622.254f, 0.0f), 1.0f);
    EXPECT_EQ (computeWindowTaper (311.127f, 311.127f, 622.254f, 1.0f), 0.0f);

    Band band;
    band.windowQ = 0.0f;
    band.inKey.fill (true);
    auto bank = configured (band);

    for (int n : enabledNotes (*bank))
        EXPECT_EQ (bank->getNoteGain (n), 6.0f) << n;
}

TEST (HarmonicSelection, SelectedNotesBelow19HzAreOffButOppositeNotesStay)
{
    for (auto mode : { (int) FilterMode::harmonicPeak, (int) FilterMode::harmonicPeakPlusMinus })
    {
        Band band;
        band.frequency = 20.0f;
        band.windowWidth = 2.0f;
        band.filterMode = mode;
        auto bank = configured (band);

        // Window [10, 40] Hz. C0 16.35 (12) and D0 18.35 (14) are in the scale but below 19 Hz;
        // C#0 17.32 (13) is outside the scale and becomes an opposite note in mode 8.
        EXPECT_FALSE (bank->isNoteEnabled (12));
        EXPECT_FALSE (bank->isNoteEnabled (14));
        EXPECT_TRUE (bank->isNoteEnabled (16)) << "E0 at 20.6 Hz is above the limit";
        EXPECT_EQ (bank->isNoteEnabled (13), mode == FilterMode::harmonicPeakPlusMinus);
        EXPECT_EQ (bank->isNoteEnabled (15), mode == FilterMode::harmonicPeakPlusMinus);

        if (mode == FilterMode::harmonicPeakPlusMinus)
        {
            EXPECT_LT (bank->getNoteGain (13), 0.0f);
        }
    }
}

TEST (HarmonicSelection, CentsOffsetRetunesEveryEnabledNoteAndTheLowerSoloEdge)
{
    for (auto cents : { 100.0f, -37.0f, 0.0f })
    {
        Band band;
        band.centerOffset = cents;
        band.windowWidth = 2.0f;
        auto bank = configured (band);

        const auto ratio = std::pow (2.0, cents / 1200.0);
        const auto enabled = enabledNotes (*bank);
        ASSERT_FALSE (enabled.empty());

        for (int n : enabled)
            EXPECT_NEAR (bank->getNoteFrequency (n), EqualiserNoteGrid::getBaseFrequency (n) * ratio, 1.0e-3) << cents << " note " << n;

        EXPECT_NEAR (bank->getSoloEdgeFilter (0).frequency, EqualiserNoteGrid::getBaseFrequency (*enabled.begin()) * ratio, 1.0e-3) << cents;
        EXPECT_NEAR (bank->getSoloEdgeFilter (1).frequency, EqualiserNoteGrid::getBaseFrequency (*enabled.rbegin()) * ratio, 1.0e-3) << cents;
    }

    // +100 cents puts every note filter on the next semitone.
    Band band;
    band.centerOffset = 100.0f;
    auto bank = configured (band);
    EXPECT_NEAR (bank->getNoteFrequency (69), EqualiserNoteGrid::getBaseFrequency (70), 1.0e-2);
}

TEST (HarmonicSelection, SmartQWidensAndSoftensLowNotesOnly)
{
    for (auto qPercent : { 0.0f, 50.0f, 100.0f })
    {
        Band band;
        band.smartQ = true;
        band.q = qPercent;
        band.frequency = 200.0f;
        band.windowWidth = 5.0f;
        band.windowQ = 0.0f;
        band.inKey.fill (true);
        auto bank = configured (band);

        const auto baseQ = qPercent / 100.0 * 150.0 + 50.0;

        for (int n : enabledNotes (*bank))
        {
            const auto hz = (double) EqualiserNoteGrid::getBaseFrequency (n);
            const auto exponent = referenceSmartExponent (hz);
            EXPECT_NEAR (bank->getNotePeak (n).q, std::pow (baseQ, exponent), 1.0e-3 * baseQ) << qPercent << " note " << n;
            EXPECT_NEAR (bank->getNoteGain (n), 6.0 * exponent, 1.0e-4) << qPercent << " note " << n;

            if (hz > 450.0)
            {
                EXPECT_NEAR (bank->getNotePeak (n).q, baseQ, 1.0e-3) << n;
            }
        }
    }

    EXPECT_NEAR (computeSmartQExponent (20.0f), 0.7071, 1.0e-4);
    EXPECT_NEAR (std::pow (125.0, computeSmartQExponent (20.0f)), 30.4, 0.05);
    EXPECT_EQ (computeSmartQExponent (1000.0f), 1.0f);
}

TEST (HarmonicSelection, WithoutSmartQEveryNoteTakesTheBaseQ)
{
    for (auto [qPercent, baseQ] : { std::pair { 0.0f, 50.0 }, std::pair { 50.0f, 125.0 }, std::pair { 100.0f, 200.0 } })
    {
        Band band;
        band.q = qPercent;
        auto bank = configured (band);

        for (int n : enabledNotes (*bank))
            EXPECT_NEAR (bank->getNotePeak (n).q, baseQ, 1.0e-4) << n;
    }
}

TEST (HarmonicSelection, SoloEdgesFollowTheFirstSelectedAndTheLastEnabledNote)
{
    Band band;
    band.filterMode = FilterMode::harmonicPeakPlusMinus;
    band.windowWidth = 0.9f;
    auto bank = configured (band);

    // Window [322.1, 601.0] Hz: E4 (64) is the first selected note and D5 (74) the last enabled one.
    EXPECT_NEAR (bank->getSoloEdgeFilter (0).frequency, EqualiserNoteGrid::getBaseFrequency (64), 1.0e-3);
    EXPECT_NEAR (bank->getSoloEdgeFilter (1).frequency, EqualiserNoteGrid::getBaseFrequency (74), 1.0e-3);

    band.inKey = Key {};
    band.inKey[2] = true;
    band.apply (*bank);

    // With only D in the scale, D5 (74) is the only selected note: it sets the lower edge although
    // the opposite notes below it are enabled too.
    EXPECT_NEAR (bank->getSoloEdgeFilter (0).frequency, EqualiserNoteGrid::getBaseFrequency (74), 1.0e-3);
    EXPECT_NEAR (bank->getSoloEdgeFilter (1).frequency, EqualiserNoteGrid::getBaseFrequency (74), 1.0e-3);
    EXPECT_TRUE (bank->isNoteEnabled (64));
}

TEST (HarmonicSelection, NoSelectedNoteKeepsTheLowerEdge)
{
    Band band;
    auto bank = configured (band);
    const auto lower = bank->getSoloEdgeFilter (0).frequency;

    band.inKey = Key {};
    band.apply (*bank);

    EXPECT_TRUE (enabledNotes (*bank).empty());
    EXPECT_EQ (bank->getSoloEdgeFilter (0).frequency, lower);
}

TEST (HarmonicSelection, RepeatingTheSameCallRedesignsNothing)
{
    // Every section a harmonic band's configuration can touch: the note filters and the solo edges.
    auto designsSoFar = [] (const FilterBank& bank)
    {
        int designs = 0;

        for (int n = 0; n < FilterBank::numGridNotes; ++n)
            designs += bank.getNotePeak (n).getDesignCount() + bank.getNoteDynamicPeak (n).getDesignCount()
                     + bank.getNoteDetector (n).getDesignCount();

        for (int edge : { 0, 1 })
            for (const auto& stage : bank.getSoloEdgeFilter (edge).stages)
                designs += stage.getDesignCount();

        return designs;
    };

    Band band;
    auto bank = configured (band);
    const auto afterFirstCall = designsSoFar (*bank);

    band.apply (*bank);
    EXPECT_EQ (designsSoFar (*bank), afterFirstCall);

    // The count does see a real change: a wider window moves the solo edges and tunes new notes.
    band.windowWidth = 1.5f;
    band.apply (*bank);
    EXPECT_GT (designsSoFar (*bank), afterFirstCall);
}

TEST (QMapping, ReferencePoints)
{
    struct Case { float percent; double cutAndShelfQ, peakQ; };

    for (auto [percent, cutQ, peakQ] : { Case { 0.0f, 0.1, 0.1 }, Case { 25.0f, 0.1534, 1.0811 }, Case { 50.0f, 0.7071, 10.0 },
                                         Case { 75.0f, 2.6162, 38.373 }, Case { 100.0f, 7.0, 100.0 },
                                         Case { -10.0f, 0.1, 0.1 }, Case { 140.0f, 7.0, 100.0 } })
    {
        for (int mode = 0; mode <= FilterMode::peak; ++mode)
        {
            const auto expected = mode == FilterMode::peak ? peakQ : cutQ;
            EXPECT_NEAR (mapQPercentToFilterQ (percent, mode), expected, expected * 2.0e-4) << percent << " mode " << mode;
        }
    }
}

TEST (QMapping, SingleFilterModesTakeTheMappedQ)
{
    Band band;
    band.q = 75.0f;
    band.frequency = 1000.0f;

    band.filterMode = FilterMode::peak;
    auto bank = configured (band);
    EXPECT_NEAR (bank->getPeakSection().q, 38.373, 0.01);
    EXPECT_NEAR (bank->getDetectorSection().q, 38.373, 0.01);

    band.filterMode = FilterMode::magicHighShelf;
    band.apply (*bank);
    EXPECT_NEAR (bank->getShelfMembers (true, false)[0].q, 2.6162 / 2.0, 1.0e-3);
    EXPECT_NEAR (bank->getShelfMembers (true, false)[1].q, 2.6162, 1.0e-3);

    band.filterMode = FilterMode::lowCut;
    band.order = 4;
    band.apply (*bank);
    EXPECT_NEAR (bank->getLowCut().q, 2.6162, 1.0e-3);
    EXPECT_EQ (bank->getLowCut().order, 4);
    EXPECT_EQ (bank->getFilterOrder(), 4);
}

TEST (SoloEdges, SingleFilterModes)
{
    struct Case { int mode; float frequency, qPercent; double lower, upper; };

    for (auto [mode, frequency, qPercent, lower, upper] : {
             Case { FilterMode::peak, 1000.0f, 50.0f, 1000.0 / 1.025, 1025.0 },
             Case { FilterMode::peak, 1000.0f, 0.0f, 1000.0 / 3.5, 3500.0 },
             Case { FilterMode::peak, 20000.0f, 0.0f, 20000.0 / 3.5, 21000.0 },
             Case { FilterMode::peak, 30.0f, 0.0f, 20.0, 105.0 },
             Case { FilterMode::lowCut, 80.0f, 50.0f, 20.0, 80.0 },
             Case { FilterMode::lowShelf, 150.0f, 50.0f, 20.0, 150.0 },
             Case { FilterMode::magicLowShelf, 300.0f, 50.0f, 20.0, 300.0 },
             Case { FilterMode::highCut, 8000.0f, 50.0f, 8000.0, 21000.0 },
             Case { FilterMode::highShelf, 5000.0f, 50.0f, 5000.0, 21000.0 },
             Case { FilterMode::magicHighShelf, 12000.0f, 50.0f, 12000.0, 21000.0 } })
    {
        Band band;
        band.filterMode = mode;
        band.frequency = frequency;
        band.q = qPercent;
        auto bank = configured (band);

        EXPECT_NEAR (bank->getSoloEdgeFilter (0).frequency, lower, lower * 1.0e-5) << mode << " " << frequency;
        EXPECT_NEAR (bank->getSoloEdgeFilter (1).frequency, upper, upper * 1.0e-5) << mode << " " << frequency;
    }
}

TEST (BandBranches, EachBranchLeavesTheOthersSettingsAlone)
{
    Band band;
    band.filterMode = FilterMode::peak;
    band.gain = 4.0f;
    auto bank = configured (band);
    ASSERT_EQ (bank->getPeakSection().gainDb, 4.0);

    band.filterMode = FilterMode::harmonicPeak;
    band.gain = -2.0f;
    band.apply (*bank);
    EXPECT_EQ (bank->getPeakSection().gainDb, 4.0);
    EXPECT_EQ (bank->getGain(), 4.0f);

    const auto noteGain = bank->getNoteGain (70);
    band.filterMode = FilterMode::lowShelf;
    band.gain = 9.0f;
    band.apply (*bank);
    EXPECT_EQ (bank->getNoteGain (70), noteGain);
    EXPECT_EQ (bank->getShelfMembers (false, false)[0].gainDb, 9.0);
}

TEST (BandPower, PowerOffDisablesTheBankButStillAppliesItsSettings)
{
    Band band;
    band.filterMode = FilterMode::peak;
    band.power = false;
    band.gain = -7.5f;
    band.frequency = 2500.0f;
    auto bank = configured (band);

    EXPECT_FALSE (bank->isEnabled());
    EXPECT_EQ (bank->getPeakSection().gainDb, -7.5);
    EXPECT_EQ (bank->getPeakSection().frequency, 2500.0);
    EXPECT_TRUE (bank->getPeakSection().isEnabled());
}
