/*
 * Builds and lays out every control of one EQ band, binds each to the band's parameters, and keeps
 * their enabled and visible states in line with the filter mode and dynamics parameters. Changes
 * to those two go through pendingUpdate into handleAsyncUpdate, which also runs once at the end of
 * construction. setCompact swaps the expanded and compact layouts, fading knobs and animating the
 * panel's own bounds, while resized places everything at fixed pixel positions. The shape list is
 * made a child of the panel's parent, so it can open over the graph, and follows the panel's
 * visibility.
 */
#include "editor/panels/NodeControlComponent.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/Theme.h"

namespace
{
// Durations in milliseconds: the knobs' fade when expanding, the panel's move between layouts, and
// the shape list opening or closing.
constexpr int expandAnimationMs = 350;
constexpr int resizeAnimationMs = 250;
constexpr int listAnimationMs = 250;

// Mode values are the shape list's row indices; the first two rows are the cut shapes, which show
// slope instead of gain and get no dynamics.
bool isCutMode (int mode) noexcept { return mode == 0 || mode == 1; }

void setUpLabel (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (Theme::minimumTextSqueeze);
    label.setColour (juce::Label::textColourId, Theme::labelText);
    // Labels let clicks through to whatever lies beneath them.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

// The band's parameter set is looked up by band index, and every control binds to an id from it
// except solo, which uses one fixed id for every band.
NodeControlComponent::NodeControlComponent (ZelvarEQAudioProcessor& processorToUse, int band)
    : processor (processorToUse),
      bandIndex (band),
      manager (processor.getParameterManager()),
      parameters (*processor.bandParameters[static_cast<size_t> (band)]),
      powerButton (manager, parameters.power.id, SquaredButton::bandPowerKind),
      soloButton (manager, "filter_solo", SquaredButton::soloKind),
      frequencyKnob (manager, parameters.nodeCenter, false, false),
      gainKnob (manager, parameters.gain, false, true),
      rangeKnob (manager, parameters.qFactor, parameters.filterMode, false, false),
      windowWidthKnob (manager, parameters.windowWidth, false, false),
      windowQKnob (manager, parameters.windowQ, false, false),
      slopeKnob (manager, parameters.filterOrder, false, false),
      frequencyBox (manager, parameters.nodeCenter, TextSlider::bandStyle),
      gainBox (manager, parameters.gain, TextSlider::bandStyle),
      windowWidthBox (manager, parameters.windowWidth, TextSlider::bandStyle),
      windowQBox (manager, parameters.windowQ, TextSlider::bandStyle),
      slopeBox (manager, parameters.filterOrder, TextSlider::bandStyle),
      rangeBox (manager, parameters.qFactor, parameters.filterMode, TextSlider::bandStyle),
      dynamicsSwitch (manager, parameters.dynamic.id, "dynamics"),
      thresholdKnob (manager, parameters.threshold, true, false),
      ratioKnob (manager, parameters.dynamicRatio, true, false),
      attackKnob (manager, parameters.attack, true, false),
      releaseKnob (manager, parameters.release, true, false),
      thresholdBox (manager, parameters.threshold, TextSlider::dynamicsStyle),
      ratioBox (manager, parameters.dynamicRatio, TextSlider::dynamicsStyle),
      attackBox (manager, parameters.attack, TextSlider::dynamicsStyle),
      releaseBox (manager, parameters.release, TextSlider::dynamicsStyle),
      shapeButton (manager, parameters.filterMode.id),
      shapeList (manager, parameters.filterMode.id),
      stereoModeSelector (manager, parameters.stereoMode.id),
      animator (juce::Desktop::getInstance().getAnimator())
{
    const auto nameFont = Theme::fontRegular.withPointHeight (20.0f);
    setUpLabel (frequencyLabel, "frequency", nameFont);
    setUpLabel (gainLabel, "gain", nameFont);
    setUpLabel (rangeLabel, "range", nameFont);
    setUpLabel (windowWidthLabel, "window width", nameFont);
    setUpLabel (windowQLabel, "window q", nameFont);
    setUpLabel (slopeLabel, "slope", nameFont);
    setUpLabel (thresholdLabel, "threshold", nameFont);
    setUpLabel (ratioLabel, "ratio", nameFont);
    setUpLabel (attackLabel, "attack", nameFont);
    setUpLabel (releaseLabel, "release", nameFont);
    setUpLabel (modeLabel, "mode", Theme::fontMedium.withPointHeight (20.0f));

    powerButton.helpText = "Power - Disable/Enable selected EQ band.";
    soloButton.helpText = "Solo - Enable/Disable Auto Solo mode for selected EQ band. You will hear the part of the frequency "
                          "spectrum that is being affected by that band rather than the effect itself.";
    dynamicsSwitch.helpText = "Dynamics - Enable dynamics mode for selected EQ band. Changes the boost or cut dynamically, "
                              "depending on the level of the input signal.";
    resizeButton.helpText = "Window Resize - Compact/Expand the Band Controls window.";
    frequencyKnob.helpText = "Frequency - Shift the selected EQ band up or down the frequency spectrum.";
    gainKnob.helpText = "Gain - Increase or decrease the amount of boost or cut applied to the selected EQ band.";
    slopeKnob.helpText = "Slope - Set the roll-off rate for the selected EQ band.";
    windowWidthKnob.helpText = "Window Width - Set the frequency/octave range or band width of the entire EQ band.";
    windowQKnob.helpText = "Window Q - Roll off boost/attenuation rate away from centre of EQ band.";
    thresholdKnob.helpText = "Threshold - Set the input signal level at which boost/attenuation will occur.";
    ratioKnob.helpText = "Ratio - Set the boost/cut amount for the selected EQ band based on the input level relative to the threshold.";
    attackKnob.helpText = "Attack - Set how quickly boost/attenuation occurs once input level has reached threshold.";
    releaseKnob.helpText = "Release - Set how quickly the compressor lets go-in, the time it takes for the compression to stop working.";
    shapeButton.helpText = "Shape - Select a shape for the selected EQ band.";

    // A knob and its value box say the same.
    const std::pair<HelpEmitter*, HelpEmitter*> helpPairs[] {
        { &frequencyKnob, &frequencyBox }, { &gainKnob, &gainBox }, { &slopeKnob, &slopeBox },
        { &windowWidthKnob, &windowWidthBox }, { &windowQKnob, &windowQBox }, { &thresholdKnob, &thresholdBox },
        { &ratioKnob, &ratioBox }, { &attackKnob, &attackBox }, { &releaseKnob, &releaseBox } };

    // Runs after the knob texts are set; the range knob and its box are not paired here.
    for (const auto& [knob, box] : helpPairs)
        box->helpText = knob->helpText;

    addAndMakeVisible (powerButton);
    addAndMakeVisible (soloButton);

    for (auto* label : nameLabels)
        addAndMakeVisible (*label);

    for (auto* knob : std::initializer_list<juce::Component*> { &frequencyKnob, &gainKnob, &rangeKnob, &windowWidthKnob,
                                                               &windowQKnob, &slopeKnob, &frequencyBox, &gainBox,
                                                               &windowWidthBox, &windowQBox, &slopeBox, &rangeBox })
        addAndMakeVisible (*knob);

    addAndMakeVisible (dynamicsSwitch);

    for (auto* label : getDynamicsLabels())
        addAndMakeVisible (*label);

    for (auto* knob : getDynamicsKnobs())
        addAndMakeVisible (*knob);

    for (auto* box : getDynamicsBoxes())
        addAndMakeVisible (*box);

    addAndMakeVisible (modeLabel);
    addAndMakeVisible (stereoModeSelector);
    addAndMakeVisible (resizeButton);
    addAndMakeVisible (shapeButton);

    // The callback gets the toggle state, true meaning compact, and runs only once the owner has
    // set onResize.
    resizeButton.onStateChange = [this]
    {
        if (onResize)
            onResize (resizeButton.getToggleState());
    };
    shapeButton.onClick = [this] { toggleShapeList(); };
    // Both the filter mode and the dynamics switch decide which controls are usable, so the panel
    // listens to each.
    manager.addListener (parameters.filterMode.id, this);

    // Added last and hidden, the overlay sits above every control and shows only while power is
    // off; the power button is raised over it so the band can still be switched back on.
    addChildComponent (powerOverlay);
    powerButton.toFront (false);
    powerButton.onStateChange = [this] { showPowerState(); };
    manager.addListener (parameters.dynamic.id, this);

    // Sets the initial enabled, visible and overlay states before any parameter change arrives.
    handleAsyncUpdate();
    showPowerState();
}

NodeControlComponent::~NodeControlComponent()
{
    manager.removeListener (parameters.filterMode.id, this);
    manager.removeListener (parameters.dynamic.id, this);
    onResize = nullptr;
}

int NodeControlComponent::currentFilterMode() const
{
    return static_cast<int> (manager.getParameterValue (parameters.filterMode.id));
}

void NodeControlComponent::showPowerState()
{
    powerOverlay.setVisible (! powerButton.getToggleState());
}

void NodeControlComponent::handleAsyncUpdate()
{
    const auto mode = currentFilterMode();
    const auto dynamicsOn = manager.getParameterValue (parameters.dynamic.id) > 0.5f;
    const auto cut = isCutMode (mode);

    // Only modes 7 and 8 use the window width and window Q section; for every other mode its
    // knobs, names and boxes are greyed out.
    const auto harmonic = mode == 7 || mode == 8;

    for (auto* component : std::initializer_list<juce::Component*> { &windowWidthKnob, &windowWidthLabel, &windowWidthBox,
                                                                      &windowQKnob, &windowQLabel, &windowQBox })
        component->setEnabled (harmonic);

    stereoModeSelector.setEnabled (mode != 3 && mode != 5);
    dynamicsSwitch.setEnabled (mode >= 2);

    // Dynamics need a non-cut mode and the switch on; with a cut mode the switch itself is greyed
    // out as well.
    const auto dynamicsEnabled = mode >= 2 && dynamicsOn;

    for (auto* knob : getDynamicsKnobs())
        knob->setEnabled (dynamicsEnabled);

    for (auto* label : getDynamicsLabels())
        label->setEnabled (dynamicsEnabled);

    for (auto* box : getDynamicsBoxes())
        box->setEnabled (dynamicsEnabled);

    // Names and boxes follow the mode at once in both layouts; the knobs also need the expanded
    // layout.
    gainLabel.setVisible (! cut);
    gainBox.setVisible (! cut);
    slopeLabel.setVisible (cut);
    slopeBox.setVisible (cut);

    gainKnob.setVisible (expanded && ! cut);
    slopeKnob.setVisible (expanded && cut);
    // setCompact leaves every fading knob at alpha 0 and, when expanding, fades in only the one
    // visible then, so setting alpha here makes a knob swapped in by a later mode change fully
    // opaque.
    gainKnob.setAlpha (cut ? 0.0f : 1.0f);
    slopeKnob.setAlpha (cut ? 1.0f : 0.0f);
}

void NodeControlComponent::parameterChanged (const juce::String&, float)
{
    // One update covers both watched parameters, so which one changed is ignored.
    pendingUpdate.postOrDeliver();
}

void NodeControlComponent::toggleShapeList()
{
    // Any height counts as open, including mid-animation, so a press while the list opens turns it
    // back toward its collapsed edge; the animation starts from the current bounds and keeps alpha
    // at 1.
    if (shapeList.getHeight() != 0)
        animator.animateComponent (&shapeList, collapsedListBounds(), 1.0f, listAnimationMs, false, 1.0, 1.0);
    else
        animator.animateComponent (&shapeList, openListBounds(), 1.0f, listAnimationMs, false, 1.0, 1.0);
}

void NodeControlComponent::setCompact (bool compact)
{
    // Asking for the layout already shown does nothing, so fades are never restarted.
    if (expanded == ! compact)
        return;

    // Read before the layout changes; it picks whether gain or slope is shown.
    const auto cut = isCutMode (currentFilterMode());
    expanded = ! compact;
    // Fixed bounds in the parent's coordinates, the end point of the panel's own animation.
    targetBounds = expanded ? expandedBounds() : compactBounds();

    // A shape list left open would hang over the graph with its button gone.
    if (compact && shapeList.getHeight() != 0)
    {
        // Passing false leaves the list where it is, and setBounds then closes it at once.
        animator.cancelAnimation (&shapeList, false);
        shapeList.setBounds (collapsedListBounds());
    }

    // No notification is sent, so a switch made in code does not call onResize back.
    resizeButton.setToggleState (compact, juce::dontSendNotification);

    const std::initializer_list<juce::Component*> fadingGroup { &soloButton, &frequencyKnob, &rangeKnob, &windowWidthKnob, &windowQKnob,
                                                               &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob,
                                                               &shapeButton };

    for (auto* component : fadingGroup)
    {
        component->setVisible (expanded);

        if (compact)
        {
            // A running fade is moved to its end first, then alpha is cleared, which leaves every
            // collapsed knob at 0 for the next fade-in.
            animator.cancelAnimation (component, true);
            component->setAlpha (0.0f);
        }
    }

    const std::initializer_list<juce::Component*> alsoFading { &gainKnob, &slopeKnob, &dynamicsSwitch };

    // These are cancelled while the old layout's visibility still holds, before it is reset below;
    // only those visible then can have a running fade to finish.
    if (compact)
        for (auto* component : alsoFading)
            if (component->isVisible())
                animator.cancelAnimation (component, true);

    gainKnob.setVisible (expanded && ! cut);
    slopeKnob.setVisible (expanded && cut);
    dynamicsSwitch.setVisible (expanded);

    if (compact)
    {
        for (auto* component : alsoFading)
            component->setAlpha (0.0f);
    }
    else
    {
        // Same bounds and alpha 1: knobs left at alpha 0 by the last collapse fade in over 350 ms
        // without moving.
        for (auto* component : fadingGroup)
            animator.animateComponent (component, component->getBounds(), 1.0f, expandAnimationMs, false, 1.0, 1.0);

        for (auto* component : alsoFading)
            if (component->isVisible())
                animator.animateComponent (component, component->getBounds(), 1.0f, expandAnimationMs, false, 1.0, 1.0);
    }

    // Each animation step resizes the panel, so resized runs with the new layout flag while the
    // height is still changing; a hidden panel simply jumps to its new place.
    if (isVisible())
        animator.animateComponent (this, targetBounds, getAlpha(), resizeAnimationMs, false, 1.0, 1.0);
    else
        setBounds (targetBounds);
}

void NodeControlComponent::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    // Nothing to do without a parent or when the list already belongs to it; otherwise the list
    // moves to the new parent, starts closed and copies the panel's visibility, since its bounds
    // are in the parent's coordinates.
    if (parent == nullptr || shapeList.getParentComponent() == parent)
        return;

    parent->addAndMakeVisible (shapeList);
    shapeList.setBounds (collapsedListBounds());
    shapeList.setVisible (isVisible());
}

void NodeControlComponent::visibilityChanged()
{
    shapeList.setVisible (isVisible());

    // When the panel is hidden while its list is open or opening, the list is shut at once, so it
    // is closed when the panel shows again.
    if (! isVisible() && shapeList.getHeight() != 0)
    {
        animator.cancelAnimation (&shapeList, false);
        shapeList.setBounds (collapsedListBounds());
    }
}

void NodeControlComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF2E313B));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 32.0f);

    if (expanded)
    {
        g.setColour (Theme::panelAccent);
        // A 3 by 15 mark whose middle, about x 950, lines up with the shape button's centre (931 +
        // 38 / 2).
        g.fillRect (949, 68, 3, 15);
    }
}

