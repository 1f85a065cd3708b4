/*
 * Builds the editor's single view: constructs every control against the processor's parameter
 * manager, wires their callbacks, and keeps them in step with the plug-in's ValueTree state. The
 * selected band, panel visibility, key detection and global scale mode are properties in that
 * tree. Clicks write those properties; the tree and parameter listener callbacks turn changes into
 * bit flags posted to pendingChanges, and handlePendingChanges later re-reads the tree through
 * updatePanels, followPanelsProperty and followStateTree. The constructor registers the view on
 * the tree and on each band's power parameter, and the destructor removes both. A timer runs only
 * while detection is on, to cycle the dots of the Detect caption.
 */
#include "editor/main/ZelvarEQEditorComponent.h"

#include "processor/PluginProcessor.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

namespace
{
// Zero-based, so when the state has no selectedBankIndex, the band button numbered 4 is the
// selected one.
constexpr int defaultSelectedBand = 3;
// The caption cycles through four dot counts, 0 to 3, so at 3 ticks per second one full cycle
// takes about 1.33 s.
constexpr int captionFramesPerSecond = 3;
// Passed as the sizing text while detection runs, so the label is measured by its widest caption
// and not by the current one.
const juce::String stopCaptionLongestForm { "Click To Stop..." };

// Shared by the three caption labels so they match in font, centring, squeeze and colour; the text
// is set without notification.
void setUpCaptionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (Theme::fontMedium.withPointHeight (20.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (Theme::minimumTextSqueeze);
    label.setColour (juce::Label::textColourId, Theme::labelText);
}

/** The panels of one kind switch between compact and expanded together: the resize button of any
    one of them sets them all. */
template <typename Panel, size_t numPanels>
void compactTogether (std::array<std::unique_ptr<Panel>, numPanels>& panels)
{
    // The callbacks capture the array by reference, so the array must outlive the panels; here it
    // is a member of the view that also owns the panels.
    for (auto& panel : panels)
        panel->setOnResize ([&panels] (bool compact)
        {
            for (auto& each : panels)
                each->setCompact (compact);
        });
}

} // namespace

// Members are built in the header's declaration order: settingsWindow before settingsButton,
// scaleWindow before scaleBox, and each fader before its label. The references handed between them
// therefore point at objects that already exist.
ZelvarEQEditorComponent::ZelvarEQEditorComponent (ZelvarEQAudioProcessor& processorToUse)
    : processor (&processorToUse),
      bypassOverlay (processorToUse.getParameterManager()),
      detectButton (processorToUse.getParameterManager(), {}, "Detect Key"),
      powerButton (processorToUse.getParameterManager(), "int_bypass", SquaredButton::powerKind),
      tooltipsButton (processorToUse.getParameterManager(), {}, SquaredButton::helpKind),
      sidechainButton (processorToUse.getParameterManager(), "sidechain", SquaredButton::sidechainKind),
      settingsWindow (processorToUse),
      settingsButton (&processorToUse, &settingsWindow),
      resetButton (processorToUse.getParameterManager(), {}, SquaredButton::resetKind),
      panelsButton (processorToUse.getParameterManager(), {}, SquaredButton::panelsKind),
      smartQSwitch (processorToUse.getParameterManager(), "smart_q", "SmartQ"),
      scaleWindow (processorToUse),
      scaleBox (processorToUse, scaleWindow),
      globalSwitch (processorToUse.getParameterManager(), {}, "Global"),
      scaleSlotSwitch (processorToUse.getParameterManager(), "scale_switch", 3),
      monoFrequencyBox (processorToUse.getParameterManager(), processorToUse.monoFrequencySpec, TextSlider::mainViewStyle),
      stereoWidthBox (processorToUse.getParameterManager(), processorToUse.stereoEnhanceSpec, TextSlider::mainViewStyle),
      eqGraph (processorToUse),
      animator (juce::Desktop::getInstance().getAnimator()),
      inputLimiterLamp (processorToUse, 0),
      outputLimiterLamp (processorToUse, 1),
      inputLimiterSwitch (processorToUse.getParameterManager(), "in_limiter"),
      outputLimiterSwitch (processorToUse.getParameterManager(), "out_limiter"),
      inputMeter (0, &processorToUse.getEffect()),
      outputMeter (1, &processorToUse.getEffect()),
      inputFader (processorToUse.getParameterManager(), "in_gain"),
      outputFader (processorToUse.getParameterManager(), "out_gain"),
      inputFaderLabel (inputFader),
      outputFaderLabel (outputFader)
{
    auto& manager = processor->getParameterManager();

    // With the nested flag set, mouse events from every child also reach this view's own mouse
    // handlers.
    addMouseListener (this, true);
    // Paired with removeListener in the destructor; tree changes arrive in
    // valueTreePropertyChanged and valueTreeRedirected.
    stateTree().addListener (this);
    setWantsKeyboardFocus (true);
    // An opaque component must fill its whole bounds in paint, because nothing behind it is drawn.
    setOpaque (true);

    // The frame covers the graph's edges, and every later control sits above the frame.
    addAndMakeVisible (eqGraph);
    addAndMakeVisible (artwork);

    // The preset UI exists only when both managers exist; otherwise presetDisplay and presetWindow
    // stay null, and hidePopupWindows checks for that.
    if (auto* presets = processor->getPresetManager(); presets != nullptr && processor->getFavoritesManager() != nullptr)
    {
        // The window is made first because the combo is handed a pointer to it; the window is
        // added hidden.
        presetWindow = std::make_unique<ZelvarEQ::PresetWindow> (*presets, *processor->getFavoritesManager());
        presetDisplay = std::make_unique<ZelvarEQ::PresetCombo> (*presets, *processor->getFavoritesManager(), presetWindow.get());
        addAndMakeVisible (*presetDisplay);
        addChildComponent (*presetWindow);
    }

    // Each save builds a fresh chooser that opens in the user presets folder, filtered to "*" plus
    // the preset extension.
    saveButton.setFileChooser ([]
    {
        return std::make_unique<juce::FileChooser> ("Save preset", ZelvarEQAudioProcessor::getUserPresetsFolder(),
                                                    juce::String ("*") + SaveButton::presetExtension, true, false, nullptr);
    });
    // Reports failure when there is no preset manager instead of dereferencing null.
    saveButton.savePreset = [this] (const juce::File& file)
    {
        auto* presets = processor->getPresetManager();
        return presets != nullptr && presets->savePreset (file);
    };
    addAndMakeVisible (saveButton);

    // Band indices run 0 to 5 while the buttons show 1 to 6; each lambda captures its own band
    // index by value.
    for (int band = 0; band < numBands; ++band)
    {
        auto button = std::make_unique<SquaredButton> (manager, juce::String(), SquaredButton::numberKind);
        const auto number = juce::String (band + 1);
        button->setNumber (band + 1);
        button->helpText = "Node " + number + " - Select EQ Band " + number + ". Double-click to reset to default value. "
                           "Cmd/Ctrl-click to mute it. Cmd/Ctrl+c to copy and Cmd/Ctrl+v to paste scale and key settings to another node.";
        button->onClick = [this, band] { bandButtonClicked (band); };
        // A double-click resets only the band's gain and node centre; its other parameters keep
        // their values.
        button->setOnDoubleClick ([this, band]
        {
            auto& parameters = *processor->bandParameters[static_cast<size_t> (band)];
            processor->getParameterManager().resetParameterToDefault (parameters.gain.id);
            processor->getParameterManager().resetParameterToDefault (parameters.nodeCenter.id);
        });
        addAndMakeVisible (*button);
        bandButtons[static_cast<size_t> (band)] = std::move (button);
    }

    detectButton.helpText = "Detect - Detect the scale/note data from incoming audio. Click again to stop detection.";
    addAndMakeVisible (detectButton);
    detectButton.onClick = [this] { toggleKeyDetection(); };

    powerButton.helpText = "Power - Bypass/Enable Zelvar EQ.";
    addAndMakeVisible (powerButton);
    tooltipsButton.helpText = "Tooltips - Enable/Disable Tooltips.";
    // Tooltips start on; the call at the end of the constructor makes the help line's visibility
    // match this toggle.
    tooltipsButton.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (tooltipsButton);
    tooltipsButton.onStateChange = [this] { helpLine.setVisible (tooltipsButton.getToggleState()); };
    sidechainButton.helpText = "Turns on/off external sidechain so boost/cut amount changes dynamically based on level of "
                               "external source when dynamics mode is enabled.";
    addAndMakeVisible (sidechainButton);

    settingsButton.helpText = "Settings - Open Zelvar EQ's settings menu.";
    // onStateChange also fires for hover and press, so the window is shown or hidden, and the view
    // repainted, only when its visibility differs from the toggle.
    settingsButton.onStateChange = [this]
    {
        if (settingsWindow.isVisible() != settingsButton.getToggleState())
        {
            settingsWindow.setVisible (settingsButton.getToggleState());
            repaint();
        }
    };
    addAndMakeVisible (settingsButton);

    resetButton.helpText = "Reset - Resets the plugin to its default state.";
    addAndMakeVisible (resetButton);
    resetButton.onClick = [this] { resetToDefault(); };

    // SmartQ is switched from the settings menu; this switch is kept for its help text but never shown.
    smartQSwitch.helpText = "SmartQ - Widen the peaks and soften the gain of the low notes, so low bands stay musical.";

    setUpCaptionLabel (scaleSwitcherLabel, "scale switcher");
    addAndMakeVisible (scaleSwitcherLabel);
    scaleSlotSwitch.helpText = {};
    addAndMakeVisible (scaleSlotSwitch);
    // A right-click copy then paste of slots hands both slot numbers to the processor, which does
    // the copying.
    scaleSlotSwitch.onPasteScale = [this] (int fromSlot, int toSlot) { processor->copyScaleSlot (fromSlot, toSlot); };

    // Help texts count slots from 1, so slot 0 reads "scale preset #1".
    for (int slot = 0; slot < scaleSlotSwitch.getButtons().size(); ++slot)
        scaleSlotSwitch.getButtons()[slot]->helpText = "Click to choose / recall scale preset #" + juce::String (slot + 1)
                                                        + ", right click to copy / paste";

    setUpCaptionLabel (monoFrequencyLabel, "mono freq");
    addAndMakeVisible (monoFrequencyLabel);
    monoFrequencyBox.helpText = "Mono Frequency - Select a frequency threshold below which all signals will be summed to mono. "
                                "Most sources will benefit from a setting of 200 Hz (requires stereo source). Alt/Option+click to reset.";
    addAndMakeVisible (monoFrequencyBox);
    setUpCaptionLabel (stereoWidthLabel, "stereo width");
    addAndMakeVisible (stereoWidthLabel);
    stereoWidthBox.helpText = "Stereo Width - Increase or decrease the perceived stereo width. Start with a gentle setting of "
                              "+25% on stereo signals (requires stereo source). Alt/Option+click to reset.";
    addAndMakeVisible (stereoWidthBox);

    // Each band gets a notes panel, a scale-lock panel and a node panel; updatePanels decides
    // which of them are visible.
    for (int band = 0; band < numBands; ++band)
    {
        auto notes = std::make_unique<NotesComponent> (*processor, band);
        notes->onTranspose = [this] (bool up, bool allBands) { transposeRoot (up, allBands); };
        addAndMakeVisible (*notes);
        notesPanels[static_cast<size_t> (band)] = std::move (notes);

        auto scaleLock = std::make_unique<ScaleLockComponent> (*processor, band);
        addAndMakeVisible (*scaleLock);
        scaleLockPanels[static_cast<size_t> (band)] = std::move (scaleLock);

        auto panel = std::make_unique<NodeControlComponent> (*processor, band);
        addAndMakeVisible (*panel);
        bandPanels[static_cast<size_t> (band)] = std::move (panel);
    }

    compactTogether (scaleLockPanels);
    compactTogether (bandPanels);

    // Nested too, so the help line hears the mouse over every control in the view.
    addMouseListener (&helpLine, true);
    helpLine.setDefaultText ({});
    addAndMakeVisible (helpLine);

    // Added hidden; showBypassState shows it whenever the power toggle is on.
    addChildComponent (bypassOverlay);
    powerButton.toFront (false);
    powerButton.onStateChange = [this] { showBypassState(); };

    addChildComponent (scaleWindow);
    scaleBox.helpText = "Scale - Browse the library of scales that will apply to the selected EQ band or globally.";
    addAndMakeVisible (scaleBox);
    globalSwitch.helpText = "Global - Enable/Disable global scale select mode. When enabled, selected scale will be applied "
                            "to all bands, overriding any existing scale/note selections.";
    addAndMakeVisible (globalSwitch);
    // Starts from the tree, falling back to the shared default when the property is missing.
    globalSwitch.setToggleState (static_cast<bool> (stateTree().getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing)), juce::dontSendNotification);
    globalSwitch.onStateChange = [this]
    {
        // A missing property reads as false. If the toggle is also false nothing differs, so the
        // hasProperty check still writes the property, and the tree ends up holding it.
        if (static_cast<bool> (stateTree().getProperty (StateKeys::scaleGlobalState)) != globalSwitch.getToggleState()
            || ! stateTree().hasProperty (StateKeys::scaleGlobalState))
            stateTree().setProperty (StateKeys::scaleGlobalState, globalSwitch.getToggleState(), nullptr);
    };

