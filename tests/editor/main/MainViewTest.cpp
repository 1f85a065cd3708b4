#include "editor/main/ZelvarEQEditorComponent.h"
#include "processor/state/StateKeys.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/kit/HelpLinks.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

#include <thread>

using ZelvarTest::bandValue;
using ZelvarTest::setBandValue;

namespace
{
const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

class MainViewTest : public ::testing::Test
{
protected:
    MainViewTest()
    {
        view.setBounds (0, 0, 1439, 1022);
    }

    juce::ValueTree& state() { return processor.getParameterManager().getValueTreeState().state; }
    ParameterManager& manager() { return processor.getParameterManager(); }

    void select (int band) { state().setProperty (StateKeys::selectedBankIndex, band, nullptr); }

    static juce::Point<float> centreOf (juce::Component& component)
    {
        return component.getLocalBounds().toFloat().getCentre();
    }

    ZelvarEQAudioProcessor processor;
    ZelvarEQEditorComponent view { processor };
};
} // namespace

TEST_F (MainViewTest, EveryControlSitsAtItsPlaceInTheLayout)
{
    struct Case { const char* name; juce::Component* component; juce::Rectangle<int> bounds; };
    const Case cases[] {
        { "preset display", &view.getPresetDisplay(), { 478, 44, 485, 38 } },
        { "preset window", &view.getPresetWindow(), { 525, 82, 390, 388 } },
        { "save", &view.getSaveButton(), { 878, 44, 30, 38 } },
        { "bypass overlay", &view.getBypassOverlay(), { 0, 0, 1439, 1022 } },
        { "artwork", &view.getArtwork(), { 0, 0, 1439, 1022 } },
        { "band 1", &view.getBandButton (0), { 73, 116, 40, 37 } },
        { "band 6", &view.getBandButton (5), { 313, 116, 40, 37 } },
        { "detect", &view.getDetectButton(), { 478, 116, 134, 37 } },
        { "power", &view.getPowerButton(), { 1328, 42, 40, 37 } },
        { "tooltips", &view.getTooltipsButton(), { 1280, 42, 40, 37 } },
        { "sidechain", &view.getSidechainButton(), { 1232, 42, 40, 37 } },
        { "settings", &view.getSettingsButton(), { 1184, 42, 40, 37 } },
        { "settings window", &view.getSettingsWindow(), { 1009, 84, 380, 200 } },
        { "reset", &view.getResetButton(), { 1136, 42, 40, 37 } },
        { "panels", &view.getPanelsButton(), { 108, 917, 30, 30 } },
        { "scale window", &view.getScaleWindow(), { 550, 160, 340, 388 } },
        { "scale box", &view.getScaleBox(), { 620, 116, 200, 37 } },
        { "Global", &view.getGlobalSwitch(), { 828, 116, 134, 37 } },
        { "scale slots", &view.getScaleSlotSwitch(), { 997, 129, 106, 25 } },
        { "scale switcher label", &view.getScaleSwitcherLabel(), { 997, 107, 106, 25 } },
        { "mono freq label", &view.getMonoFrequencyLabel(), { 1136, 107, 106, 25 } },
        { "stereo width label", &view.getStereoWidthLabel(), { 1262, 107, 106, 25 } },
        { "notes panel", &view.getNotesPanel (2), { 69, 177, 1313, 34 } },
        { "graph", &view.getGraph(), { 68, 208, 1318, 764 } },
        { "scale lock", &view.getScaleLockPanel (4), { 194, 320, 289, 92 } },
        { "band panel", &view.getBandPanel (1), { 194, 758, 1051, 151 } },
        { "help line", &view.getHelpLine(), { 444, 983, 550, 27 } },
        { "logo", &view.getLogoButton(), { 72, 38, 300, 50 } },
        { "input limiter", &view.getInputLimiterSwitch(), { 26, 125, 31, 59 } },
        { "output limiter", &view.getOutputLimiterSwitch(), { 1382, 125, 31, 59 } },
        { "mono frequency", &view.getMonoFrequencyBox(), { 1136, 129, 106, 25 } },
        { "stereo width", &view.getStereoWidthBox(), { 1262, 129, 106, 25 } },
        { "input lamp", &view.getInputLimiterLamp(), { 32, 134, 19, 19 } },
        { "output lamp", &view.getOutputLimiterLamp(), { 1388, 133, 19, 19 } },
        { "input meter", &view.getInputMeter(), { 32, 194, 19, 778 } },
        { "output meter", &view.getOutputMeter(), { 1388, 194, 19, 778 } },
        { "input fader", &view.getInputFader(), { 23, 202, 37, 776 } },
        { "output fader", &view.getOutputFader(), { 1379, 202, 37, 776 } },
        { "input fader label", &view.getInputFaderLabel(), { 13, 983, 57, 20 } },
        { "output fader label", &view.getOutputFaderLabel(), { 1369, 983, 57, 20 } },
    };

    for (const auto& testCase : cases)
    {
        EXPECT_EQ (testCase.component->getBounds(), testCase.bounds) << testCase.name;
        EXPECT_EQ (testCase.component->getParentComponent(), &view) << testCase.name;
    }

    EXPECT_FALSE (view.getSmartQSwitch().isShowing()) << "SmartQ is switched from the settings menu";
    for (auto* child : view.getChildren())
    {
        const auto coversDetect = child->isVisible() && child != &view.getDetectButton() && child != &view.getArtwork()
                                  && child != &view.getBypassOverlay()
                                  && child->getBounds().intersects (view.getDetectButton().getBounds());
        EXPECT_FALSE (coversDetect) << "the detect button is covered at " << child->getBounds().toString();
    }
    EXPECT_EQ (view.getScaleSwitcherLabel().getText(), "scale switcher");
    EXPECT_EQ (view.getMonoFrequencyLabel().getText(), "mono freq");
    EXPECT_EQ (view.getStereoWidthLabel().getText(), "stereo width");
    EXPECT_LT (view.getIndexOfChildComponent (&view.getGraph()), view.getIndexOfChildComponent (&view.getArtwork()))
        << "the frame lies over the graph's edges";
    EXPECT_LT (view.getIndexOfChildComponent (&view.getInputLimiterSwitch()), view.getIndexOfChildComponent (&view.getInputLimiterLamp()))
        << "the lamp lies over its switch and lets its clicks through";
    EXPECT_EQ (view.getInputMeter().findColour (PeakRmsMeter::clipColourId), Theme::lampOn);
    EXPECT_EQ (view.getOutputFader().findColour (0), Theme::faderThumb);
}

