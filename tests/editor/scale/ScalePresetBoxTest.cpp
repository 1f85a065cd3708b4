/*
 * Drives a scale popup window and the box that opens it, both inside a test host window. Input
 * comes from row clicks, writes to the state tree, restored state blobs and key detection run on
 * other threads. Each test then checks three things: what the selected band, or every band,
 * stores; the box text, which gains a trailing asterisk when a band's note toggles leave its
 * scale; and the window's selected rows. It also counts host notifications and samples the box's
 * white flash after a detection ends. Tests that open the components must call `open()` before
 * touching either of them.
 */
#include "editor/scale/ScalePresetBox.h"
#include "editor/scale/ScalePresetWindow.h"
#include "tests/editor/scale/ScaleTestSupport.h"

#include <thread>

using namespace ScaleTest;

namespace
{
struct ScaleSelector : public ScaleFixture
{
    /** The editor's order: the window first, then the box that feeds it. */
    void open()
    {
        // The box takes a reference to the window, so the window has to exist first.
        window = std::make_unique<ScalePresetWindow> (processor);
        box = std::make_unique<ScalePresetBox> (processor, *window);
        view.setSize (500, 460);
        window->setBounds (0, 0, 500, 400);
        box->setBounds (0, 400, 300, 50);
        view.addAndMakeVisible (*window);
        view.addAndMakeVisible (*box);
        // The host is created last, once both children are laid out, so its clicks land on their
        // final bounds.
        host = std::make_unique<ZelvarTest::TestWindow> (view);
    }

    void selectBand (int band) { state().setProperty ("selected_bank_index", band, nullptr); }

    // The row is scrolled into view first, because `getRowPosition` with `true` gives the row
    // relative to the list. An off-screen row would fall outside the list and the click would miss
    // it.
    void clickRow (juce::ListBox& list, int row)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        const auto rowArea = list.getRowPosition (row, true);
        host->click (list, rowArea.toFloat().getCentre());
    }

    /** What a user does: a root row, then a type row. */
    void choose (int root, int key)
    {
        clickRow (window->getRootList(), root);
        clickRow (window->getKeyList(), key);
    }

    juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        // A fresh snapshot is taken on each call, so the pixel reflects the current paint state,
        // for example partway through a flash.
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
    }

    void TearDown() override
    {
        // The host window goes first so nothing is on screen. The children are detached from the
        // view before they are destroyed. The box goes before the window whose reference it holds.
        // Calling this again only resets pointers that are already null.
        host.reset();
        view.removeAllChildren();
        box.reset();
        window.reset();
    }

    juce::Component view;
    std::unique_ptr<ScalePresetWindow> window;
    std::unique_ptr<ScalePresetBox> box;
    std::unique_ptr<ZelvarTest::TestWindow> host;
};
} // namespace

TEST_F (ScaleSelector, ChoosingAScaleWritesTheSelectedBandOrEveryBand)
{
    // The same scenario runs twice: first writing only the selected band, then writing every band.
    for (const auto global : { false, true })
    {
        SCOPED_TRACE (global ? "global" : "selected band only");
        state().setProperty ("scale_global_state", global, nullptr);

        for (int band = 0; band < 6; ++band)
        {
            // Every band starts at root 9, type 1 with all toggles off, so any band the choice
            // writes stands out.
            setScaleProperties (band, 9, 1);
            setToggles (band, 0);
        }

        selectBand (2);
        open();
        // The counter is created after `open()`, so any writes made while the components are built
        // are not counted.
        HostNotificationCounter notifications (processor);

        choose (2, 2);

        for (int band = 0; band < 6; ++band)
        {
            // For example, in the first pass only band 2 changes. In the second pass all six bands
            // change, which gives the 6 × 12 = 72 notifications checked below.
            const auto written = global || band == 2;
            EXPECT_EQ (rootOf (band), written ? 2 : 9) << band;
            EXPECT_EQ (keyOf (band), written ? 2 : 1) << band;
            EXPECT_EQ (togglesOf (band), written ? dDorian : 0) << band;
        }

        // All twelve toggles of each band are written, with the host told of each.
        EXPECT_EQ (notifications.count, global ? 72 : 12);
        EXPECT_EQ (box->getShownText(), "D Dorian");
        EXPECT_EQ (window->getKeyList().getSelectedRow(), 2);
        // This is called explicitly so the next pass's `open()` builds fresh components. gtest
        // calls it once more at the end.
        TearDown();
    }
}