    inputLimiterSwitch.helpText = "Input limiter - Turns on/off input limiter to prevent input signal from clipping. Meter "
                                  "illuminates when input signal is being attenuated by limiter.";
    outputLimiterSwitch.helpText = "Output limiter - Turns on/off output limiter to prevent output signal from clipping. Meter "
                                   "illuminates when output signal is being attenuated by limiter.";
    addAndMakeVisible (inputLimiterSwitch);
    addAndMakeVisible (outputLimiterSwitch);
    addAndMakeVisible (inputLimiterLamp);
    addAndMakeVisible (outputLimiterLamp);

    // Both meters share one palette; the clip colour is the lit-lamp colour.
    for (auto* meter : { &inputMeter, &outputMeter })
    {
        meter->setColour (PeakRmsMeter::backgroundColourId, Theme::lampOff);
        meter->setColour (PeakRmsMeter::peakColourId, Theme::meterPeak);
        meter->setColour (PeakRmsMeter::rmsColourId, Theme::meterRms);
        meter->setColour (PeakRmsMeter::clipColourId, Theme::lampOn);
        addAndMakeVisible (*meter);
    }

    inputFader.helpText = "Displays RMS input level (bright) and peak input level (dark)";
    outputFader.helpText = "Displays RMS output level (bright) and peak output level (dark)";

