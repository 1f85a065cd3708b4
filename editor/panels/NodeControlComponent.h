#pragma once

#include "editor/knobs/RangeSlider.h"
#include "editor/knobs/RangeTextSlider.h"
#include "editor/knobs/RotarySlider.h"
#include "editor/panels/ClickThroughCombo.h"
#include "editor/panels/FilterButton.h"
#include "editor/panels/FilterCombo.h"
#include "editor/panels/PowerOverlayComponent.h"
#include "processor/parameters/ParameterManager.h"
#include "ui/labels/FittedLabel.h"
#include "ui/threading/PendingUpdates.h"
#include "ui/widgets/buttons/LabelButton.h"
#include "ui/widgets/buttons/ResizeButton.h"
#include "ui/widgets/buttons/SquaredButton.h"
#include "ui/widgets/sliders/TextSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class BandParameterSet;
class ZelvarEQAudioProcessor;

/** Every control of one EQ band: power, solo, frequency, gain or slope, range, the window and
    dynamics sections, the shape selector with its drop-up list and the stereo mode. Which
    controls are enabled or shown follows the band's filter mode and dynamics switch.
*/
class NodeControlComponent : public juce::Component,
                             public ParameterManager::Listener
{
public:
    NodeControlComponent (ZelvarEQAudioProcessor& processor, int bandIndex);
    ~NodeControlComponent() override;

    /** Switches between the expanded and the compact layout, with the panel's animations. */
    void setCompact (bool compact);
    bool isCompact() const noexcept { return ! expanded; }

    /** Called with the resize button's state (true = compact) whenever it changes. */
    void setOnResize (std::function<void (bool)> callback) { onResize = std::move (callback); }

    /** Brings the enabled and visible states in line with the filter mode and dynamics switch. */
    void handleAsyncUpdate();

    /** Any thread: the audio thread only raises a flag; the message thread updates at once. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getBandIndex() const noexcept { return bandIndex; }

    /** Where the panel sits in the main view, expanded and compact. */
    static juce::Rectangle<int> expandedBounds() noexcept { return { 194, 758, 1051, 151 }; }
    static juce::Rectangle<int> compactBounds() noexcept  { return { 194, 816, 1051, 93 }; }

    /** The shape list's place in the main view when open, and collapsed to its bottom edge. */
    static juce::Rectangle<int> openListBounds() noexcept { return { 1067, 542, 156, 240 }; }
    static juce::Rectangle<int> collapsedListBounds() noexcept { return openListBounds().withTop (openListBounds().getBottom()); }

    // The controls, reachable for the main view and the panel's tests.
    RotarySlider& getFrequencyKnob() noexcept { return frequencyKnob; }
    RotarySlider& getGainKnob() noexcept { return gainKnob; }
    RangeSlider& getRangeKnob() noexcept { return rangeKnob; }
    RotarySlider& getWindowWidthKnob() noexcept { return windowWidthKnob; }
    RotarySlider& getWindowQKnob() noexcept { return windowQKnob; }
    RotarySlider& getSlopeKnob() noexcept { return slopeKnob; }
    std::array<RotarySlider*, 4> getDynamicsKnobs() noexcept { return { &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob }; }
    TextSlider& getFrequencyBox() noexcept { return frequencyBox; }
    TextSlider& getGainBox() noexcept { return gainBox; }
    RangeTextSlider& getRangeBox() noexcept { return rangeBox; }
    TextSlider& getWindowWidthBox() noexcept { return windowWidthBox; }
    TextSlider& getWindowQBox() noexcept { return windowQBox; }
    TextSlider& getSlopeBox() noexcept { return slopeBox; }
    std::array<TextSlider*, 4> getDynamicsBoxes() noexcept { return { &thresholdBox, &ratioBox, &attackBox, &releaseBox }; }
    enum NameLabel { frequencyName, gainName, rangeName, windowWidthName, windowQName, slopeName, numNameLabels };
    juce::Label& getNameLabel (int index) noexcept { return *nameLabels[static_cast<size_t> (index)]; }
    std::array<juce::Label*, 4> getDynamicsLabels() noexcept { return { &thresholdLabel, &ratioLabel, &attackLabel, &releaseLabel }; }
    FilterButton& getShapeButton() noexcept { return shapeButton; }
    FilterCombo& getShapeList() noexcept { return shapeList; }
    ClickThroughCombo& getStereoModeSelector() noexcept { return stereoModeSelector; }
    juce::Label& getModeLabel() noexcept { return modeLabel; }
    PowerOverlayComponent& getPowerOverlay() noexcept { return powerOverlay; }
    SquaredButton& getPowerButton() noexcept { return powerButton; }
    SquaredButton& getSoloButton() noexcept { return soloButton; }
    LabelButton& getDynamicsSwitch() noexcept { return dynamicsSwitch; }
    ResizeButton& getResizeButton() noexcept { return resizeButton; }

    /** Opens the shape list, or closes it when open (the shape button's press). */
    void toggleShapeList();

private:
    int currentFilterMode() const;
    void showPowerState();

    ZelvarEQAudioProcessor& processor;
    int bandIndex;
    ParameterManager& manager;
    BandParameterSet& parameters;

    SquaredButton powerButton;
    PowerOverlayComponent powerOverlay;
    SquaredButton soloButton;

    FittedLabel frequencyLabel, gainLabel, rangeLabel, windowWidthLabel, windowQLabel, slopeLabel;
    std::array<juce::Label*, numNameLabels> nameLabels { &frequencyLabel, &gainLabel, &rangeLabel,
                                                         &windowWidthLabel, &windowQLabel, &slopeLabel };

    RotarySlider frequencyKnob, gainKnob;
    RangeSlider rangeKnob;
    RotarySlider windowWidthKnob, windowQKnob, slopeKnob;
    TextSlider frequencyBox, gainBox, windowWidthBox, windowQBox, slopeBox;
    RangeTextSlider rangeBox;

    LabelButton dynamicsSwitch;
    FittedLabel thresholdLabel, ratioLabel, attackLabel, releaseLabel;
    RotarySlider thresholdKnob, ratioKnob, attackKnob, releaseKnob;
    TextSlider thresholdBox, ratioBox, attackBox, releaseBox;

    FilterButton shapeButton;
    FilterCombo shapeList;
    FittedLabel modeLabel;
    ClickThroughCombo stereoModeSelector;

    bool expanded = true;
    juce::ComponentAnimator& animator;
    ResizeButton resizeButton;
    juce::Rectangle<int> targetBounds;
    std::function<void (bool)> onResize;

    PendingUpdates pendingUpdate { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeControlComponent)
};