TEST_F (MainViewTest, ControlsCarryTheirHelpTexts)
{
    const auto helpOf = [] (juce::Component& component)
    {
        const auto* emitter = dynamic_cast<const HelpEmitter*> (&component);
        return emitter != nullptr ? emitter->getHelpText() : juce::String ("(no emitter)");
    };

    struct Case { juce::Component* component; juce::String text; };
    const Case cases[] {
        { &view.getBandButton (2), "Node 3 - Select EQ Band 3. Double-click to reset to default value. Cmd/Ctrl-click to mute it. "
                                   "Cmd/Ctrl+c to copy and Cmd/Ctrl+v to paste scale and key settings to another node." },
        { &view.getDetectButton(), "Detect - Detect the scale/note data from incoming audio. Click again to stop detection." },
        { &view.getPowerButton(), "Power - Bypass/Enable Zelvar EQ." },
        { &view.getTooltipsButton(), "Tooltips - Enable/Disable Tooltips." },
        { &view.getSidechainButton(), "Turns on/off external sidechain so boost/cut amount changes dynamically based on level of "
                                      "external source when dynamics mode is enabled." },
        { &view.getSettingsButton(), "Settings - Open Zelvar EQ's settings menu." },
        { &view.getResetButton(), "Reset - Resets the plugin to its default state." },
        { view.getScaleSlotSwitch().getButtons()[1], "Click to choose / recall scale preset #2, right click to copy / paste" },
        { &view.getScaleSlotSwitch(), {} },
        { &view.getScaleBox(), "Scale - Browse the library of scales that will apply to the selected EQ band or globally." },
        { &view.getGlobalSwitch(), "Global - Enable/Disable global scale select mode. When enabled, selected scale will be applied "
                                   "to all bands, overriding any existing scale/note selections." },
        { &view.getInputLimiterSwitch(), "Input limiter - Turns on/off input limiter to prevent input signal from clipping. Meter "
                                         "illuminates when input signal is being attenuated by limiter." },
        { &view.getOutputLimiterSwitch(), "Output limiter - Turns on/off output limiter to prevent output signal from clipping. Meter "
                                          "illuminates when output signal is being attenuated by limiter." },
        { &view.getPanelsButton(), "Click here to show/hide parameter boxes." },
        { &view.getInputFader(), "Displays RMS input level (bright) and peak input level (dark)" },
        { &view.getOutputFader(), "Displays RMS output level (bright) and peak output level (dark)" },
        { &view.getMonoFrequencyBox(), "Mono Frequency - Select a frequency threshold below which all signals will be summed to mono. "
                                       "Most sources will benefit from a setting of 200 Hz (requires stereo source). Alt/Option+click to reset." },
        { &view.getStereoWidthBox(), "Stereo Width - Increase or decrease the perceived stereo width. Start with a gentle setting of "
                                     "+25% on stereo signals (requires stereo source). Alt/Option+click to reset." },
        { &view.getSaveButton(), "Save - Save the current Zelvar EQ configuration as a new preset." },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (helpOf (*testCase.component), testCase.text);

    EXPECT_TRUE (helpOf (view.getLogoButton()).contains ("logo"));
    EXPECT_NE (helpOf (view.getSmartQSwitch()), "Undefined");
}

TEST_F (MainViewTest, BandButtonsSelectMuteAndReset)
{
    ZelvarTest::TestWindow window (view);
    auto& button = view.getBandButton (2);

    window.click (button, centreOf (button));
    EXPECT_EQ (static_cast<int> (state()[StateKeys::selectedBankIndex]), 2);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (view.getBandPanel (2).isVisible());
    EXPECT_FALSE (view.getBandPanel (3).isVisible());
    EXPECT_TRUE (view.getNotesPanel (2).isVisible());

    window.click (view.getBandButton (4), centreOf (view.getBandButton (4)), command);
    EXPECT_EQ (bandValue (processor, 4, &BandParameterSet::power), 0.0f) << "Ctrl-click mutes";
    EXPECT_EQ (static_cast<int> (state()[StateKeys::selectedBankIndex]), 2) << "without selecting";
    EXPECT_FALSE (view.getBandButton (4).getToggleState());
    EXPECT_NEAR (view.getBandButton (4).getAlpha(), 0.3f, 0.01f);

    window.click (view.getBandButton (4), centreOf (view.getBandButton (4)), command);
    EXPECT_EQ (bandValue (processor, 4, &BandParameterSet::power), 1.0f);
    EXPECT_FLOAT_EQ (view.getBandButton (4).getAlpha(), 1.0f);

    setBandValue (processor, 0, &BandParameterSet::gain, 7.0f);
    setBandValue (processor, 0, &BandParameterSet::nodeCenter, 1234.0f);
    setBandValue (processor, 0, &BandParameterSet::qFactor, 20.0f);
    window.doubleClick (view.getBandButton (0), centreOf (view.getBandButton (0)));

    const auto& band0 = *processor.bandParameters[0];
    EXPECT_FLOAT_EQ (bandValue (processor, 0, &BandParameterSet::gain), band0.gain.defaultValue);
    EXPECT_NEAR (bandValue (processor, 0, &BandParameterSet::nodeCenter), band0.nodeCenter.defaultValue, 0.01f);
    EXPECT_FLOAT_EQ (bandValue (processor, 0, &BandParameterSet::qFactor), 20.0f) << "only gain and frequency reset";
}

TEST_F (MainViewTest, MutingFromAnotherThreadDimsTheBandButtonOnTheMessageThread)
{
    ZelvarTest::setParameterFromOtherThread (manager(), processor.bandParameters[1]->power.id, 0.0f);
    EXPECT_FLOAT_EQ (view.getBandButton (1).getAlpha(), 1.0f) << "nothing is touched on the automating thread";
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return view.getBandButton (1).getAlpha() < 0.5f; }, 1000));
}