    for (auto* fader : { &inputFader, &outputFader })
    {
        fader->setColour (0, Theme::faderThumb);
        addAndMakeVisible (*fader);
    }

    addAndMakeVisible (inputFaderLabel);
    addAndMakeVisible (outputFaderLabel);

    // Each band's power parameter is watched so that parameterChanged can refresh the band
    // buttons' alpha through updatePanels.
    for (auto& parameters : processor->bandParameters)
        manager.addListener (parameters->power.id, this);

    addChildComponent (settingsWindow);
    // Opening the about popup from the settings menu closes the menu and untoggles its button,
    // with notification, so both stay in step.
    settingsWindow.setAboutCallback ([this]
    {
        openAboutPopup();
        settingsWindow.setVisible (false);
        settingsButton.setToggleState (false, juce::sendNotification);
    });

    // Brings the overlay, the help line and the global property in line with the initial toggles,
    // whose setters sent no notification.
    showBypassState();
    helpLine.setVisible (tooltipsButton.getToggleState());
    globalSwitch.onStateChange();

    addAndMakeVisible (logoButton);
    logoButton.onClick = [this] { openAboutPopup(); };
    // Drawn fully transparent, the logo button stays clickable and shows only its pointing cursor.
    logoButton.setAlpha (0.0f);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.helpText = "Zelvar EQ logo - Click to open the Zelvar EQ help and credits window.";