TEST_F (ScaleSelector, AStrayNoteMarksTheNameUntilItIsBack)
{
    state().setProperty ("scale_global_state", false, nullptr);
    selectBand (2);
    open();
    choose (2, 2);
    ASSERT_EQ (box->getShownText(), "D Dorian");

    // F# is note 6, which is outside D Dorian's seven notes, so the name gains the asterisk.
    setNote (2, 6, true); // F#
    EXPECT_EQ (box->getShownText(), "D Dorian*");

    setNote (2, 6, false);
    EXPECT_EQ (box->getShownText(), "D Dorian");

    // Another band's notes do not mark this band's scale.
    setNote (4, 6, true);
    EXPECT_EQ (box->getShownText(), "D Dorian");
}

TEST_F (ScaleSelector, TheNotesOfBandZeroAreFollowedWhenItIsSelectedAtOpening)
{
    selectBand (0);
    open();
    ASSERT_EQ (box->getCurrentBand(), 0);
    ASSERT_TRUE (box->doNotesMatchScale());

    // Band 0 shows "A Min / C Maj" here. Note 1 (C#) is outside that scale, so turning it on must
    // reach the box from the band it selected at opening.
    setNote (0, 1, true);
    EXPECT_FALSE (box->doNotesMatchScale());
    EXPECT_EQ (box->getShownText(), "A Min / C Maj*");
}

TEST_F (ScaleSelector, SharpsAndFlatsSwitchAtOnce)
{
    selectBand (3);
    open();
    // The global flag is set after opening, so the box must read it when the row is clicked, not
    // when it is built.
    state().setProperty ("scale_global_state", false, nullptr);
    choose (1, 0);
    ASSERT_EQ (box->getShownText(), "C# Maj / A# Min");
    ASSERT_TRUE (window->isShowingSharps());

    // No new choice is made: the flag alone has to respell both the box text and the window's
    // lists.
    state().setProperty ("use_sharp_notes", false, nullptr);
    EXPECT_EQ (box->getShownText(), "Db Maj / Bb Min");
    EXPECT_FALSE (window->isShowingSharps());

    state().setProperty ("use_sharp_notes", true, nullptr);
    EXPECT_EQ (box->getShownText(), "C# Maj / A# Min");
    EXPECT_TRUE (window->isShowingSharps());
}

TEST_F (ScaleSelector, ABandSwitchShowsThatBandAndAppliesTheNextTypeToItsRoot)
{
    state().setProperty ("scale_global_state", false, nullptr);
    // Band 4 has the same root as band 2 but a different type. Band 1 has another root and type 3.
    setScaleProperties (1, 9, 3);
    setScaleProperties (2, 2, 2);
    setScaleProperties (4, 2, 0);
    selectBand (2);
    open();

    // Same root: the type row follows the band.
    selectBand (4);
    // Band 4's toggles were never set to D major, so its name is marked.
    EXPECT_EQ (box->getShownText(), "D Maj / B Min*");
    EXPECT_EQ (window->getRootList().getSelectedRow(), 2);
    EXPECT_EQ (window->getKeyList().getSelectedRow(), 0);

    // Another root: no type row stays selected, and the next type row applies to that root.
    selectBand (1);
    EXPECT_EQ (box->getShownText(), "A Phrygian*");
    EXPECT_EQ (window->getRootList().getSelectedRow(), 9);
    EXPECT_EQ (window->getKeyList().getSelectedRow(), -1);

    // Only band 1 is written, because the global flag is off. The checks on band 4 below confirm
    // that it keeps its scale.
    clickRow (window->getKeyList(), 0);
    EXPECT_EQ (rootOf (1), 9);
    EXPECT_EQ (keyOf (1), 0);
    EXPECT_EQ (togglesOf (1), aMajor);
    EXPECT_EQ (rootOf (4), 2);
    EXPECT_EQ (keyOf (4), 0);
    EXPECT_EQ (box->getShownText(), "A Maj / F# Min");
}