TEST_F (MainViewTest, PanelsButtonShowsOrHidesTheSelectedBandsPanels)
{
    ZelvarTest::TestWindow window (view);
    select (3);
    ASSERT_TRUE (view.getPanelsButton().getToggleState());

    window.click (view.getPanelsButton(), centreOf (view.getPanelsButton()));
    EXPECT_FALSE (static_cast<bool> (state()[StateKeys::panelsShowing]));
    EXPECT_FALSE (view.getBandPanel (3).isVisible());
    EXPECT_FALSE (view.getScaleLockPanel (3).isVisible());
    EXPECT_TRUE (view.getNotesPanel (3).isVisible()) << "the notes panel stays";

    window.click (view.getPanelsButton(), centreOf (view.getPanelsButton()));
    EXPECT_TRUE (view.getBandPanel (3).isVisible());
    EXPECT_TRUE (view.getScaleLockPanel (3).isVisible());
}

TEST_F (MainViewTest, MissingPanelsPropertyMeansShowing)
{
    state().removeProperty (StateKeys::panelsShowing, nullptr);
    ZelvarEQEditorComponent fresh (processor);
    fresh.setBounds (0, 0, 1439, 1022);

    EXPECT_TRUE (fresh.getPanelsButton().getToggleState());
    EXPECT_TRUE (fresh.getBandPanel (processor.getSelectedBankIndex()).isVisible());
}