    addAndMakeVisible (panelsButton);
    // The same default as updatePanels, so button and panels agree when the state lacks the
    // property.
    panelsButton.setToggleState (static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault)),
                                 juce::dontSendNotification);
    panelsButton.helpText = "Click here to show/hide parameter boxes.";
    // Hovering changes a button's state too; only a change of the toggle counts.
    panelsButton.onStateChange = [this]
    {
        if (panelsButton.getToggleState() != static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault)))
            panelsButtonChanged();
    };

    // The bypass overlay covers every control but the power button, the ones added after it too.
    bypassOverlay.toFront (false);
    powerButton.toFront (false);

    // The tree is read last, after every control exists, so restored detection and global states
    // override the constructor's defaults.
    followStateTree();
    updatePanels();
}

void ZelvarEQEditorComponent::showBypassState()
{
    // Only the plug-in's own power switch dims the view; the host's bypass leaves it as it is.
    if (bypassOverlay.isVisible() == powerButton.getToggleState())
        return;

    // A popup brings itself to the front when it opens, above the overlay: while bypassed nothing
    // but the power button and the overlay may react, so the popups close.
    if (powerButton.getToggleState())
        hidePopupWindows();

    bypassOverlay.setVisible (powerButton.getToggleState());
}

// The settings window is closed through its button with a synchronous notification, so
// onStateChange has hidden it before this returns.
void ZelvarEQEditorComponent::hidePopupWindows()
{
    if (presetWindow != nullptr)
        presetWindow->setVisible (false);

    scaleWindow.setVisible (false);

    if (settingsWindow.isVisible() || settingsButton.getToggleState())
        settingsButton.setToggleState (false, juce::sendNotificationSync);
}

