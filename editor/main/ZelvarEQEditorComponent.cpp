#include "editor/main/ZelvarEQEditorComponent.h"

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

namespace
{

// One default everywhere: the panels show unless the state says otherwise.
constexpr bool panelsShowingByDefault = true;
constexpr int defaultSelectedBand = 3;
constexpr float fadedPanelAlpha = 0.3f;
constexpr int captionFramesPerSecond = 3;
constexpr int panelFadeMs = 100;

void setUpCaptionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (Theme::fontMedium.withPointHeight (20.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Theme::labelText);
}
} // namespace

ZelvarEQEditorComponent::ZelvarEQEditorComponent (ZelvarEQAudioProcessor& processorToUse)
    : processor (&processorToUse),
      bypassOverlay (processorToUse.getParameterManager()),
      bypassAttachment (processorToUse.getParameterManager(), "int_bypass", [this] (float) { showBypassState(); }),
      settingsWindow (processorToUse),
      settingsButton (&processorToUse, &settingsWindow),
      scaleWindow (processorToUse),
      scaleBox (processorToUse, scaleWindow),
      eqGraph (processorToUse),
      animator (juce::Desktop::getInstance().getAnimator())
{
    auto& manager = processor->getParameterManager();

    addMouseListener (this, true);
    stateTree().addListener (this);
    setWantsKeyboardFocus (true);

    // The frame covers the graph's edges, and every later control sits above the frame.
    addAndMakeVisible (eqGraph);
    addAndMakeVisible (artwork);

    saveButton.setFileChooser (std::make_unique<juce::FileChooser> ("Save preset", ZelvarEQAudioProcessor::getUserPresetsFolder(),
                                                                    juce::String ("*") + SaveButton::presetExtension, true, false, nullptr));
    saveButton.savePreset = [this] (const juce::File& file)
    {
        auto* presets = processor->getPresetManager();
        return presets != nullptr && presets->savePreset (file);
    };
    addAndMakeVisible (saveButton);

    settingsButton.helpText = "Settings - Open Zelvar EQ's settings menu.";
    settingsButton.onStateChange = [this]
    {
        if (settingsWindow.isVisible() != settingsButton.getToggleState())
        {
            settingsWindow.setVisible (settingsButton.getToggleState());
            repaint();
        }
    };
    addAndMakeVisible (settingsButton);

    setUpCaptionLabel (scaleSwitcherLabel, "scale switcher");
    setUpCaptionLabel (monoFrequencyLabel, "mono freq");
    setUpCaptionLabel (stereoWidthLabel, "stereo width");
    addAndMakeVisible (scaleSwitcherLabel);
    addAndMakeVisible (monoFrequencyLabel);
    addAndMakeVisible (stereoWidthLabel);

    for (int band = 0; band < numBands; ++band)
    {
        auto notes = std::make_unique<NotesComponent> (*processor, band);
        notes->onTranspose = [this] (bool up, bool allBands) { transposeRoot (up, allBands); };
        addAndMakeVisible (*notes);
        notesPanels[static_cast<size_t> (band)] = std::move (notes);

        auto panel = std::make_unique<NodeControlComponent> (*processor, band);
        panel->setOnResize ([this] (bool compact)
        {
            for (auto& each : bandPanels)
                each->setCompact (compact);
        });
        addAndMakeVisible (*panel);
        bandPanels[static_cast<size_t> (band)] = std::move (panel);
    }

    addMouseListener (&helpLine, true);
    helpLine.setDefaultText ({});
    addAndMakeVisible (helpLine);

    addChildComponent (bypassOverlay);

    addChildComponent (scaleWindow);
    scaleBox.helpText = "Scale - Browse the library of scales that will apply to the selected EQ band or globally.";
    addAndMakeVisible (scaleBox);

    for (auto& parameters : processor->bandParameters)
        manager.getValueTreeState().addParameterListener (parameters->power.id, this);

    addChildComponent (settingsWindow);
    settingsWindow.setAboutCallback ([this]
    {
        openAboutPopup();
        settingsWindow.setVisible (false);
        settingsButton.setToggleState (false, juce::sendNotification);
    });

    addAndMakeVisible (logoButton);
    logoButton.onClick = [this] { openAboutPopup(); };
    logoButton.setAlpha (0.0f);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.helpText = "Zelvar EQ logo - Click to open the Zelvar EQ help and credits window.";

    // The bypass overlay covers every control but the power button.
    bypassOverlay.toFront (false);

    showBypassState();
    followStateTree();
    updatePanels();
}

void ZelvarEQEditorComponent::showBypassState()
{
    // Only the plug-in's own power switch dims the view; the host's bypass leaves it as it is.
    bypassOverlay.setVisible (processor->getParameterManager().getParameterValue ("int_bypass") > 0.5f);
}

ZelvarEQEditorComponent::~ZelvarEQEditorComponent()
{
    stopTimer();
    stateTree().removeListener (this);

    for (auto& parameters : processor->bandParameters)
        processor->getParameterManager().getValueTreeState().removeParameterListener (parameters->power.id, this);
}