TEST_F (MainViewTest, ResetLoadsTheDefaultPresetAndShowsThePanels)
{
    ZelvarTest::TestWindow window (view);
    setBandValue (processor, 2, &BandParameterSet::gain, 9.0f);
    window.click (view.getPanelsButton(), centreOf (view.getPanelsButton()));
    ASSERT_FALSE (view.getPanelsButton().getToggleState());

    window.click (view.getResetButton(), centreOf (view.getResetButton()));
    EXPECT_FLOAT_EQ (bandValue (processor, 2, &BandParameterSet::gain), 0.0f);
    EXPECT_TRUE (view.getPanelsButton().getToggleState());
    EXPECT_FALSE (view.getResetButton().getToggleState()) << "a push button";
    EXPECT_TRUE (view.arePanelsActive());
}

TEST_F (MainViewTest, ClickOnTheGraphBackgroundFadesThePanelsAndTheNextRestoresThem)
{
    ZelvarTest::TestWindow window (view);
    select (3);
    auto& panel = view.getBandPanel (3);
    const juce::Point<float> background { 600.0f, 150.0f };

    window.click (view.getGraph(), background);
    EXPECT_FALSE (view.arePanelsActive());
    EXPECT_NEAR (panel.getAlpha(), 0.3f, 0.01f);
    EXPECT_NEAR (view.getScaleLockPanel (3).getAlpha(), 0.3f, 0.01f);
    bool clicks = true, childClicks = true;
    panel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "faded panels let clicks through";

    window.click (view.getGraph(), background);
    EXPECT_TRUE (view.arePanelsActive());
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
}

TEST_F (MainViewTest, DraggingANodeOverItsPanelFadesThePanelAndReleasingRestoresIt)
{
    ZelvarTest::TestWindow window (view);
    select (3);
    setBandValue (processor, 3, &BandParameterSet::gain, 0.0f);
    auto& graph = view.getGraph();
    graph.runFullUpdate();
    auto& panel = view.getBandPanel (3);

    const auto start = graph.getNodeCentre (3);
    window.press (graph, start);
    window.dragTo (graph, start.translated (0.0f, 40.0f));
    window.dragTo (graph, { start.x, static_cast<float> (graph.getHeight() - 10) });
    graph.runFullUpdate();

    ASSERT_TRUE (graph.getNode (3).getScreenBounds().intersects (panel.getScreenBounds())) << "the node is over the panel";
    window.dragTo (graph, { start.x, static_cast<float> (graph.getHeight() - 12) });
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return panel.getAlpha() < 0.31f; }, 150)) << "faded within 100 ms";

    window.release (graph, { start.x, static_cast<float> (graph.getHeight() - 12) });
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
    EXPECT_TRUE (view.arePanelsActive());
}

TEST_F (MainViewTest, CopyAndPasteABandsScaleWithTheCommandKey)
{
    ZelvarTest::TestWindow window (view);
    view.grabKeyboardFocus();
    const auto notesOf = [this] (int band)
    {
        juce::String pattern;
        for (auto& note : processor.bandParameters[static_cast<size_t> (band)]->getNoteParameters())
            pattern << (manager().getParameterValue (note.id) > 0.5f ? "1" : "0");
        return pattern;
    };

    const char* source = "101101011010";
    auto& notes = processor.bandParameters[2]->getNoteParameters();
    for (int i = 0; i < notes.size(); ++i)
        manager().setParameterValue (notes.getReference (i).id, source[i] == '1' ? 1.0f : 0.0f, true);

    state().setProperty (StateKeys::keySelection (2), 7, nullptr);
    state().setProperty (StateKeys::rootNoteSelection (2), 4, nullptr);

    const auto bandFourBefore = notesOf (4);
    select (4);
    EXPECT_FALSE (window.pressKey (juce::KeyPress ('v', command, 'v')));
    EXPECT_EQ (notesOf (4), bandFourBefore) << "a paste before any copy does nothing";

    select (2);
    EXPECT_FALSE (window.pressKey (juce::KeyPress ('c', command, 'c'))) << "the key travels on to the host";
    EXPECT_TRUE (view.getScaleClipboard().valid);

    select (4);
    window.pressKey (juce::KeyPress ('v', command, 'v'));
    EXPECT_EQ (notesOf (4), juce::String (source));
    EXPECT_EQ (static_cast<int> (state()[StateKeys::keySelection (4)]), 7);
    EXPECT_EQ (static_cast<int> (state()[StateKeys::rootNoteSelection (4)]), 4);

    select (-1);
    EXPECT_FALSE (view.keyPressed (juce::KeyPress ('v', command, 'v')));
}