// Cmd/Ctrl-click flips the band's power without changing the selection; a plain click selects the
// band.
void ZelvarEQEditorComponent::bandButtonClicked (int band)
{
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
    {
        const auto& powerId = processor->bandParameters[static_cast<size_t> (band)]->power.id;
        auto& manager = processor->getParameterManager();
        // Any nonzero value counts as on, so 0 becomes 1 and every other value becomes 0.
        manager.setParameterValue (powerId, manager.getParameterValue (powerId) == 0.0f ? 1.0f : 0.0f, true);
    }
    else
    {
        stateTree().setProperty (StateKeys::selectedBankIndex, band, nullptr);
    }

    // Refreshes right away, so the button states and alpha follow the click.
    updatePanels();
}

// The toggle is set silently, so onStateChange does not write panelsShowing here; panels are
// forced active and visible per the tree.
void ZelvarEQEditorComponent::resetToDefault()
{
    processor->resetToDefaultPreset();
    panelsButton.setToggleState (true, juce::dontSendNotification);
    panelsActive = true;
    updatePanels();
}

ZelvarEQEditorComponent::~ZelvarEQEditorComponent()
{
    // Stopped first so no caption tick runs while the view is being torn down.
    stopTimer();
    stateTree().removeListener (this);

    for (auto& parameters : processor->bandParameters)
        processor->getParameterManager().removeListener (parameters->power.id, this);
}

