/*
 * Tests for the plug-in editor's window: the size it opens at from the stored scale, the saved
 * preference or the display, the limits and aspect the constrainer enforces, keeping the closed
 * size across reopenings, child order and focus, handing the processor's message-thread tick
 * between timers, margin colour under host-forced sizes, and resize-grip drags. Each test builds
 * its own processor and editor. The processor's state tree and its preferences are the channels
 * through which the scale reaches and leaves the editor, so tests set them before constructing the
 * editor.
 */
#include "editor/PluginEditor.h"
#include "processor/state/StateKeys.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/attachments/SliderAttachment.h"

#include <cmath>
#include <thread>

namespace
{
// Gives tests the live state tree by reference, so a property set here is what the editor reads on
// construction and what it writes back on resize.
juce::ValueTree& stateOf (ZelvarEQAudioProcessor& processor)
{
    return processor.getParameterManager().getValueTreeState().state;
}

// Scale at which the 1022-pixel-tall view would fill the primary display's height, or 1 when no
// primary display is reported.
float primaryDisplayScale()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? static_cast<float> (display->totalArea.getHeight()) / 1022.0f : 1.0f;
}

// An expected size of 0 asks the test to compute it from the display: 0.8 of the display scale,
// clamped to 0.5–1.25.
struct OpeningCase
{
    const char* name;
    std::optional<double> storedScale;
    std::optional<double> preferredScale;
    int expectedWidth, expectedHeight;  // 0: 0.8 of the display's height
};
} // namespace

class EditorOpening : public ::testing::TestWithParam<OpeningCase> {};

TEST_P (EditorOpening, OpensAtTheSizeOfItsStartScale)
{
    const auto& testCase = GetParam();
    // Removes any preference file left by earlier runs so that only the case's own preference is
    // seen.
    ZelvarTest::preferencesFile().deleteFile();

    ZelvarEQAudioProcessor processor;

    if (testCase.preferredScale.has_value())
        processor.getPreferences().setValue ("default_ui_scale", *testCase.preferredScale);

    // Removing the property matters as much as setting it: the "no stored" cases must not see a
    // scale from the processor's defaults.
    if (testCase.storedScale.has_value())
        stateOf (processor).setProperty (StateKeys::scaleFactor, *testCase.storedScale, nullptr);
    else
        stateOf (processor).removeProperty (StateKeys::scaleFactor, nullptr);

    auto expectedWidth = testCase.expectedWidth;
    auto expectedHeight = testCase.expectedHeight;

    if (expectedWidth == 0)
    {
        // For example, a 2160-pixel display gives 0.8 × 2160 / 1022 ≈ 1.69, clamped to 1.25, which
        // is 1798 x 1277; a 1080-pixel display gives about 0.845, roughly 1216 x 864.
        const auto scale = juce::jlimit (0.5f, 1.25f, 0.8f * primaryDisplayScale());
        expectedWidth = static_cast<int> (1439.0f * scale);
        expectedHeight = static_cast<int> (1022.0f * scale);
    }

    ZelvarEQPluginEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), expectedWidth);
    EXPECT_EQ (editor.getHeight(), expectedHeight);
    // The main view keeps its design size whatever the window size; only its transform changes.
    EXPECT_EQ (editor.getMainView().getBounds(), juce::Rectangle<int> (0, 0, 1439, 1022));
    // mat00 is the transform's horizontal scale, and it must equal the window height over 1022,
    // within one pixel's worth.
    EXPECT_NEAR (editor.getMainView().getTransform().mat00, editor.getHeight() / 1022.0f, 1.0f / 1022.0f);
}