TEST_F (MainViewTest, KeysReachTheViewOnceItsWindowIsActive)
{
    select (2);
    ZelvarTest::TestWindow window (view);
    window.pressKey (juce::KeyPress ('c', command, 'c'));
    EXPECT_TRUE (view.getScaleClipboard().valid) << "no click needed in an active window";
}

TEST_F (MainViewTest, KeysReachTheViewAfterAClickAnywhereInIt)
{
    ZelvarTest::TestWindow window (view);
    select (2);

    // The graph takes no focus itself: the click gives it to the view.
    window.click (view.getGraph(), { 600.0f, 150.0f });
    window.pressKey (juce::KeyPress ('c', command, 'c'));
    EXPECT_TRUE (view.getScaleClipboard().valid);

    select (3);
    window.click (view.getBandButton (3), centreOf (view.getBandButton (3)));
    window.pressKey (juce::KeyPress ('v', command, 'v'));
    EXPECT_EQ (static_cast<int> (state()[StateKeys::keySelection (3)]), static_cast<int> (state()[StateKeys::keySelection (2)]))
        << "and from a focused control the key travels up to the view";
}

TEST_F (MainViewTest, DetectKeyCaptionCountsDotsUntilTheSecondClick)
{
    ZelvarTest::TestWindow window (view);
    auto& detect = view.getDetectButton();

    window.click (detect, centreOf (detect));
    EXPECT_TRUE (static_cast<bool> (state()[StateKeys::detectionEnabled]));
    EXPECT_EQ (view.getDetectCaption(), "Click To Stop");

    for (const auto* caption : { "Click To Stop.", "Click To Stop..", "Click To Stop...", "Click To Stop" })
        EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return view.getDetectCaption() == caption; }, 1000)) << caption;

    window.click (detect, centreOf (detect));
    EXPECT_FALSE (static_cast<bool> (state()[StateKeys::detectionEnabled]));
    EXPECT_EQ (view.getDetectCaption(), "Detect Key");
    ZelvarTest::pumpFor (400);
    EXPECT_EQ (view.getDetectCaption(), "Detect Key") << "the animation stopped";
}

// While detection runs, "Click To Stop" stays put and keeps its size as the dots come and go,
// and the caption with all its dots lies inside the button.
TEST_F (MainViewTest, TheStopCaptionKeepsItsSizeAndPlaceWhileTheDotsChange)
{
    ZelvarTest::TestWindow window (view);
    auto& detect = view.getDetectButton();
    window.click (detect, centreOf (detect));

    const auto renderCaption = [&] (const char* caption)
    {
        EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return view.getDetectCaption() == caption; }, 1000)) << caption;
        return ZelvarTest::render (detect, Theme::labelButtonFill);
    };

    const auto bare = renderCaption ("Click To Stop");
    const auto words = ZelvarTest::inkBounds (bare, bare.getBounds(), Theme::labelButtonFill);
    ASSERT_FALSE (words.isEmpty());

    for (const auto* caption : { "Click To Stop.", "Click To Stop..", "Click To Stop..." })
    {
        const auto image = renderCaption (caption);
        const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), Theme::labelButtonFill);
        EXPECT_EQ (ink.getX(), words.getX()) << caption;
        EXPECT_GT (ink.getRight(), words.getRight()) << caption << ": its dots show";
        EXPECT_EQ (ZelvarTest::differingPixels (image.getClippedImage (words), bare.getClippedImage (words)), 0)
            << caption << ": the words moved or changed size";
        EXPECT_TRUE (image.getBounds().reduced (2).contains (ink)) << caption << " reaches the edge: " << ink.toString();
    }

    window.click (detect, centreOf (detect));
}

TEST_F (MainViewTest, DetectCaptionAndGlobalSwitchFollowARestoredState)
{
    std::thread host ([this]
    {
        state().setProperty (StateKeys::detectionEnabled, true, nullptr);
        state().setProperty (StateKeys::scaleGlobalState, false, nullptr);
    });
    host.join();

    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return view.getDetectCaption().startsWith ("Click To Stop"); }, 1000));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return ! view.getGlobalSwitch().getToggleState(); }, 1000));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    state().setProperty (StateKeys::scaleGlobalState, true, nullptr);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    view.deliverPendingUpdates();
    EXPECT_EQ (view.getGlobalSwitch().getToggleState(), static_cast<bool> (state()[StateKeys::scaleGlobalState]));
}