TEST_F (ScaleSelector, ABandOutsideTheSixKeepsTheBandShownLast)
{
    state().setProperty ("scale_global_state", false, nullptr);
    selectBand (5);
    open();

    // Each of these lies outside bands 0 to 5, so the box must keep band 5 and must never build a
    // property name from the stray index.
    for (const auto stray : { -1, 6, 1000 })
    {
        selectBand (stray);
        EXPECT_EQ (box->getCurrentBand(), 5) << stray;
        choose (4, 8);
        EXPECT_EQ (rootOf (5), 4) << stray;
        EXPECT_EQ (box->getShownText(), "E Min Pent") << stray;
        // This resets band 5, so the next pass's `choose (4, 8)` is a real change again.
        choose (9, 1);
    }

    // A property ending in "_-1" would mean the stray band index had been used as a band.
    for (int i = 0; i < state().getNumProperties(); ++i)
        EXPECT_FALSE (state().getPropertyName (i).toString().endsWith ("_-1")) << state().getPropertyName (i).toString();

    // Still listening to band 5's notes.
    setNote (5, 1, true);
    EXPECT_FALSE (box->doNotesMatchScale());
}

TEST_F (ScaleSelector, TheBoxFlashesWhiteWhenADetectionEnds)
{
    open();
    // A pixel near the box's left edge, sampled while no flash is running, gives the resting fill.
    const auto fillAtRest = pixelAt (*box, 2, 25);
    EXPECT_EQ (fillAtRest, Theme::accent);

    state().setProperty ("detection_enabled_id", true, nullptr);
    EXPECT_FALSE (box->isFlashing());

    // Only the change from enabled to disabled starts the flash; turning detection on did not.
    state().setProperty ("detection_enabled_id", false, nullptr);
    EXPECT_TRUE (box->isFlashing());

    auto brightest = 0.0f;
    auto brightestFill = fillAtRest;

    // The peak flash amount and the fill at that moment are recorded on each pump, since the
    // animation rises and falls while the test waits.
    pumpUntil ([&]
    {
        if (box->getFlashAmount() > brightest)
        {
            brightest = box->getFlashAmount();
            brightestFill = pixelAt (*box, 2, 25);
        }

        return ! box->isFlashing();
    });

    EXPECT_FALSE (box->isFlashing());
    EXPECT_GT (brightest, 0.9f);
    // A red channel above 230 at the peak means the fill came close to white.
    EXPECT_GT (brightestFill.getRed(), 230);
    EXPECT_FLOAT_EQ (box->getFlashAmount(), 0.0f);
    EXPECT_EQ (pixelAt (*box, 2, 25), fillAtRest);
}

TEST_F (ScaleSelector, ToggleChangesFromTheAudioThreadArriveOnTheMessageThread)
{
    state().setProperty ("scale_global_state", false, nullptr);
    selectBand (3);
    open();
    ASSERT_TRUE (box->doNotesMatchScale());

    // D major found: the toggles change on the audio thread; the root and type stay until the
    // message thread shows them.
    std::thread audio ([this] { processor.applyDetectedKey (2); });
    audio.join();

    // `join()` has returned, so the toggles already hold D major.
    EXPECT_EQ (togglesOf (3), dMajor);
    // The box has not yet processed the change, because it hears about it on the message thread.
    EXPECT_TRUE (box->doNotesMatchScale()) << "touched from the audio thread";
    EXPECT_TRUE (pumpUntil ([&] { return ! box->doNotesMatchScale(); }));

    // After the detected scale is stored, the box shows D major with no asterisk, since the
    // toggles already match it.
    processor.storeDetectedScale ({ 0, 2 });
    EXPECT_EQ (box->getShownText(), "D Maj / B Min");
}

TEST_F (ScaleSelector, AHostRestoreShowsTheRestoredBandAndFollowsItsNotes)
{
    selectBand (3);
    open();

    // The blob moves the selection to band 1 and gives that band root 4, type 8.
    const auto blob = craftBlob ([] (juce::ValueTree& tree)
    {
        tree.setProperty ("selected_bank_index", 1, nullptr);
        tree.setProperty ("node_root_note_selection_1", 4, nullptr);
        tree.setProperty ("node_key_selection_1", 8, nullptr);
    });

    // The restore runs off the message thread, so the box only catches up once pumped, hence the
    // `pumpUntil` below.
    std::thread hostThread ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    hostThread.join();

    EXPECT_TRUE (pumpUntil ([&] { return box->getCurrentBand() == 1; }));
    EXPECT_EQ (box->getDisplayText(), "E Min Pent");

    // Listening to band 1 now: its toggles decide the mark.
    setToggles (1, eMinorPentatonic);
    EXPECT_TRUE (box->doNotesMatchScale());
    setNote (1, 0, true);
    EXPECT_EQ (box->getShownText(), "E Min Pent*");
}

