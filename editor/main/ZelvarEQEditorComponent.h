#pragma once

#include "editor/graph/EQGraph.h"
#include "editor/notes/NotesComponent.h"
#include "editor/overlays/OpacityComponent.h"
#include "editor/overlays/OverlayComponent.h"
#include "editor/overlays/SaveButton.h"
#include "editor/panels/NodeControlComponent.h"
#include "editor/scale/ScalePresetBox.h"
#include "editor/scale/ScalePresetWindow.h"
#include "ui/about/AboutButton.h"
#include "ui/about/AboutPopup.h"
#include "ui/attachments/ParameterAttachments.h"
#include "ui/help/HelpText.h"
#include "ui/labels/SliderAttachedLabel.h"
#include "ui/meters/PeakRmsMeter.h"
#include "ui/meters/RadialMeter.h"
#include "editor/scalelock/ScaleLockComponent.h"
#include "ui/presets/PresetCombo.h"
#include "ui/presets/PresetWindow.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/threading/FramePacedTimer.h"
#include "ui/threading/PendingUpdates.h"
#include "ui/widgets/buttons/LabelButton.h"
#include "ui/widgets/buttons/LimiterToggle.h"
#include "ui/widgets/buttons/MultiStateButton.h"
#include "ui/widgets/buttons/SquaredButton.h"
#include "ui/widgets/buttons/SquaredLabelButton.h"
#include "ui/widgets/sliders/TextSlider.h"
#include "ui/widgets/sliders/VerticalSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class ZelvarEQAudioProcessor;