TEST_F (MainViewTest, DetectKeyLightsWithTheDetectionPropertyWhoeverChangesIt)
{
    ZelvarTest::TestWindow window (view);
    auto& detect = view.getDetectButton();
    const auto showsRunning = [&] { return detect.getToggleState() && view.getDetectCaption().startsWith ("Click To Stop"); };
    const auto showsStopped = [&] { return ! detect.getToggleState() && view.getDetectCaption() == "Detect Key"; };

    window.click (detect, centreOf (detect));
    EXPECT_TRUE (showsRunning()) << "a click";
    window.click (detect, centreOf (detect));
    EXPECT_TRUE (showsStopped());

    state().setProperty (StateKeys::detectionEnabled, true, nullptr);
    EXPECT_TRUE (ZelvarTest::pumpUntil (showsRunning, 1000)) << "set on the message thread";

    std::thread host ([this] { state().setProperty (StateKeys::detectionEnabled, false, nullptr); });
    host.join();
    EXPECT_TRUE (ZelvarTest::pumpUntil (showsStopped, 1000)) << "set by a host thread";

    state().setProperty (StateKeys::detectionEnabled, true, nullptr);
    ZelvarEQEditorComponent reopened (processor);
    EXPECT_TRUE (reopened.getDetectButton().getToggleState()) << "an editor opened on a running detection";

    window.click (detect, centreOf (detect));
    EXPECT_FALSE (static_cast<bool> (state()[StateKeys::detectionEnabled])) << "the next click stops what runs";
    EXPECT_TRUE (showsStopped());
}

TEST_F (MainViewTest, AMissingGlobalPropertyReadsAsOneBandEverywhere)
{
    ZelvarTest::TestWindow window (view);
    ASSERT_TRUE (view.getGlobalSwitch().getToggleState()) << "a fresh state edits all bands";

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto saved = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    saved.removeProperty (StateKeys::scaleGlobalState, nullptr);
    juce::MemoryOutputStream stream;
    saved.writeToStream (stream);
    processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    view.deliverPendingUpdates();
    ASSERT_FALSE (state().hasProperty (StateKeys::scaleGlobalState));

    EXPECT_FALSE (view.getGlobalSwitch().getToggleState()) << "after restoring a state without the key";

    select (2);
    const auto noteOn = [this] (int band, int pitchClass)
    {
        return manager().getParameterValue (processor.bandParameters[static_cast<size_t> (band)]->getNoteParameters()
                                                .getReference (pitchClass).id) > 0.5f;
    };
    const auto otherBandBefore = noteOn (4, 1);
    auto& note = view.getNotesPanel (2).getButton (2);
    window.click (note, centreOf (note));
    EXPECT_NE (noteOn (2, 1), otherBandBefore) << "the note of the selected band changed";
    EXPECT_EQ (noteOn (4, 1), otherBandBefore) << "and the notes panel, like the switch, edits one band";

    ZelvarEQEditorComponent reopened (processor);
    EXPECT_FALSE (reopened.getGlobalSwitch().getToggleState()) << "an editor opened on such a state";
}

TEST_F (MainViewTest, MeterScaleShowsNineLabelsAlongTheGraph)
{
    const auto labels = view.getMeterScaleLabels();

    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto decibels = -6 * static_cast<int> (i);
        const auto y = juce::roundToInt (208.0f + static_cast<float> (i) * 6.0f / 48.0f * 764.0f - 10.0f);
        EXPECT_EQ (labels[i].text, juce::String (decibels));
        EXPECT_EQ (labels[i].left, juce::Rectangle<int> (4, y, 30, 20));
        EXPECT_EQ (labels[i].right, juce::Rectangle<int> (1405, y, 30, 20));
    }

    const auto image = ZelvarTest::render (view);
    const auto background = ZelvarTest::pixelAt (image, 3, 600);
    EXPECT_FALSE (ZelvarTest::inkBounds (image, labels[4].left, background).isEmpty()) << "drawn over the children";
    EXPECT_FALSE (ZelvarTest::inkBounds (image, labels[8].right, background).isEmpty());
}

