#include "editor/scale/ScalePresetWindow.h"

#include "editor/scale/ScaleNames.h"
#include "processor/PluginProcessor.h"
#include "ui/labels/FittedText.h"
#include "ui/theme/Theme.h"

namespace
{
const juce::Colour windowFill { 0xFF434551 };
const juce::Colour keyColumnFill { 0xFF393B48 };
constexpr float rowFontHeight = 24.0f;
constexpr int keyRowIndent = 20;
constexpr float rootColumnShare = 0.4f;

juce::ValueTree& stateOf (ZelvarEQAudioProcessor& processor)
{
    return processor.getParameterManager().getValueTreeState().state;
}

void paintRow (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Rectangle<int> area, bool rowIsSelected)
{
    g.setColour (rowIsSelected ? Theme::listTextSelected : Theme::listText);
    g.setFont (font);
    FittedText::draw (g, text, area, juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
void ScalePresetWindow::RowModel::selectedRowsChanged (int lastRowSelected)
{
    if (onRowSelected)
        onRowSelected (lastRowSelected);
}

int ScalePresetWindow::RootModel::getNumRows()
{
    return ScaleModel::numPitchClasses;
}

void ScalePresetWindow::RootModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (row < 0 || row >= getNumRows())
        return;

    paintRow (g, getRootName (row, useSharps), Theme::fontRegular.withPointHeight (rowFontHeight), { 0, 0, width, height }, rowIsSelected);
}

int ScalePresetWindow::KeyModel::getNumRows()
{
    return ScaleModel::numScaleTypes;
}

void ScalePresetWindow::KeyModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (row < 0 || row >= getNumRows())
        return;

    paintRow (g, getScaleTypeName (row), Theme::fontThin.withPointHeight (rowFontHeight),
              { keyRowIndent, 0, juce::jmax (0, width - keyRowIndent), height }, rowIsSelected);
}

//==============================================================================
ScalePresetWindow::ScalePresetWindow (ZelvarEQAudioProcessor& processorToUse)
    : processor (processorToUse),
      sharps (stateOf (processor), [this] (bool useSharps) { showSharps (useSharps); })
{
    for (auto* list : { &rootList, &keyList })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00FFFFFF));
        list->updateContent();
        addAndMakeVisible (list);
    }

    // A root row only records the root; the scale is applied by the type row clicked next.
    // A cleared root list keeps the last root.
    rootModel.onRowSelected = [this] (int row)
    {
        if (row < 0)
            return;

        selectedRoot = row;
        keyList.deselectAllRows();
    };

    keyModel.onRowSelected = [this] (int row)
    {
        selectedKey = row;

        if (onScaleSelected)
            onScaleSelected (selectedRoot, row);
    };

    showSharps (sharps.useSharps());
}

void ScalePresetWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (windowFill);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bounds.withLeft (keyList.getX()));
    g.fillAll (keyColumnFill);
}

void ScalePresetWindow::resized()
{
    auto inner = getLocalBounds().reduced (margin);
    inner.setSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
    const auto rootWidth = juce::jmin (inner.getWidth(), static_cast<int> (rootColumnShare * (float) inner.getWidth()));

    rootList.setBounds (inner.getX(), inner.getY(), rootWidth, inner.getHeight());
    keyList.setBounds (inner.getX() + rootWidth, inner.getY(), inner.getWidth() - rootWidth, inner.getHeight());
}

void ScalePresetWindow::showScale (int root, int scaleType)
{
    if (isKnownScaleType (scaleType))
        keyList.selectRow (scaleType);
    else
        keyList.deselectAllRows();

    rootList.selectRow (wrapPitchClass (root));
}

void ScalePresetWindow::showSharps (bool useSharps)
{
    rootModel.useSharps = useSharps;
    keyModel.useSharps = useSharps;
    rootList.repaint();
    keyList.repaint();
}