// Expected sizes truncate 1439 x 1022 times the clamped scale: 2.0 clamps to 1.25 (1798.75 → 1798,
// 1277.5 → 1277), 0.2 clamps to 0.5 (719 x 511), and 0.75 gives 1079 x 766. The lambda makes each
// case's name its test name.
INSTANTIATE_TEST_SUITE_P (
    Scales, EditorOpening,
    ::testing::Values (
        OpeningCase { "stored_above_the_largest", 2.0, std::nullopt, 1798, 1277 },
        OpeningCase { "stored_below_the_smallest", 0.2, std::nullopt, 719, 511 },
        OpeningCase { "stored_one", 1.0, 0.6, 1439, 1022 },
        OpeningCase { "stored_wins_over_the_preference", 0.75, 1.2, 1079, 766 },
        OpeningCase { "no_stored_follows_the_preference", std::nullopt, 0.6, 863, 613 },
        OpeningCase { "nothing_stored_follows_the_display", std::nullopt, std::nullopt, 0, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EditorWindow, MissingPreferenceIsStoredWithTheDisplayDefault)
{
    ZelvarTest::preferencesFile().deleteFile();
    ZelvarEQAudioProcessor processor;
    ZelvarEQPluginEditor editor (processor);

    // The default of -1 makes a missing preference fail the comparison instead of matching by
    // chance.
    const auto stored = processor.getPreferences().getValue ("default_ui_scale", -1.0);
    EXPECT_NEAR (static_cast<double> (stored), 0.8 * primaryDisplayScale(), 1.0e-5);
}

TEST (EditorWindow, ResizeLimitsAndCornerFollowTheScale)
{
    ZelvarEQAudioProcessor processor;
    stateOf (processor).setProperty (StateKeys::scaleFactor, 1.0, nullptr);
    ZelvarEQPluginEditor editor (processor);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The maximum is the view at scale 1.25 and the minimum is the view at scale 0.5, with the
    // design aspect fixed.
    EXPECT_EQ (constrainer->getMaximumWidth(), 1798);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1277);
    EXPECT_EQ (constrainer->getMinimumWidth(), 719);
    EXPECT_EQ (constrainer->getMinimumHeight(), 511);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1439.0 / 1022.0);

    struct Case { float scale; int corner; };

    // The expected corners equal 15 times the scale, truncated: 7.5 gives 7 and 18.75 gives 18.
    for (const auto& testCase : { Case { 1.0f, 15 }, Case { 0.5f, 7 }, Case { 1.25f, 18 } })
    {
        const auto size = ZelvarEQPluginEditor::sizeForScale (testCase.scale);
        editor.setSize (size.x, size.y);

        const auto corner = editor.getResizeCorner().getBounds();
        EXPECT_EQ (corner.getWidth(), testCase.corner) << "scale " << testCase.scale;
        EXPECT_EQ (corner.getHeight(), testCase.corner);
        EXPECT_EQ (corner.getBottomRight(), juce::Point<int> (editor.getWidth(), editor.getHeight()));
        // Resizing writes the new scale back into the state tree, which is what a later editor
        // opens from.
        EXPECT_NEAR (static_cast<double> (stateOf (processor).getProperty (StateKeys::scaleFactor)), testCase.scale, 1.0e-3);
        EXPECT_NEAR (editor.getCurrentScale(), testCase.scale, 1.0e-3);
    }
}

TEST (EditorWindow, ReopeningRestoresExactlyTheClosedSize)
{
    ZelvarEQAudioProcessor processor;
    stateOf (processor).setProperty (StateKeys::scaleFactor, 1.0, nullptr);

    // Sizes the corner can leave behind: the constrainer derives the width from the height or
    // the height from the width, whichever the drag asks for.
    const juce::Point<int> draggedTo[] { { 1000, 700 }, { 1001, 900 }, { 1300, 800 }, { 777, 520 }, { 1797, 1276 }, { 1234, 1000 } };

    // Each closed size is measured from an editor destroyed at the end of its block, so only the
    // processor's state carries it into the reopenings.
    for (const auto dragged : draggedTo)
    {
        juce::Point<int> closedAt;
        {
            ZelvarEQPluginEditor editor (processor);
            auto bounds = editor.getBounds().withSize (dragged.x, dragged.y);
            // The four flags mean a drag of the bottom and right edges only, as the resize corner
            // does, so the constrainer adjusts whichever side the drag calls for.
            editor.getConstrainer()->checkBounds (bounds, editor.getBounds(), { 0, 0, 4000, 4000 },
                                                  false, false, true, true);
            editor.setBounds (bounds);
            closedAt = { editor.getWidth(), editor.getHeight() };
        }

        // Twenty reopenings show that converting between size and stored scale does not drift by a
        // pixel on each round trip.
        for (int reopening = 0; reopening < 20; ++reopening)
        {
            ZelvarEQPluginEditor editor (processor);
            ASSERT_EQ (juce::Point<int> (editor.getWidth(), editor.getHeight()), closedAt)
                << "dragged to " << dragged.x << " x " << dragged.y << ", reopening " << reopening;
        }
    }
}