// Under the frame artwork the graph's left gain labels show as wholly as the graph draws them:
// no first character lost under the frame's edge.
TEST_F (MainViewTest, TheGraphsGainLabelsShowWholeInsideTheFrame)
{
    auto& graph = view.getGraph();
    graph.runFullUpdate();
    const auto alone = ZelvarTest::render (graph);
    const auto whole = ZelvarTest::render (view);
    const auto origin = graph.getPosition();
    constexpr int whiteText = 90;

    for (const auto level : { 18.0f, 12.0f, -12.0f, -18.0f })
    {
        const auto y = (int) graph.decibelsToY (level);
        const auto box = juce::Rectangle<int> (0, y - 10, 40, 20);
        const auto drawn = ZelvarTest::inkBounds (alone, box, Theme::graphBackground, whiteText);
        const auto shown = ZelvarTest::inkBounds (whole, box + origin, Theme::graphBackground, whiteText);
        ASSERT_FALSE (drawn.isEmpty()) << level;
        EXPECT_EQ (shown, drawn + origin) << level << " dB: the frame hides part of the label";
    }
}

// The meter scale's numbers keep clear of the fader handles' tracks on both sides, so no handle
// (at 0 dB it sits beside "-24") ever covers one.
TEST_F (MainViewTest, TheMeterScaleKeepsClearOfTheFaderHandles)
{
    juce::Image labelsOnly (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g (labelsOnly);
        view.paintOverChildren (g);
    }

    // The handle spans its fader less two pixels at either side.
    const auto inputTrack = view.getInputFader().getBounds().reduced (2, 0);
    const auto outputTrack = view.getOutputFader().getBounds().reduced (2, 0);

    for (const auto& label : view.getMeterScaleLabels())
    {
        const auto left = ZelvarTest::inkBounds (labelsOnly, label.left, juce::Colours::transparentBlack);
        const auto right = ZelvarTest::inkBounds (labelsOnly, label.right, juce::Colours::transparentBlack);
        ASSERT_FALSE (left.isEmpty() || right.isEmpty()) << label.text;
        EXPECT_LE (left.getRight(), inputTrack.getX()) << label.text << " at " << left.toString() << " reaches the input handle";
        EXPECT_GE (right.getX(), outputTrack.getRight()) << label.text << " at " << right.toString() << " reaches the output handle";
        EXPECT_GE (left.getX(), label.left.getX()) << label.text;
        EXPECT_LE (right.getRight(), label.right.getRight()) << label.text;
    }
}

TEST_F (MainViewTest, ARepaintBesideTheMetersOrOverTheScaleLabelsDrawsWhatTheWholeFrameShows)
{
    // The meters repaint the column beside them on every frame, next to the scale labels: a
    // label is drawn only where a repaint reaches its ink, and wherever it does, all of it is.
    const auto labels = view.getMeterScaleLabels();
    const auto& low = labels[4];

    for (const auto scale : { 1.0f, 0.845564f, 1.3f })
    {
        SCOPED_TRACE (scale);
        const auto width = (int) std::ceil (1439.0f * scale), height = (int) std::ceil (1022.0f * scale);
        const auto paint = [&] (juce::Image& image, const juce::RectangleList<int>* areas)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (areas != nullptr)
            {
                g.reduceClipRegion (*areas);
                const juce::Graphics::ScopedSaveState cleared (g);
                g.setColour (juce::Colours::transparentBlack);
                g.getInternalContext().fillRect (image.getBounds() * (1.0f / scale), true);
            }

            view.paintEntireComponent (g, false);
        };

        juce::Image whole (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        paint (whole, nullptr);

        juce::RectangleList<int> areas;
        areas.add ({ 31, 180, 1, 790 });                                      // beside the input meter
        areas.add ({ 52, 180, 1, 790 });
        areas.add ({ 1387, 180, 1, 790 });                                    // beside the output meter
        areas.add ({ 1408, 180, 1, 790 });
        areas.add ({ low.left.getX() + 6, low.left.getCentreY() - 2, 3, 4 }); // through a label's ink
        areas.add ({ low.right.getRight() - 8, low.right.getY(), 2, 20 });

        auto partial = whole.createCopy();
        paint (partial, &areas);
        // Layers the clip cuts through may each round a level differently at its edge; a label left out
        // where a repaint reaches its glyphs would differ by far more.
        int largestDifference = 0;

        const juce::Image::BitmapData before (whole, juce::Image::BitmapData::readOnly), after (partial, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto a = before.getPixelColour (x, y), b = after.getPixelColour (x, y);

                for (const auto difference : { std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) })
                    largestDifference = juce::jmax (largestDifference, (int) difference);
            }
        }

        EXPECT_LE (largestDifference, 3);
    }
}

