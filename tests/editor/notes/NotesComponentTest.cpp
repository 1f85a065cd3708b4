#include "editor/notes/NotesComponent.h"
#include "editor/scale/ScalePresetBox.h"
#include "editor/scale/ScalePresetWindow.h"
#include "tests/editor/scale/ScaleTestSupport.h"

#include <thread>

using namespace ScaleTest;

namespace
{
constexpr int editorWidth = 1313;
constexpr int eNote = 4;

/** The six panels and the scale selector as the main view wires them. */
struct NotesPanels : public ScaleFixture
{
    NotesPanels()
    {
        for (int band = 0; band < 6; ++band)
        {
            auto* panel = panels.add (std::make_unique<NotesComponent> (processor, band));
            panel->setSize (editorWidth, 60);
            panel->onTranspose = [this] (bool up, bool allBands) { box.transposeRoot (up, allBands); };
        }
    }

    void setGlobal (bool global)  { state().setProperty ("scale_global_state", global, nullptr); }
    NoteButton& noteButton (int band, int note)  { return panels[band]->getButton (note + 1); }
    NoteButton& minus (int band)  { return panels[band]->getButton (0); }
    NoteButton& plus (int band)  { return panels[band]->getButton (13); }

    ScalePresetWindow window { processor };
    ScalePresetBox box { processor, window };
    juce::OwnedArray<NotesComponent> panels;
};
} // namespace

TEST_F (NotesPanels, TheFourteenButtonsSitInARow)
{
    const auto& panel = *panels[0];

    for (int i = 0; i < NotesComponent::numButtons; ++i)
    {
        auto& button = panels[0]->getButton (i);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3 + 93 * i, 0, 87, 60)) << i;
    }

    EXPECT_EQ (panel.getNumChildComponents(), 14);
}

TEST_F (NotesPanels, ANoteClickChangesOneBandOrGivesEveryBandItsPattern)
{
    struct Case { bool global; int expectedWrites; };

    for (const auto c : { Case { false, 1 }, Case { true, 6 } })
    {
        SCOPED_TRACE (c.global ? "global" : "one band");
        setGlobal (c.global);

        for (int band = 0; band < 6; ++band)
        {
            setToggles (band, cMajor);
            setScaleProperties (band, 0, 0);
        }

        // Band 0 differs, in A minor's notes plus F#.
        setToggles (0, cMajor | (1 << 6));
        setScaleProperties (0, 9, 1);

        HostNotificationCounter notifications (processor);
        ZelvarTest::TestWindow host (*panels[3]);
        host.click (noteButton (3, eNote), centreOf (noteButton (3, eNote)));

        const auto expected = cMajor & ~(1 << eNote);
        EXPECT_EQ (togglesOf (3), expected);

        for (int band : { 0, 1, 2, 4, 5 })
        {
            const auto own = band == 0 ? (cMajor | (1 << 6)) : cMajor;
            EXPECT_EQ (togglesOf (band), c.global ? expected : own) << band;
        }

        // Only notes that differ are written; roots and types stay.
        EXPECT_EQ (notifications.count, c.global ? 1 + 4 + 2 : 1);
        EXPECT_EQ (rootOf (0), 9);
        EXPECT_EQ (keyOf (0), 1);
        EXPECT_FALSE (noteButton (3, eNote).getToggleState());
    }
}

TEST_F (NotesPanels, TransposingShiftsThePatternAndTheRoot)
{
    struct Case { bool global; bool up; int pattern; int root; int writesPerBand; };
    const Case cases[] {
        { false, false, bMajor, 11, 10 },
        { false, true, cSharpMajor, 1, 12 },
        { true, false, bMajor, 11, 10 },
        { true, true, cSharpMajor, 1, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.global ? "global " : "one band ") + (c.up ? "up" : "down"));
        setGlobal (c.global);
        state().setProperty ("selected_bank_index", 3, nullptr);

        for (int band = 0; band < 6; ++band)
        {
            setToggles (band, cMajor);
            setScaleProperties (band, 0, 0);
        }

        HostNotificationCounter notifications (processor);
        ZelvarTest::TestWindow host (*panels[3]);
        auto& button = c.up ? plus (3) : minus (3);
        host.click (button, centreOf (button));

        for (int band = 0; band < 6; ++band)
        {
            const auto moved = c.global || band == 3;
            EXPECT_EQ (togglesOf (band), moved ? c.pattern : cMajor) << band;
            EXPECT_EQ (rootOf (band), moved ? c.root : 0) << band;
            EXPECT_EQ (keyOf (band), 0) << band;
        }

        EXPECT_EQ (notifications.count, c.writesPerBand * (c.global ? 6 : 1));
        EXPECT_LE (notifications.count, 72);
        EXPECT_TRUE (box.doNotesMatchScale());
    }
}