/** The editor's one view, always laid out at 1439 x 1022 and shown through a scale transform.
    It builds and wires every control, keeps the selected band's panels in view, fades panels
    while a band node is dragged over them, copies and pastes a band's scale with Ctrl/Cmd+C
    and Ctrl/Cmd+V, and animates the key-detection caption.
*/
class ZelvarEQEditorComponent : public juce::Component,
                                public juce::ValueTree::Listener,
                                public ParameterManager::Listener,
                                private FramePacedTimer
{
public:
    static constexpr int layoutWidth = 1439;
    static constexpr int layoutHeight = 1022;
    static constexpr int numBands = 6;

    explicit ZelvarEQEditorComponent (ZelvarEQAudioProcessor& processor);
    ~ZelvarEQEditorComponent() override;

    /** Shows the selected band's panels and the band buttons' states. */
    void updatePanels();

    /** The "Detect Key" click: starts or stops the key detection. */
    void toggleKeyDetection();

    /** Moves the scale root of the selected band, or of all bands, by a semitone. */
    void transposeRoot (bool up, bool allBands);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** While nobody sees the window, what the view's parts are handed is delivered at the idle
        pace; shown again, at once. */

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Any thread: the audio thread only raises a flag; the message thread updates at once. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Runs what other threads left waiting (message thread). */
    void deliverPendingUpdates();

    /** The caption the "Detect Key" button shows. */
    const juce::String& getDetectCaption() const noexcept { return detectCaption; }

    /** The scale of the band copied with Ctrl/Cmd+C. */
    struct ScaleClipboard
    {
        int keyType = 0;
        int root = 0;
        std::array<bool, 12> notes {};
        bool valid = false;
    };

    const ScaleClipboard& getScaleClipboard() const noexcept { return scaleClipboard; }
    bool arePanelsActive() const noexcept { return panelsActive; }

    // The children, for the editor's tests and for the widgets that reach back into the view.
    SaveButton& getSaveButton() noexcept { return saveButton; }
    OpacityComponent& getBypassOverlay() noexcept { return bypassOverlay; }
    OverlayComponent& getArtwork() noexcept { return artwork; }
    HelpText& getHelpLine() noexcept { return helpLine; }
    NodeControlComponent& getBandPanel (int band) noexcept { return *bandPanels[static_cast<size_t> (band)]; }
    NotesComponent& getNotesPanel (int band) noexcept { return *notesPanels[static_cast<size_t> (band)]; }
    EQGraph& getGraph() noexcept { return eqGraph; }
    ScalePresetWindow& getScaleWindow() noexcept { return scaleWindow; }
    ScalePresetBox& getScaleBox() noexcept { return scaleBox; }
    zelvar::AboutButton& getLogoButton() noexcept { return logoButton; }
    SettingsButton& getSettingsButton() noexcept { return settingsButton; }
    ZelvarEQ::PresetCombo& getPresetDisplay() noexcept { return *presetDisplay; }
    ZelvarEQ::PresetWindow& getPresetWindow() noexcept { return *presetWindow; }
    SquaredButton& getBandButton (int band) noexcept { return *bandButtons[static_cast<size_t> (band)]; }
    SquaredLabelButton& getDetectButton() noexcept { return detectButton; }
    SquaredButton& getPowerButton() noexcept { return powerButton; }
    SquaredButton& getTooltipsButton() noexcept { return tooltipsButton; }
    SquaredButton& getSidechainButton() noexcept { return sidechainButton; }
    SquaredButton& getResetButton() noexcept { return resetButton; }
    SquaredButton& getPanelsButton() noexcept { return panelsButton; }
    LabelButton& getSmartQSwitch() noexcept { return smartQSwitch; }
    SquaredLabelButton& getGlobalSwitch() noexcept { return globalSwitch; }
    MultiStateButton& getScaleSlotSwitch() noexcept { return scaleSlotSwitch; }
    ScaleLockComponent& getScaleLockPanel (int band) noexcept { return *scaleLockPanels[static_cast<size_t> (band)]; }
    LimiterToggle& getInputLimiterSwitch() noexcept { return inputLimiterSwitch; }
    LimiterToggle& getOutputLimiterSwitch() noexcept { return outputLimiterSwitch; }
    TextSlider& getMonoFrequencyBox() noexcept { return monoFrequencyBox; }
    TextSlider& getStereoWidthBox() noexcept { return stereoWidthBox; }
    RadialMeter& getInputLimiterLamp() noexcept { return inputLimiterLamp; }
    RadialMeter& getOutputLimiterLamp() noexcept { return outputLimiterLamp; }
    PeakRmsMeter& getInputMeter() noexcept { return inputMeter; }
    PeakRmsMeter& getOutputMeter() noexcept { return outputMeter; }
    VerticalSlider& getInputFader() noexcept { return inputFader; }
    VerticalSlider& getOutputFader() noexcept { return outputFader; }
    SliderAttachedLabel& getInputFaderLabel() noexcept { return inputFaderLabel; }
    SliderAttachedLabel& getOutputFaderLabel() noexcept { return outputFaderLabel; }
    SettingsWindow& getSettingsWindow() noexcept { return settingsWindow; }

    /** The about popup while one is open (it is made anew for every opening). */
    zelvar::AboutPopup* getAboutPopup() noexcept { return aboutPopup.get(); }
    void openAboutPopup();
    juce::Label& getScaleSwitcherLabel() noexcept { return scaleSwitcherLabel; }
    juce::Label& getMonoFrequencyLabel() noexcept { return monoFrequencyLabel; }
    juce::Label& getStereoWidthLabel() noexcept { return stereoWidthLabel; }

    /** The dB labels beside the meters: their texts and rectangles, left side. */
    struct MeterScaleLabel
    {
        juce::String text;
        juce::Rectangle<int> left, right;
    };

    std::array<MeterScaleLabel, 9> getMeterScaleLabels() const;

    static juce::Rectangle<int> graphBounds() noexcept { return { 68, 208, 1318, 764 }; }

private:
    // Where the glyphs of each meter-scale label (left, right) lie, with the pixel their
    // anti-aliased edges reach; found on the first paint at a width (the right labels follow
    // it). Only a repaint that reaches the ink draws a label: the level meters repaint the
    // column beside them on every frame.
    std::array<std::pair<juce::Rectangle<int>, juce::Rectangle<int>>, 9> meterScaleInk {};
    int meterScaleInkWidth = -1;

    // One default everywhere: the panels show unless the state says otherwise.
    static constexpr bool panelsShowingByDefault = true;
    static constexpr float fadedPanelAlpha = 0.3f;
    static constexpr int panelFadeMs = 100;

    void timerCallback() override;
    void showBypassState();
    void hidePopupWindows();
    void bandButtonClicked (int band);
    void resetToDefault();
    void showDetectionState (bool enabled);
    void followStateTree();
    void followPanelsProperty();
    void copyScaleOfBand (int band);
    void pasteScaleToBand (int band);
    void panelsButtonChanged();
    /** The band's panels that come and go with the selection: band panel, then scale-lock panel. */
    std::vector<juce::Component*> panelsOfBand (int band);
    void fadePanelUnderNode (juce::Component& panel, const EQGraph::BankNode& node);
    juce::ValueTree& stateTree();
    bool isBandPowered (int band) const;

    int captionDotCount = 0;
    ZelvarEQAudioProcessor* processor;

    std::unique_ptr<ZelvarEQ::PresetCombo> presetDisplay;
    std::unique_ptr<ZelvarEQ::PresetWindow> presetWindow;
    SaveButton saveButton;
    OpacityComponent bypassOverlay;
    OverlayComponent artwork;
    std::array<std::unique_ptr<SquaredButton>, numBands> bandButtons;
    SquaredLabelButton detectButton;
    SquaredButton powerButton, tooltipsButton, sidechainButton;

    SettingsWindow settingsWindow;
    SettingsButton settingsButton;
    SquaredButton resetButton, panelsButton;
    LabelButton smartQSwitch;

    ScalePresetWindow scaleWindow;
    ScalePresetBox scaleBox;
    SquaredLabelButton globalSwitch;
    MultiStateButton scaleSlotSwitch;

    juce::Label scaleSwitcherLabel, monoFrequencyLabel, stereoWidthLabel;
    TextSlider monoFrequencyBox, stereoWidthBox;

    std::array<std::unique_ptr<NotesComponent>, numBands> notesPanels;
    EQGraph eqGraph;
    std::array<std::unique_ptr<ScaleLockComponent>, numBands> scaleLockPanels;
    bool panelsActive = true;
    std::array<std::unique_ptr<NodeControlComponent>, numBands> bandPanels;

    HelpText helpLine;
    juce::ComponentAnimator& animator;
    zelvar::AboutButton logoButton;
    std::unique_ptr<zelvar::AboutPopup> aboutPopup;
    RadialMeter inputLimiterLamp, outputLimiterLamp;
    LimiterToggle inputLimiterSwitch, outputLimiterSwitch;
    PeakRmsMeter inputMeter, outputMeter;
    VerticalSlider inputFader, outputFader;
    SliderAttachedLabel inputFaderLabel, outputFaderLabel;

    ScaleClipboard scaleClipboard;
    juce::String detectCaption { "Detect Key" };

    enum PendingChange : std::uint32_t
    {
        panelsChanged = 1 << 0,
        detectionOrGlobalChanged = 1 << 1,
        stateReplaced = 1 << 2
    };

    void handlePendingChanges (std::uint32_t changes);

    PendingUpdates pendingChanges { [this] (std::uint32_t changes) { handlePendingChanges (changes); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarEQEditorComponent)
};