TEST (EditorWindow, VersionLabelSitsUnderTheMainView)
{
    ZelvarEQAudioProcessor processor;
    ZelvarEQPluginEditor editor (processor);

    EXPECT_EQ (editor.getVersionLabel().getText(), "Version:1.1.0.f0f4321");
    // A lower child index means the label is painted behind the main view.
    EXPECT_LT (editor.getIndexOfChildComponent (&editor.getVersionLabel()), editor.getIndexOfChildComponent (&editor.getMainView()));
    EXPECT_EQ (editor.getVersionLabel().getBounds(), juce::Rectangle<int> (0, 0, editor.getWidth(), 20));
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
    EXPECT_TRUE (editor.getMainView().getWantsKeyboardFocus());
}

TEST (EditorWindow, AnOpenEditorRunsTheProcessorsMessageThreadTickAndTheProcessorRunsItAgainOnceTheEditorGoes)
{
    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    const auto gainId = processor.bandParameters[2]->gain.id;
    auto* gain = manager.getParameter (gainId);
    juce::Slider slider;
    SliderAttachment attachment (manager, gainId, slider);

    // A change made on another thread reaches the widget only at the message thread's tick.
    auto changeOnAnotherThreadReachesTheSlider = [&] (float normalised)
    {
        // The host thread is joined before waiting, so the value has been set and only the
        // message-thread tick is left to deliver it.
        std::thread host ([&] { gain->setValueNotifyingHost (normalised); });
        host.join();
        const auto expected = gain->convertFrom0to1 (normalised);
        return ZelvarTest::pumpUntil ([&] { return std::abs (static_cast<float> (slider.getValue()) - expected) < 1.0e-4f; }, 2000);
    };

    // With no editor, the processor's own timer runs the tick; an open editor takes it over and
    // hands it back once it is destroyed.
    ASSERT_TRUE (processor.isMessageThreadTickOnItsOwnTimer());

    {
        ZelvarEQPluginEditor editor (processor);
        EXPECT_FALSE (processor.isMessageThreadTickOnItsOwnTimer()) << "the processor's timer woke the thread beside the editor's";
        EXPECT_TRUE (changeOnAnotherThreadReachesTheSlider (0.8f)) << "with an editor open, nothing ran the tick";
    }

    EXPECT_TRUE (processor.isMessageThreadTickOnItsOwnTimer());
    EXPECT_TRUE (changeOnAnotherThreadReachesTheSlider (0.3f)) << "once the editor went, nothing ran the tick";
}

// A host may force a size of another aspect: the margins beside the view are the frame's colour,
// the colour of the view's own rim next to them, not a band of another grey.
TEST (EditorWindow, TheMarginsOfAForcedSizeAreTheColourOfTheFrameBesideThem)
{
    ZelvarEQAudioProcessor processor;
    ZelvarEQPluginEditor editor (processor);

    struct Case { int width, height; juce::Point<int> margin; };

    // 1600 x 700 is wider than the view's aspect, so it has margins at left and right, sampled at
    // (10, 350); 900 x 1000 has margins at top and bottom, sampled at (450, 10).
    for (const auto& [width, height, margin] : { Case { 1600, 700, { 10, 350 } }, Case { 900, 1000, { 450, 10 } } })
    {
        editor.setSize (width, height);
        const auto area = editor.getViewArea().toNearestInt();
        ASSERT_FALSE (area.contains (margin)) << width << " x " << height;

        // Just inside the view, level with the margin sample: the frame around the graph.
        const auto inside = area.getX() > 0 ? juce::Point<int> (area.getX() + 3, margin.y) : juce::Point<int> (margin.x, area.getY() + 3);
        const auto image = ZelvarTest::render (editor);
        const auto frame = ZelvarTest::pixelAt (image, inside);
        EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, margin), frame, 3)) << width << " x " << height;
        // The frame itself must be near this grey, so two matching wrong colours still fail.
        EXPECT_TRUE (ZelvarTest::coloursNear (frame, juce::Colour (46, 49, 59), 6)) << width << " x " << height;
    }
}