TEST_F (MainViewTest, PowerBypassDimsEverythingAndAnyClickTurnsThePlugInOn)
{
    ZelvarTest::TestWindow window (view);
    auto& overlay = view.getBypassOverlay();

    manager().setParameterValue ("host_bypass", 1.0f, true);
    ZelvarTest::pumpFor (80);
    EXPECT_FALSE (overlay.isVisible()) << "the host's bypass alone shows nothing";
    manager().setParameterValue ("host_bypass", 0.0f, true);

    window.click (view.getPowerButton(), centreOf (view.getPowerButton()));
    ASSERT_EQ (manager().getParameterValue ("int_bypass"), 1.0f);
    ASSERT_TRUE (overlay.isVisible());

    // Above every control but the power button, including those added late.
    const auto overlayIndex = view.getIndexOfChildComponent (&overlay);
    for (auto* child : view.getChildren())
    {
        if (child != &overlay && child != &view.getPowerButton() && child->isVisible())
        {
            EXPECT_LT (view.getIndexOfChildComponent (child), overlayIndex) << typeid (*child).name();
        }
    }

    EXPECT_GT (view.getIndexOfChildComponent (&view.getPowerButton()), overlayIndex);

    const juce::Point<float> overTheOutputFader { 1397.0f, 600.0f };
    window.click (overTheOutputFader);
    EXPECT_EQ (manager().getParameterValue ("int_bypass"), 0.0f);
    EXPECT_FALSE (overlay.isVisible());

    window.click (view.getPowerButton(), centreOf (view.getPowerButton()));
    window.click (view.getPowerButton(), centreOf (view.getPowerButton()));
    EXPECT_EQ (manager().getParameterValue ("int_bypass"), 0.0f) << "the power button stays usable over the overlay";
}

TEST_F (MainViewTest, SettingsWindowOpensWithItsButtonAndClosesOnAClickElsewhere)
{
    ZelvarTest::TestWindow window (view);
    auto& settings = view.getSettingsButton();

    window.click (settings, centreOf (settings));
    EXPECT_TRUE (view.getSettingsWindow().isVisible());

    window.click (view.getSettingsWindow(), { 5.0f, 5.0f });
    EXPECT_TRUE (view.getSettingsWindow().isVisible()) << "clicks inside keep it open";

    window.click (view.getGraph(), { 600.0f, 150.0f });
    EXPECT_FALSE (view.getSettingsWindow().isVisible());
    EXPECT_FALSE (settings.getToggleState());
}

TEST_F (MainViewTest, LogoOpensTheAboutPopupOverTheWholeView)
{
    ZelvarTest::TestWindow window (view);
    window.click (view.getLogoButton(), centreOf (view.getLogoButton()));

    auto* popup = view.getAboutPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->getBounds(), view.getLocalBounds());

    const auto children = view.getNumChildComponents();
    popup->setVisible (false);
    view.openAboutPopup();
    EXPECT_NE (view.getAboutPopup(), popup) << "every opening makes a new popup";
    EXPECT_EQ (view.getNumChildComponents(), children) << "and the old one goes";
}

TEST_F (MainViewTest, ResizeButtonsCompactAllSixPanelsOfTheirKind)
{
    ZelvarTest::TestWindow window (view);
    select (1);
    auto& resize = view.getBandPanel (1).getResizeButton();
    window.click (resize, centreOf (resize));
    ZelvarTest::finishAnimations();

    for (int band = 0; band < 6; ++band)
    {
        EXPECT_TRUE (view.getBandPanel (band).isCompact()) << band;
        EXPECT_EQ (view.getBandPanel (band).getBounds(), NodeControlComponent::compactBounds()) << band;
    }

    auto& lockResize = view.getScaleLockPanel (1).getResizeButton();
    window.click (lockResize, centreOf (lockResize));
    ZelvarTest::finishAnimations();

    for (int band = 0; band < 6; ++band)
        EXPECT_TRUE (view.getScaleLockPanel (band).isCompact()) << band;
}

TEST (MainViewStart, WritesNoManualIntoTheProductFolder)
{
    // The manual is written when its link is first used; opening the editor costs nothing of it.
    const auto manual = ZelvarEQAudioProcessor::getAppDataFolder().getChildFile (zelvar::HelpLinks::manualFileName);
    manual.deleteFile();
    ASSERT_FALSE (manual.exists());

    ZelvarEQAudioProcessor processor;
    ZelvarEQEditorComponent view { processor };
    view.openAboutPopup();

    EXPECT_FALSE (manual.exists());
}