TEST_F (NotesPanels, EveryBandTransposesItsOwnPattern)
{
    setGlobal (true);
    setToggles (0, cMajor);
    setScaleProperties (0, 0, 0);
    setToggles (1, dMajor);
    setScaleProperties (1, 2, 0);

    ZelvarTest::TestWindow host (*panels[1]);
    host.click (plus (1), centreOf (plus (1)));

    EXPECT_EQ (togglesOf (0), cSharpMajor);
    EXPECT_EQ (rootOf (0), 1);
    EXPECT_EQ (togglesOf (1), (dMajor << 1 | dMajor >> 11) & 0xFFF);
    EXPECT_EQ (rootOf (1), 3);
}

TEST_F (NotesPanels, APressOnPlusReleasedOutsideStillTransposes)
{
    setGlobal (false);
    setToggles (2, cMajor);
    ZelvarTest::TestWindow host (*panels[2]);
    host.press (plus (2), centreOf (plus (2)));
    host.release (plus (2), { -40.0f, 10.0f }); // over the B button
    EXPECT_EQ (togglesOf (2), cSharpMajor);
    EXPECT_EQ (togglesOf (3), cMajor);
}

TEST_F (NotesPanels, NoteNamesFollowSharpsAndFlatsAtOnce)
{
    state().setProperty ("use_sharp_notes", false, nullptr);

    for (auto* panel : panels)
    {
        EXPECT_EQ (panel->getButton (2).getShownText(), "db");
        EXPECT_EQ (panel->getButton (1).getShownText(), "c");
    }

    state().setProperty ("use_sharp_notes", true, nullptr);

    for (auto* panel : panels)
        EXPECT_EQ (panel->getButton (2).getShownText(), "c#");
}

TEST_F (NotesPanels, AMissingSharpsSettingShowsSharps)
{
    state().removeProperty ("use_sharp_notes", nullptr);
    NotesComponent panel (processor, 2);
    EXPECT_EQ (panel.getButton (4).getShownText(), "d#");
}

TEST_F (NotesPanels, AHostRestoreSwitchingToFlatsReachesTheButtons)
{
    const auto blob = craftBlob ([] (juce::ValueTree& tree) { tree.setProperty ("use_sharp_notes", false, nullptr); });

    // Preset loads keep the setting; a host restore takes it from the blob.
    std::thread host ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    host.join();

    EXPECT_EQ (panels[4]->getButton (11).getShownText(), "a#") << "touched from the host thread";
    EXPECT_TRUE (pumpUntil ([&] { return panels[4]->getButton (11).getShownText() == "bb"; }));
}

TEST_F (NotesPanels, TheButtonsFollowADetectedKeyFromTheAudioThread)
{
    setGlobal (true);
    std::thread audio ([this] { processor.applyDetectedKey (2); }); // D major
    audio.join();

    EXPECT_TRUE (pumpUntil ([&]
    {
        for (auto* panel : panels)
            for (int note = 0; note < 12; ++note)
                if (panel->getButton (note + 1).getToggleState() != (((dMajor >> note) & 1) != 0))
                    return false;

        return true;
    }));
}

TEST_F (NotesPanels, NoteButtonsShowTheirState)
{
    setToggles (1, cMajor);
    auto& cButton = noteButton (1, 0);
    auto& cSharpButton = noteButton (1, 1);
    pump (50);

    auto inkOf = [] (NoteButton& button)
    {
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        // The text is the only thing drawn in a content colour; find its brightest pixel.
        auto brightest = 0.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

        return brightest;
    };

    EXPECT_GT (inkOf (cButton), 0.9f);
    EXPECT_LT (inkOf (cSharpButton), Theme::noteButtonFill.getBrightness() + 0.01f);

    const auto fill = cButton.createComponentSnapshot (cButton.getLocalBounds()).getPixelAt (5, 5);
    EXPECT_EQ (fill, Theme::noteButtonFill);
    const auto transposeFill = minus (1).createComponentSnapshot (minus (1).getLocalBounds()).getPixelAt (5, 5);
    EXPECT_EQ (transposeFill, Theme::accent);
}

TEST_F (NotesPanels, TheTransposeIconLightsWhileHeldDown)
{
    auto& button = minus (1);
    ZelvarTest::TestWindow host (*panels[1]);

    auto pixelsNear = [&] (juce::Colour colour)
    {
        const auto image = ZelvarTest::render (button);
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (ZelvarTest::colourDistance (image.getPixelAt (x, y), colour) <= 8)
                    ++count;

        return count;
    };

    EXPECT_GT (pixelsNear (Theme::noteButtonContentOff), 10);
    EXPECT_EQ (pixelsNear (Theme::noteButtonContentOn), 0);

    host.press (button, centreOf (button));
    EXPECT_GT (pixelsNear (Theme::noteButtonContentOn), 10);
    EXPECT_EQ (pixelsNear (Theme::noteButtonContentOff), 0);

    host.release (button, centreOf (button));
    EXPECT_EQ (pixelsNear (Theme::noteButtonContentOn), 0);
}