void NodeControlComponent::resized()
{
    const auto height = getHeight();
    // Names and value boxes move with the layout, and the box row comes from the current height,
    // so it follows the resize animation: at 151 high (expanded) the boxes sit at y 118, at 93
    // high (compact) at y 52.
    const auto labelY = expanded ? 11 : 22;
    const auto dynamicsLabelY = expanded ? 36 : 22;
    const auto boxY = expanded ? height - 33 : height - 41;

    powerOverlay.setBounds (getLocalBounds());
    powerButton.setBounds (28, 20, 19, 19);
    soloButton.setBounds (27, 57, 35, 35);
    dynamicsSwitch.setBounds (689, 9, 92, 23);
    resizeButton.setBounds (15, height - 35, 17, 17);

    // A column: the knob, its name above it and its value box below, both centred on the knob.
    // Neighbouring name boxes overlap, so a name's text keeps to its column's pitch less a gap
    // (squeezed if it must be) and never runs into the next name.
    struct Column { juce::Component& knob; juce::Label& label; juce::Component& box; int knobX; int labelWidth; };
    constexpr int nameGap = 8, bandPitch = 103, dynamicsPitch = 72;

    auto place = [] (const Column& column, int knobY, int knobSize, int nameY, int valueY, int boxWidth, int pitch)
    {
        // For the 121-wide window width name over its knob at x 387 with size 81, this gives 387 +
        // (81 - 121) / 2 = 367.
        const auto centred = [&] (int width) { return column.knobX + (knobSize - width) / 2; };
        column.knob.setBounds (column.knobX, knobY, knobSize, knobSize);
        column.label.setBounds (centred (column.labelWidth), nameY, column.labelWidth, 20);
        // For example, window width is 121 wide with a pitch of 103, so (121 - 95) / 2 gives an
        // inset of 13 on each side and 95 pixels of text; a label 81 wide needs none.
        const auto inset = juce::jmax (0, (column.labelWidth - (pitch - nameGap)) / 2);
        column.label.setBorderSize ({ 0, inset, 0, inset });
        column.box.setBounds (centred (boxWidth), valueY, boxWidth, 20);
    };

    // Slope takes the place of gain: a cut band shows one, every other band the other.
    const Column bandColumns[] { { frequencyKnob, frequencyLabel, frequencyBox, 78, 81 },
                                 { gainKnob, gainLabel, gainBox, 181, 81 },
                                 { slopeKnob, slopeLabel, slopeBox, 181, 81 },
                                 { rangeKnob, rangeLabel, rangeBox, 284, 81 },
                                 { windowWidthKnob, windowWidthLabel, windowWidthBox, 387, 121 },
                                 { windowQKnob, windowQLabel, windowQBox, 490, 121 } };

    for (const auto& column : bandColumns)
        place (column, 37, 81, labelY, boxY, 78, bandPitch);

    const Column dynamicsColumns[] { { thresholdKnob, thresholdLabel, thresholdBox, 602, 90 },
                                     { ratioKnob, ratioLabel, ratioBox, 674, 50 },
                                     { attackKnob, attackLabel, attackBox, 746, 90 },
                                     { releaseKnob, releaseLabel, releaseBox, 818, 90 } };

    for (const auto& column : dynamicsColumns)
        place (column, 62, 50, dynamicsLabelY, boxY, 58, dynamicsPitch);

    // The stereo mode selector and its label share the value-box row, with the label 30 pixels
    // above it; the shape button stays at a fixed position in both layouts.
    stereoModeSelector.setBounds (901, boxY, 100, 20);
    modeLabel.setBounds (901, boxY - 30, 100, 20);
    shapeButton.setBounds (931, 19, 38, 38);
}