namespace
{
/** What a plug-in host's window does with the editor: holds it at (0, 0), at a size of its own
    choosing at first, and takes every size the editor asks for. */
struct HostWindowContent : public juce::Component
{
    // Holds the editor without owning it and fills it to the whole content area, as a host gives a
    // size before the editor asks for one.
    HostWindowContent (juce::Component& editorToHold, int width, int height) : editor (editorToHold)
    {
        setSize (width, height);
        addAndMakeVisible (editor);
        editor.setBounds (getLocalBounds());
    }

    // Detaches the editor so it is not left parented to a destroyed component; the editor is
    // declared first in the test, so it outlives this content.
    ~HostWindowContent() override { removeChildComponent (&editor); }

    // Records each bounds the editor takes while held, which is the sequence of sizes the test
    // checks.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            asked.add (editor.getBounds());
    }

    juce::Component& editor;
    juce::Array<juce::Rectangle<int>> asked;
};
} // namespace

// A drag on the grip resizes the window the way the pointer moves, at the view's aspect and
// within its scales, and the window's corner stays put: also in a window the host made larger
// than the view's aspect, where JUCE's grip made the window taller on a drag up and to the left.
TEST (EditorWindow, TheResizeGripFollowsThePointerFromAnySizeTheHostGave)
{
    struct Case { const char* what; int width, height; juce::Point<float> drag; int expectedWidth, expectedHeight; };

    for (const auto& [what, width, height, drag, expectedWidth, expectedHeight] :
         { Case { "own size, down-right", 1151, 817, { 100.0f, 71.0f }, 1251, 888 },
           Case { "own size, up-left", 1151, 817, { -100.0f, -71.0f }, 1051, 746 },
           Case { "wider than the view, up-left", 1600, 700, { -50.0f, -50.0f }, 928, 659 },
           Case { "wider than the view, down-right", 1600, 700, { 60.0f, 40.0f }, 1044, 741 },
           Case { "taller than the view, right", 900, 1000, { 80.0f, 0.0f }, 953, 677 },
           Case { "far out", 1151, 817, { 2000.0f, 2000.0f }, 1798, 1277 },
           Case { "far in", 1151, 817, { -2000.0f, -2000.0f }, 719, 511 } })
    {
        ZelvarEQAudioProcessor processor;
        ZelvarEQPluginEditor editor (processor);
        HostWindowContent content (editor, width, height);
        ZelvarTest::TestWindow window (content);

        // Drops the bounds recorded during construction so that only the sizes asked for during
        // the drag remain.
        content.asked.clear();

        auto& grip = editor.getResizeCorner();
        // The press starts at the grip's centre, expressed in the content's coordinates, where the
        // window delivers its mouse events.
        const auto start = content.getLocalPoint (&grip, grip.getLocalBounds().getCentre().toFloat());
        window.press (content, start);
        // Half-way first, as a person drags: the grip moves with the window under the pointer.
        window.dragTo (content, start + drag * 0.5f);
        window.dragTo (content, start + drag);
        window.release (content, start + drag);

        EXPECT_EQ (editor.getPosition(), juce::Point<int> ()) << what;
        // Two pixels of tolerance absorb rounding from deriving one side from the other at the
        // fixed aspect.
        EXPECT_NEAR (editor.getWidth(), expectedWidth, 2) << what;
        EXPECT_NEAR (editor.getHeight(), expectedHeight, 2) << what;

        // Every size it asked for on the way went with the pointer, never against it; going up
        // and to the left it never asked for more room than the window had.
        for (int i = 0; i < content.asked.size(); ++i)
        {
            const auto asked = content.asked[i];
            EXPECT_EQ (asked.getPosition(), juce::Point<int>()) << what;

            // Only drags with neither component positive are checked against the host's original
            // size.
            if (drag.x <= 0.0f && drag.y <= 0.0f)
            {
                EXPECT_TRUE (asked.getWidth() <= width && asked.getHeight() <= height) << what << ": asked for " << asked.toString();
            }

            if (i > 0)
            {
                const auto step = asked.getBottomRight() - content.asked[i - 1].getBottomRight();
                // Direction comes from the sum of the drag's components, so a purely rightward
                // drag, with 80 + 0 > 0, counts as growing.
                const auto growing = drag.x + drag.y > 0.0f;
                EXPECT_TRUE (growing ? (step.x >= 0 && step.y >= 0) : (step.x <= 0 && step.y <= 0))
                    << what << ": " << content.asked[i - 1].toString() << " then " << asked.toString();
            }
        }
    }
}