TEST_F (ScaleSelector, DamagedStoredScalesShowSensibly)
{
    // The stored values are vars, so a non-number such as a string can be stored as well.
    // `rootRow` is the root row the window is expected to select.
    struct Case { juce::var root; juce::var key; int band; const char* shown; int rootRow; };
    // Worked wraps: 14 shows as 2 (D), and -5 as -5 + 12 = 7 (G). The string reads as root 0 (C).
    // Types 99, -3 and 15 are unknown, so only the root is shown.
    const Case cases[] {
        { 14, 99, 3, "D", 2 },
        { -5, 1, 3, "G Min / A# Maj", 7 },
        { 9, -3, 0, "A", 9 },
        { "garbage", 2, 5, "C Dorian", 0 },
        { 2, 15, 3, "D", 2 },
    };

    selectBand (3);
    open();

    for (const auto& c : cases)
    {
        const auto blob = craftBlob ([&] (juce::ValueTree& tree)
        {
            tree.setProperty ("selected_bank_index", c.band, nullptr);
            tree.setProperty ("node_root_note_selection_" + juce::String (c.band), c.root, nullptr);
            tree.setProperty ("node_key_selection_" + juce::String (c.band), c.key, nullptr);
        });

        // This restore is done on the message thread. The pump lets any deferred updates land
        // before the checks.
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        pump (50);

        EXPECT_EQ (box->getDisplayText(), juce::String (c.shown)) << c.root.toString() << " " << c.key.toString();
        EXPECT_EQ (window->getRootList().getSelectedRow(), c.rootRow) << c.root.toString();
        // The box is painted while it still holds the damaged values.
        box->createComponentSnapshot (box->getLocalBounds());

        // An unknown type selects no row; choosing one afterwards repairs the band.
        clickRow (window->getKeyList(), 0);
        EXPECT_EQ (keyOf (c.band), 0);
        EXPECT_EQ (rootOf (c.band), c.rootRow);
    }

    // Moving a damaged root starts from the pitch class it shows.
    const auto blob = craftBlob ([] (juce::ValueTree& tree)
    {
        tree.setProperty ("selected_bank_index", 2, nullptr);
        tree.setProperty ("node_root_note_selection_2", 23, nullptr);
    });
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // The stored 23 is shown as 11 (B). One step up gives 12, which wraps to 0 rather than
    // becoming 24.
    box->transposeRoot (true, false);
    EXPECT_EQ (rootOf (2), 0);
}

TEST_F (ScaleSelector, TransposingMovesTheRootOfOneBandOrOfAll)
{
    selectBand (3);
    open();
    // Band 0 starts at C, so the downward step on every band must wrap it to 11.
    setScaleProperties (0, 0, 0);

    // Upward, selected band only: band 3 moves from root 9 to 10, while band 0 stays at 0. The
    // type is kept.
    box->transposeRoot (true, false);
    EXPECT_EQ (rootOf (3), 10);
    EXPECT_EQ (rootOf (0), 0);
    EXPECT_EQ (keyOf (3), 1);
    EXPECT_EQ (box->getDisplayText(), "A# Min / C# Maj");

    // Downward, every band: 10 becomes 9, 0 wraps to 11, and band 5's 9 becomes 8.
    box->transposeRoot (false, true);
    EXPECT_EQ (rootOf (3), 9);
    EXPECT_EQ (rootOf (0), 11);
    EXPECT_EQ (rootOf (5), 8);
}

TEST_F (ScaleSelector, AClickShowsAndHidesThePopup)
{
    open();
    window->setVisible (false);
    // Each click on the box flips the popup's visibility.
    host->click (*box, centreOf (*box));
    EXPECT_TRUE (window->isVisible());
    host->click (*box, centreOf (*box));
    EXPECT_FALSE (window->isVisible());
}
