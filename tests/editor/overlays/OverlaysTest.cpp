#include "editor/overlays/OpacityComponent.h"
#include "editor/overlays/OverlayComponent.h"
#include "editor/overlays/SaveButton.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/theme/Theme.h"

using ZelvarTest::coloursNear;
using ZelvarTest::pixelAt;

TEST (BypassOverlay, DimsEverythingAndShowsTheBoxCentred)
{
    ZelvarEQAudioProcessor processor;
    OpacityComponent overlay (processor.getParameterManager());
    overlay.setSize (1439, 1022);

    EXPECT_EQ (overlay.getBoxBounds(), juce::Rectangle<float> (569.5f, 461.0f, 300.0f, 100.0f));

    const auto image = ZelvarTest::render (overlay, juce::Colours::white);
    EXPECT_TRUE (coloursNear (pixelAt (image, 5, 5), juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (0.4f))));
    EXPECT_TRUE (coloursNear (pixelAt (image, 575, 555), Theme::accent)) << "inside the box, off the text";

    // Inside the box, clear of its rounded corners.
    const auto title = ZelvarTest::inkBounds (image, { 576, 466, 286, 45 }, Theme::accent);
    const auto hint = ZelvarTest::inkBounds (image, { 576, 511, 286, 44 }, Theme::accent);
    ASSERT_FALSE (title.isEmpty());
    ASSERT_FALSE (hint.isEmpty());
    EXPECT_NEAR (title.getCentreX(), 719, 3) << "\"Bypass\" is centred";
    EXPECT_NEAR (hint.getCentreX(), 719, 3);
    EXPECT_GT (hint.getWidth(), title.getWidth()) << "the hint line is the longer text";
    EXPECT_GE (hint.getX(), 576) << "the whole hint fits the box";
    EXPECT_LE (hint.getRight(), 862);
}

TEST (BypassOverlay, ClickTurnsThePlugInOnAndHidesTheOverlay)
{
    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    OpacityComponent overlay (manager);
    overlay.setSize (400, 300);
    ZelvarTest::TestWindow window (overlay);

    manager.setParameterValue ("int_bypass", 1.0f, true);
    overlay.setVisible (true);
    window.click ({ 10.0f, 290.0f });

    EXPECT_EQ (manager.getParameterValue ("int_bypass"), 0.0f);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (FrameArtwork, FramesTheGraphWindowAndLetsClicksThrough)
{
    OverlayComponent artwork;
    artwork.setSize (1439, 1022);
    ASSERT_TRUE (artwork.hasArtwork());
    bool clicks = true, childClicks = true;
    artwork.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    const auto image = ZelvarTest::render (artwork);
    EXPECT_TRUE (coloursNear (pixelAt (image, 20, 500), juce::Colour (0xFF2E313B), 6)) << "opaque frame beside the graph";
    EXPECT_TRUE (coloursNear (pixelAt (image, 700, 995), juce::Colour (0xFF2E313B), 6)) << "opaque frame under the graph";
    EXPECT_LT (pixelAt (image, 727, 590).getAlpha(), 10) << "transparent over the graph";
    EXPECT_GT (ZelvarTest::inkPixelCount (image, { 72, 38, 300, 50 }, juce::Colour (0xFF2E313B)), 300) << "the logo";

    // The clear part lies inside the graph window and covers most of it.
    const auto clear = artwork.getClearArea();
    const juce::Rectangle<float> graphWindow { 68.0f, 208.0f, 1318.0f, 764.0f };
    EXPECT_TRUE (graphWindow.contains (clear));
    EXPECT_GT (clear.getWidth() * clear.getHeight(), 0.8f * graphWindow.getWidth() * graphWindow.getHeight());

    juce::Image overGraph (juce::Image::ARGB, 1439, 1022, true);
    {
        juce::Graphics g (overGraph);
        g.fillAll (juce::Colours::red);
        artwork.paintEntireComponent (g, false);
    }

    for (const auto& point : { clear.getTopLeft(), clear.getBottomRight() - juce::Point<float> (1.0f, 1.0f), clear.getCentre() })
        EXPECT_TRUE (coloursNear (pixelAt (overGraph, point.roundToInt()), juce::Colours::red)) << "the graph shows through";
}

namespace
{
/** Answers the save button's dialogs and records what it was asked. */
struct ScriptedDialogs
{
    juce::File fileToChoose;
    bool replaceAnswer = false;
    int replaceQuestions = 0;
    juce::StringArray failures;

    SaveButton::Dialogs make()
    {
        SaveButton::Dialogs dialogs;
        dialogs.chooseFile = [this] (std::function<void (const juce::File&)> chosen) { chosen (fileToChoose); };
        dialogs.confirmReplace = [this] (const juce::File&, std::function<void (bool)> answer)
        {
            ++replaceQuestions;
            answer (replaceAnswer);
        };
        dialogs.showFailure = [this] (const juce::String&, const juce::String& message) { failures.add (message); };
        return dialogs;
    }
};

class PresetSaving : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = ZelvarEQAudioProcessor::getUserPresetsFolder();
        folder.createDirectory();
        button.savePreset = [this] (const juce::File& file) { return processor.getPresetManager()->savePreset (file); };
        button.setDialogs (dialogs.make());
    }

    ZelvarEQAudioProcessor processor;
    SaveButton button;
    ScriptedDialogs dialogs;
    juce::File folder;
};
} // namespace