juce::ValueTree& ZelvarEQEditorComponent::stateTree()
{
    return processor->getParameterManager().getValueTreeState().state;
}

bool ZelvarEQEditorComponent::isBandPowered (int band) const
{
    return processor->getParameterManager().getParameterValue (processor->bandParameters[static_cast<size_t> (band)]->power.id) != 0.0f;
}

void ZelvarEQEditorComponent::updatePanels()
{
    auto& state = stateTree();
    const auto active = static_cast<int> (state.getProperty (StateKeys::selectedBankIndex, defaultSelectedBand));
    const auto showing = static_cast<bool> (state.getProperty (StateKeys::panelsShowing, panelsShowingByDefault));

    if (active == -1)
        return;

    for (int band = 0; band < numBands; ++band)
    {
        notesPanels[static_cast<size_t> (band)]->setVisible (band == active);

        for (auto* panel : panelsOfBand (band))
        {
            animator.cancelAnimation (panel, true);
            panel->setVisible (band == active && showing);
            panel->setAlpha (panelsActive ? 1.0f : fadedPanelAlpha);
            panel->setInterceptsMouseClicks (panelsActive, panelsActive);
        }
    }
}

void ZelvarEQEditorComponent::toggleKeyDetection()
{
    const auto enabled = ! static_cast<bool> (stateTree().getProperty (StateKeys::detectionEnabled, false));
    stateTree().setProperty (StateKeys::detectionEnabled, enabled, nullptr);
    showDetectionState (enabled);
}

void ZelvarEQEditorComponent::showDetectionState (bool enabled)
{
    if (enabled)
    {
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

    repaint();
}

void ZelvarEQEditorComponent::timerCallback()
{
    if (++captionDotCount > 3)
        captionDotCount = 0;

    detectCaption = "Click To Stop" + juce::String::repeatedString (".", captionDotCount);
    repaint();
}

void ZelvarEQEditorComponent::followStateTree()
{
    showDetectionState (static_cast<bool> (stateTree().getProperty (StateKeys::detectionEnabled, false)));
}

void ZelvarEQEditorComponent::transposeRoot (bool up, bool allBands)
{
    scaleBox.transposeRoot (up, allBands);
}

void ZelvarEQEditorComponent::openAboutPopup()
{
    aboutPopup = std::make_unique<zelvar::AboutPopup> (*processor);
    addAndMakeVisible (*aboutPopup);
    aboutPopup->setBounds (getLocalBounds());
    aboutPopup->grabKeyboardFocus();
}

void ZelvarEQEditorComponent::panelsButtonChanged()
{
}

void ZelvarEQEditorComponent::copyScaleOfBand (int band)
{
    auto& manager = processor->getParameterManager();
    auto& notes = processor->bandParameters[static_cast<size_t> (band)]->getNoteParameters();

    for (int i = 0; i < notes.size() && i < static_cast<int> (scaleClipboard.notes.size()); ++i)
        scaleClipboard.notes[static_cast<size_t> (i)] = manager.getParameterValue (notes.getReference (i).id) > 0.5f;

    scaleClipboard.keyType = static_cast<int> (stateTree().getProperty (StateKeys::keySelection (band)));
    scaleClipboard.root = static_cast<int> (stateTree().getProperty (StateKeys::rootNoteSelection (band)));
    scaleClipboard.valid = true;
}

void ZelvarEQEditorComponent::pasteScaleToBand (int band)
{
    if (! scaleClipboard.valid)
        return;

    auto& manager = processor->getParameterManager();
    auto& notes = processor->bandParameters[static_cast<size_t> (band)]->getNoteParameters();

    for (int i = 0; i < notes.size() && i < static_cast<int> (scaleClipboard.notes.size()); ++i)
        manager.setParameterValue (notes.getReference (i).id, scaleClipboard.notes[static_cast<size_t> (i)] ? 1.0f : 0.0f, true);

    stateTree().setProperty (StateKeys::keySelection (band), scaleClipboard.keyType, nullptr);
    stateTree().setProperty (StateKeys::rootNoteSelection (band), scaleClipboard.root, nullptr);
}

bool ZelvarEQEditorComponent::keyPressed (const juce::KeyPress& key)
{
    const auto band = processor->getSelectedBankIndex();

    if (band < 0 || band >= numBands || ! key.getModifiers().isCommandDown())
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode()));

    if (letter == 'C')
        copyScaleOfBand (band);
    else if (letter == 'V')
        pasteScaleToBand (band);

    // The keys travel on, so the host still sees them.
    return false;
}

void ZelvarEQEditorComponent::mouseDown (const juce::MouseEvent& event)
{
    auto* clicked = event.eventComponent;
    const auto isInside = [clicked] (juce::Component& container)
    {
        return clicked == &container || container.isParentOf (clicked);
    };

    if (scaleWindow.isVisible() && ! isInside (scaleWindow) && clicked != &scaleBox)
        scaleWindow.setVisible (false);

    if (clicked == &settingsWindow)
        return;

    if (settingsWindow.isVisible() && clicked != &settingsButton && ! isInside (settingsWindow))
        settingsButton.setToggleState (false, juce::sendNotificationSync);
}