juce::ValueTree& ZelvarEQEditorComponent::stateTree()
{
    return processor->getParameterManager().getValueTreeState().state;
}

// Any nonzero power value counts as powered.
bool ZelvarEQEditorComponent::isBandPowered (int band) const
{
    return processor->getParameterManager().getParameterValue (processor->bandParameters[static_cast<size_t> (band)]->power.id) != 0.0f;
}

// For example, with active 2 and showing false: button 3 is toggled on, notes panel 2 is shown,
// and every node and scale-lock panel is hidden. A selected index of -1 leaves everything
// untouched.
void ZelvarEQEditorComponent::updatePanels()
{
    auto& state = stateTree();
    const auto active = static_cast<int> (state.getProperty (StateKeys::selectedBankIndex, defaultSelectedBand));
    const auto showing = static_cast<bool> (state.getProperty (StateKeys::panelsShowing, panelsShowingByDefault));

    if (active == -1)
        return;

    for (int band = 0; band < numBands; ++band)
    {
        auto& button = *bandButtons[static_cast<size_t> (band)];
        button.setToggleState (band == active, juce::dontSendNotification);
        // Unpowered bands keep their button but fade it to 0.3.
        button.setAlpha (isBandPowered (band) ? 1.0f : fadedPanelAlpha);
        notesPanels[static_cast<size_t> (band)]->setVisible (band == active);

        for (auto* panel : panelsOfBand (band))
        {
            // Cancelling with the move-to-final-position flag ends any running fade, so the fade
            // cannot overwrite the alpha set below.
            animator.cancelAnimation (panel, true);
            panel->setVisible (band == active && showing);
            // While panels are inactive they fade to 0.3 and stop taking mouse clicks, for
            // themselves and their children.
            panel->setAlpha (panelsActive ? 1.0f : fadedPanelAlpha);
            panel->setInterceptsMouseClicks (panelsActive, panelsActive);
        }
    }
}

void ZelvarEQEditorComponent::toggleKeyDetection()
{
    // A missing property counts as off, so the first click turns detection on.
    const auto enabled = ! static_cast<bool> (stateTree().getProperty (StateKeys::detectionEnabled, false));
    stateTree().setProperty (StateKeys::detectionEnabled, enabled, nullptr);
    showDetectionState (enabled);
}

void ZelvarEQEditorComponent::showDetectionState (bool enabled)
{
    // The button lights with the property, whoever changed it: a click, a restore, a preset.
    detectButton.setToggleState (enabled, juce::dontSendNotification);

    if (enabled)
    {
        // Writing the property echoes back through the tree listener into this method; an already
        // running timer means the caption is animating, and restarting it would reset the dots.
        if (isTimerRunning())
            return;

        captionDotCount = 0;
        detectCaption = "Click To Stop";
        startTimerHz (captionFramesPerSecond);
    }
    else
    {
        stopTimer();
        detectCaption = "Detect Key";
    }

    // The sizing text is the longest caption only while detection is on; off, an empty string lets
    // the label size to "Detect Key".
    detectButton.setLabelText (detectCaption, enabled ? stopCaptionLongestForm : juce::String());
    detectButton.repaint();
}

void ZelvarEQEditorComponent::timerCallback()
{
    // The count goes 1, 2, 3, then back to 0, so the captions run one dot, two, three, none.
    if (++captionDotCount > 3)
        captionDotCount = 0;

    detectCaption = "Click To Stop" + juce::String::repeatedString (".", captionDotCount);
    // Set as its longest form is: the caption keeps its size and place while the dots come and go.
    detectButton.setLabelText (detectCaption, stopCaptionLongestForm);
    detectButton.repaint();
}

