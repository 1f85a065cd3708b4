#include "editor/main/ZelvarEQEditorComponent.h"

// Where the main view places its children in the 1439 x 1022 layout, and what it draws itself.

#include "ui/theme/Theme.h"

namespace
{
// Anti-aliased ink reaches a pixel past a glyph's outline, and the view's scale may round one more.
constexpr int labelInkMargin = 2;
constexpr int graphRimMargin = 2;
// A fader's handle spans its bounds less this much at either side (the slider's layout).
constexpr int faderThumbInset = 2;

/** Stops whatever move the panels are making and puts each where its compact state places it. */
template <typename Panel, size_t numPanels>
void placeAtRest (juce::ComponentAnimator& animator, std::array<std::unique_ptr<Panel>, numPanels>& panels,
                  juce::Rectangle<int> compactBounds, juce::Rectangle<int> expandedBounds)
{
    for (auto& panel : panels)
    {
        animator.cancelAnimation (panel.get(), false);
        panel->setBounds (panel->isCompact() ? compactBounds : expandedBounds);
    }
}
} // namespace

void ZelvarEQEditorComponent::paint (juce::Graphics& g)
{
    // The graph covers its area with its opaque background, all but a rim of partly covered
    // pixels: the view's fill under it would only be painted over, in every frame the analyser
    // repaints. (JUCE excludes the whole pixels inside the rectangle.)
    g.excludeClipRegion (graphBounds().reduced (graphRimMargin));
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
    const auto font = Theme::fontRegular.withPointHeight (15.0f);
    g.setColour (Theme::graphLabel.withAlpha (0.5f));
    g.setFont (font);

    const auto labels = getMeterScaleLabels();

    // The boxes reach under the faders' handles: the text keeps to the part of its box outside
    // the handle's track, so no handle ever sits on a label.
    const auto inputTrackLeft = inputFader.getX() + faderThumbInset - labelInkMargin;
    const auto outputTrackRight = outputFader.getRight() - faderThumbInset + labelInkMargin;
    const auto textAreas = [&] (const MeterScaleLabel& label)
    {
        return std::pair<juce::Rectangle<int>, juce::Rectangle<int>> {
            label.left.withRight (juce::jmax (label.left.getX(), juce::jmin (label.left.getRight(), inputTrackLeft))),
            label.right.withLeft (juce::jmin (label.right.getRight(), juce::jmax (label.right.getX(), outputTrackRight)))
        };
    };

    if (meterScaleInkWidth != getWidth())
    {
        const auto inkOf = [&font] (const MeterScaleLabel& label, juce::Rectangle<int> box, juce::Justification justification)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, label.text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(), (float) box.getHeight(),
                                  justification, 1, Theme::minimumTextSqueeze);
            return glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer().expanded (labelInkMargin);
        };

        for (size_t i = 0; i < labels.size(); ++i)
        {
            const auto [left, right] = textAreas (labels[i]);
            meterScaleInk[i] = { inkOf (labels[i], left, juce::Justification::centredLeft),
                                 inkOf (labels[i], right, juce::Justification::centredRight) };
        }

        meterScaleInkWidth = getWidth();
    }

    // Most frames repaint only a meter or the analyser: laying out a label's glyphs only to have
    // every pixel clipped away is most of what this costs.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto [left, right] = textAreas (labels[i]);

        if (g.clipRegionIntersects (meterScaleInk[i].first))
            g.drawFittedText (labels[i].text, left, juce::Justification::centredLeft, 1, Theme::minimumTextSqueeze);

        if (g.clipRegionIntersects (meterScaleInk[i].second))
            g.drawFittedText (labels[i].text, right, juce::Justification::centredRight, 1, Theme::minimumTextSqueeze);
    }
}

void ZelvarEQEditorComponent::resized()
{
    if (presetDisplay != nullptr)
        presetDisplay->setBounds (478, 44, 485, 38);

    if (presetWindow != nullptr)
        presetWindow->setBounds (525, 82, 390, 388);

    saveButton.setBounds (878, 44, 30, 38);
    bypassOverlay.setBounds (getLocalBounds());
    artwork.setBounds (getLocalBounds());

    for (int band = 0; band < numBands; ++band)
        bandButtons[static_cast<size_t> (band)]->setBounds (73 + 48 * band, 116, 40, 37);

    detectButton.setBounds (478, 116, 134, 37);
    powerButton.setBounds (1328, 42, 40, 37);
    tooltipsButton.setBounds (1280, 42, 40, 37);
    sidechainButton.setBounds (1232, 42, 40, 37);
    settingsButton.setBounds (1184, 42, 40, 37);
    settingsWindow.setBounds (1009, 84, 380, 200);
    resetButton.setBounds (1136, 42, 40, 37);

    const auto graph = graphBounds();
    panelsButton.setBounds (graph.getX() + 40, graph.getBottom() - 55, 30, 30);
    smartQSwitch.setBounds (431, 126, 66, 23);
    scaleWindow.setBounds (550, 160, 340, 388);
    scaleBox.setBounds (620, 116, 200, 37);
    globalSwitch.setBounds (828, 116, 134, 37);
    scaleSlotSwitch.setBounds (997, 129, 106, 25);
    scaleSwitcherLabel.setBounds (997, 107, 106, 25);
    monoFrequencyLabel.setBounds (1136, 107, 106, 25);
    stereoWidthLabel.setBounds (1262, 107, 106, 25);

    for (auto& notes : notesPanels)
        notes->setBounds (69, 177, 1313, 34);

    eqGraph.setBounds (graph);

    placeAtRest (animator, scaleLockPanels, ScaleLockComponent::compactBounds, ScaleLockComponent::expandedBounds);
    placeAtRest (animator, bandPanels, NodeControlComponent::compactBounds(), NodeControlComponent::expandedBounds());

    helpLine.setBounds (444, 983, 550, 27);
    logoButton.setBounds (72, 38, 300, 50);

    if (aboutPopup != nullptr)
        aboutPopup->setBounds (getLocalBounds());

    monoFrequencyBox.setBounds (1136, 129, 106, 25);
    stereoWidthBox.setBounds (1262, 129, 106, 25);

    inputLimiterLamp.setBounds (32, 134, 19, 19);
    outputLimiterLamp.setBounds (1388, 133, 19, 19);
    inputLimiterSwitch.setBounds (26, 125, 31, 59);
    outputLimiterSwitch.setBounds (1382, 125, 31, 59);
    inputMeter.setBounds (32, 194, 19, 778);
    outputMeter.setBounds (1388, 194, 19, 778);
    inputFader.setBounds (23, 202, 37, 776);
    outputFader.setBounds (1379, 202, 37, 776);

    for (auto [label, fader] : { std::pair<juce::Component*, juce::Component*> { &inputFaderLabel, &inputFader },
                                 std::pair<juce::Component*, juce::Component*> { &outputFaderLabel, &outputFader } })
        label->setBounds (fader->getX() - 10, fader->getBottom() + 5, fader->getWidth() + 20, 20);
}