void ZelvarEQEditorComponent::fadePanelUnderNode (juce::Component& panel, const EQGraph::BankNode& node)
{
    const auto covered = node.getScreenBounds().intersects (panel.getScreenBounds());
    const auto alpha = covered || ! panelsActive ? fadedPanelAlpha : 1.0f;
    animator.animateComponent (&panel, panel.getBounds(), alpha, panelFadeMs, false, 1.0, 1.0);
}

void ZelvarEQEditorComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault)))
        return;

    if (const auto* node = dynamic_cast<const EQGraph::BankNode*> (event.eventComponent))
        for (auto* panel : panelsOfBand (node->getBandIndex()))
            fadePanelUnderNode (*panel, *node);
}

void ZelvarEQEditorComponent::mouseUp (const juce::MouseEvent& event)
{
    if (const auto* node = dynamic_cast<const EQGraph::BankNode*> (event.eventComponent))
    {
        for (auto* panel : panelsOfBand (node->getBandIndex()))
            animator.cancelAnimation (panel, false);

        panelsActive = true;
        updatePanels();
    }
    else if (event.eventComponent == &eqGraph)
    {
        // A click on the graph's background makes the panels faded and click-through, or solid again.
        panelsActive = ! panelsActive;
        updatePanels();
    }
}

std::vector<juce::Component*> ZelvarEQEditorComponent::panelsOfBand (int band)
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return {};

    return { bandPanels[static_cast<size_t> (band)].get() };
}

void ZelvarEQEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (Theme::background);
}

std::array<ZelvarEQEditorComponent::MeterScaleLabel, 9> ZelvarEQEditorComponent::getMeterScaleLabels() const
{
    std::array<MeterScaleLabel, 9> labels;
    const auto graph = graphBounds();

    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto decibels = -6 * static_cast<int> (i);
        const auto y = juce::roundToInt (static_cast<float> (graph.getY()) - (static_cast<float> (decibels) / 48.0f) * static_cast<float> (graph.getHeight()) - 10.0f);
        labels[i] = { juce::String (decibels), { 4, y, 30, 20 }, { getWidth() - 34, y, 30, 20 } };
    }

    return labels;
}

void ZelvarEQEditorComponent::paintOverChildren (juce::Graphics& g)
{
    g.setColour (Theme::graphLabel.withAlpha (0.5f));
    g.setFont (Theme::fontRegular.withPointHeight (15.0f));

    for (const auto& label : getMeterScaleLabels())
    {
        g.drawText (label.text, label.left, juce::Justification::centredLeft, true);
        g.drawText (label.text, label.right, juce::Justification::centredRight, true);
    }
}

void ZelvarEQEditorComponent::resized()
{
    bypassOverlay.setBounds (getLocalBounds());
    artwork.setBounds (getLocalBounds());

    saveButton.setBounds (878, 44, 30, 38);
    scaleWindow.setBounds (550, 160, 340, 388);
    scaleBox.setBounds (620, 116, 200, 37);
    eqGraph.setBounds (graphBounds());
    logoButton.setBounds (72, 38, 300, 50);
    settingsButton.setBounds (1184, 42, 40, 37);
    settingsWindow.setBounds (1009, 84, 380, 200);

    for (auto& notes : notesPanels)
        notes->setBounds (69, 177, 1313, 34);

    if (aboutPopup != nullptr)
        aboutPopup->setBounds (getLocalBounds());

    scaleSwitcherLabel.setBounds (997, 107, 106, 25);
    monoFrequencyLabel.setBounds (1136, 107, 106, 25);
    stereoWidthLabel.setBounds (1262, 107, 106, 25);

    for (auto& panel : bandPanels)
    {
        animator.cancelAnimation (panel.get(), false);
        panel->setBounds (panel->isCompact() ? NodeControlComponent::compactBounds() : NodeControlComponent::expandedBounds());
    }

    helpLine.setBounds (444, 983, 550, 27);
}

void ZelvarEQEditorComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == StateKeys::selectedBankIndex || property == StateKeys::panelsShowing)
        pendingPanels.post();
    else if (property == StateKeys::detectionEnabled || property == StateKeys::scaleGlobalState)
        pendingStateFollow.post();
}

void ZelvarEQEditorComponent::valueTreeRedirected (juce::ValueTree&)
{
    pendingRedirect.post();
}

void ZelvarEQEditorComponent::parameterChanged (const juce::String&, float)
{
    pendingPanels.post();
}

void ZelvarEQEditorComponent::deliverPendingUpdates()
{
    pendingRedirect.deliverPending();
    pendingPanels.deliverPending();
    pendingStateFollow.deliverPending();
}