void ZelvarEQEditorComponent::followStateTree()
{
    // A restore by the host or a preset load can change both; the controls show the tree.
    showDetectionState (static_cast<bool> (stateTree().getProperty (StateKeys::detectionEnabled, false)));
    globalSwitch.setToggleState (static_cast<bool> (stateTree().getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing)), juce::dontSendNotification);
}

void ZelvarEQEditorComponent::followPanelsProperty()
{
    panelsButton.setToggleState (static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault)),
                                 juce::dontSendNotification);
    updatePanels();
}

// The scale box does the transposing; notes panels reach it through this method.
void ZelvarEQEditorComponent::transposeRoot (bool up, bool allBands)
{
    scaleBox.transposeRoot (up, allBands);
}

void ZelvarEQEditorComponent::openAboutPopup()
{
    // Assigning a new popup destroys any earlier one, so at most one is open; it covers the whole
    // view and takes keyboard focus.
    aboutPopup = std::make_unique<zelvar::AboutPopup> (*processor);
    addAndMakeVisible (*aboutPopup);
    aboutPopup->setBounds (getLocalBounds());
    aboutPopup->grabKeyboardFocus();
}

void ZelvarEQEditorComponent::panelsButtonChanged()
{
    // Compared with the tree's value; the property is written only on a change or when it is
    // missing, so the tree always ends up holding it.
    const auto wasShowing = static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault));
    const auto showing = panelsButton.getToggleState();

    if (wasShowing != showing || ! stateTree().hasProperty (StateKeys::panelsShowing))
        stateTree().setProperty (StateKeys::panelsShowing, showing, nullptr);

    // Only a change from hidden to showing reactivates faded panels; hiding leaves panelsActive as
    // it was.
    if (showing && ! wasShowing)
        panelsActive = true;

    updatePanels();
}

std::vector<juce::Component*> ZelvarEQEditorComponent::panelsOfBand (int band)
{
    // An out-of-range band gets an empty list, so callers' loops simply do nothing.
    if (! juce::isPositiveAndBelow (band, numBands))
        return {};

    return { bandPanels[static_cast<size_t> (band)].get(), scaleLockPanels[static_cast<size_t> (band)].get() };
}

void ZelvarEQEditorComponent::parentHierarchyChanged()
{
    // The view takes the keys of an active editor window, so copy and paste work without a
    // click first; it never pulls the focus away from another window.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused() && isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void ZelvarEQEditorComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Selection and panels changes share one flag, detection and global share another; other
    // properties are ignored.
    if (property == StateKeys::selectedBankIndex || property == StateKeys::panelsShowing)
        pendingChanges.postOrDeliver (panelsChanged);
    else if (property == StateKeys::detectionEnabled || property == StateKeys::scaleGlobalState)
        pendingChanges.postOrDeliver (detectionOrGlobalChanged);
}

void ZelvarEQEditorComponent::valueTreeRedirected (juce::ValueTree&)
{
    // The whole tree was swapped, for example by a restore, so every view of the state is
    // refreshed.
    pendingChanges.postOrDeliver (stateReplaced);
}

void ZelvarEQEditorComponent::parameterChanged (const juce::String&, float)
{
    // Only the bands' power parameters are registered, so this fires for power changes, and the
    // panels refresh redraws the buttons' alpha.
    pendingChanges.postOrDeliver (panelsChanged);
}

void ZelvarEQEditorComponent::deliverPendingUpdates()
{
    pendingChanges.deliver();
}

void ZelvarEQEditorComponent::handlePendingChanges (std::uint32_t changes)
{
    // Flags can arrive combined: changes equal to 3 runs followPanelsProperty and then
    // followStateTree. stateReplaced goes first and re-reads everything.
    if ((changes & stateReplaced) != 0)
    {
        panelsButtonChanged();
        updatePanels();
        followStateTree();
    }

    if ((changes & panelsChanged) != 0)
        followPanelsProperty();

    if ((changes & detectionOrGlobalChanged) != 0)
        followStateTree();
}