TEST_F (PresetSaving, ChosenNameIsSavedWithThePresetExtensionAndBecomesCurrent)
{
    struct Case { const char* typed; const char* saved; };
    const Case cases[] { { "Warm Vocal", "Warm Vocal.zeq" }, { "Bright.zeq", "Bright.zeq" }, { "Version 1.2", "Version 1.2.zeq" } };

    for (const auto& testCase : cases)
    {
        dialogs.fileToChoose = folder.getChildFile (testCase.typed);
        const auto expected = folder.getChildFile (testCase.saved);
        expected.deleteFile();

        button.triggerClick();
        ZelvarTest::pumpFor (20);

        EXPECT_TRUE (expected.existsAsFile()) << testCase.typed;
        EXPECT_EQ (processor.getPresetManager()->getCurrentPreset().file, expected);
    }

    EXPECT_EQ (dialogs.replaceQuestions, 0);
    EXPECT_TRUE (dialogs.failures.isEmpty());
}

TEST_F (PresetSaving, ExistingFileIsReplacedOnlyAfterAsking)
{
    const auto file = folder.getChildFile ("Existing.zeq");
    ASSERT_TRUE (file.replaceWithText ("old contents"));
    dialogs.fileToChoose = folder.getChildFile ("Existing");

    dialogs.replaceAnswer = false;
    button.triggerClick();
    ZelvarTest::pumpFor (20);
    EXPECT_EQ (dialogs.replaceQuestions, 1);
    EXPECT_EQ (file.loadFileAsString(), "old contents");

    dialogs.replaceAnswer = true;
    button.triggerClick();
    ZelvarTest::pumpFor (20);
    EXPECT_EQ (dialogs.replaceQuestions, 2);
    EXPECT_NE (file.loadFileAsString(), "old contents");
    EXPECT_EQ (processor.getPresetManager()->getCurrentPreset().file, file);
}

TEST_F (PresetSaving, CancelledDialogChangesNothingAndFailedSaveTellsTheUser)
{
    const auto currentBefore = processor.getPresetManager()->getCurrentPreset();

    dialogs.fileToChoose = juce::File();
    button.triggerClick();
    ZelvarTest::pumpFor (20);
    EXPECT_TRUE (dialogs.failures.isEmpty());
    EXPECT_EQ (processor.getPresetManager()->getCurrentPreset(), currentBefore);

    // A file where the category folder should be: no one can write below it, root included.
    const auto blocker = folder.getParentDirectory().getChildFile ("Blocked");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    dialogs.fileToChoose = blocker.getChildFile ("Cannot Write");
    button.triggerClick();
    ZelvarTest::pumpFor (20);

    ASSERT_EQ (dialogs.failures.size(), 1);
    EXPECT_TRUE (dialogs.failures[0].contains ("Cannot Write.zeq"));
    EXPECT_EQ (processor.getPresetManager()->getCurrentPreset(), currentBefore);

    dialogs.fileToChoose = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Outside");
    button.triggerClick();
    ZelvarTest::pumpFor (20);
    EXPECT_EQ (dialogs.failures.size(), 2) << "a file outside the preset folder is refused, and the user hears of it";
}

TEST (SaveIcon, BrightensWhileThePointerIsOver)
{
    SaveButton button;
    button.setSize (30, 38);
    ZelvarTest::TestWindow window (button);

    const auto brightest = [] (const juce::Image& image)
    {
        float level = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                level = juce::jmax (level, image.getPixelAt (x, y).getFloatAlpha());
        return level;
    };

    window.moveAway();
    const auto idle = brightest (ZelvarTest::render (button));
    window.moveTo ({ 15.0f, 19.0f });
    const auto hovered = brightest (ZelvarTest::render (button));

    EXPECT_NEAR (idle, 0.75f, 0.03f);
    EXPECT_NEAR (hovered, 1.0f, 0.03f);
    EXPECT_EQ (static_cast<const HelpEmitter&> (button).getHelpText(), "Save - Save the current Zelvar EQ configuration as a new preset.");
}
