/*
 * Draws the shape list as one rounded row per parameter choice, with a fixed-width icon column
 * followed by the choice's name, and writes the clicked row's index into the parameter. resized
 * splits the current height into rows and clips them to it, so while the list is partly open the
 * top rows show and the lower ones stay empty. rowAt, paint and the hover help all work from those
 * stored rectangles. Parameter changes reach paint through pendingRepaint and handleAsyncUpdate.
 */
#include "editor/panels/FilterCombo.h"

#include "ui/labels/FittedText.h"
#include "ui/theme/Theme.h"

namespace
{
// Built once on first use and indexed by row, so its order has to follow the parameter's choices;
// rows past its end get no help text.
const juce::StringArray& shapeHelpTexts()
{
    static const juce::StringArray texts {
        "Low Cut - Removes sound below selected frequency.",
        "High Cut - Removes sound above selected frequency.",
        "Low Shelf - Reduces or increases the volume of sound signals below the set frequency by the desired amount "
        "rather than entirely removing them.",
        "Magic Low Shelf - Similar to a Low Shelf but treats the mid and side image differently allowing for a more "
        "musical effect.",
        "High Shelf - Reduces or increases the volume of sound signals after the set frequency by the desired amount "
        "rather than entirely removing them.",
        "Magic High Shelf - Similar to a High Shelf but treats the mid and side image differently allowing for a more "
        "musical effect.",
        "Peak - Increases or decreases the gain at the selected frequency.",
        "Harmonic Peak - Increases or decreases the gain or in-key (harmonic) or out of key (inharmonic) frequencies "
        "according to the Scale Lock Window settings.",
        "Harmonic Peak (+/-) - Simultaneously increases and decreases the gain of in-key (harmonic) and/or out of key "
        "(inharmonic) frequencies according to the Scale Lock Window settings."
    };

    return texts;
}

// Width of the icon part at the left of each row; only the rest of the row counts for hover
// highlighting.
constexpr int iconColumnWidth = 37;
} // namespace

FilterCombo::FilterCombo (ParameterManager& managerToUse, const juce::String& id)
    : manager (managerToUse),
      parameterId (id),
      icons (ShapeIcons::load())
{
    helpText = "Undefined";
    manager.addListener (parameterId, this);
}

FilterCombo::~FilterCombo()
{
    manager.removeListener (parameterId, this);
}

int FilterCombo::numChoices() const
{
    return manager.getParameterSpec (parameterId).choices.size();
}

void FilterCombo::resized()
{
    const auto n = numChoices();
    // Old rows are dropped first, so with no choices the list keeps no rows and ignores the mouse.
    rows.clear();

    if (n <= 0)
        return;

    // The open list is 240 high: nine rows of 23 with gaps of 3, and the last 9 pixels empty.
    rowHeight = (241 - n * rowGap) / n;

    auto y = 0;
    const auto height = getHeight();

    for (int i = 0; i < n; ++i)
    {
        // Rows are clipped to the current height: at a height of 100 with rows of 23, rows 0 to 2
        // take 0-23, 26-49 and 52-75, row 3 gets 78-100 and every later row is empty at y 100.
        const auto rowTaken = juce::jmin (height - y, rowHeight);
        rows.addWithoutMerging (juce::Rectangle<int> (0, y, getWidth(), juce::jmax (rowTaken, 0)).toFloat());
        y += juce::jmax (rowTaken, 0);

        if (i < n - 1)
            y += juce::jmax (juce::jmin (height - y, rowGap), 0);
    }
}

int FilterCombo::rowAt (juce::Point<float> position) const
{
    for (int i = 0; i < rows.getNumRectangles(); ++i)
        if (rows.getRectangle (i).contains (position))
            return i;

    return -1;
}

void FilterCombo::paint (juce::Graphics& g)
{
    // The value is truncated to an index, and that row stays highlighted whether or not the
    // pointer is over it.
    const auto current = static_cast<int> (manager.getParameterValue (parameterId));
    const auto& choices = manager.getParameterSpec (parameterId).choices;
    const auto font = Theme::fontRegular.withPointHeight (17.0f);

    for (int i = 0; i < rows.getNumRectangles(); ++i)
    {
        const auto row = rows.getRectangle (i);

        // Rows clipped away by a partly open list are skipped.
        if (row.isEmpty())
            continue;

        g.setColour (Theme::filterListFill);
        g.fillRoundedRectangle (row, 4.0f);

        const auto iconWidth = juce::jmin (row.getWidth(), static_cast<float> (iconColumnWidth));
        auto textArea = row;
        const auto iconColumn = textArea.removeFromLeft (iconWidth);
        // After the mouse leaves, pointer is (-1, -1), which lies outside every row because rows
        // start at 0.
        const auto active = i == current || textArea.contains (pointer.toFloat());

        if (i < static_cast<int> (icons.size()) && icons[static_cast<size_t> (i)] != nullptr)
        {
            auto icon = icons[static_cast<size_t> (i)]->createCopy();

            // Rows that are not active keep the icon's artwork colour.
            if (active)
                icon->replaceColour (ShapeIcons::artworkColour, Theme::filterListIconActive);

            const auto size = ShapeIcons::listDrawSize (i);
            icon->drawWithin (g, juce::Rectangle<float> (size.x, size.y).withCentre (iconColumn.getCentre()),
                              juce::RectanglePlacement::fillDestination, 1.0f);
        }

        g.setColour (active ? Theme::filterListTextActive : Theme::filterListText);
        g.setFont (font);
        FittedText::draw (g, choices[i], textArea.toNearestInt(), juce::Justification::centredLeft, row.toNearestInt());
    }
}

void FilterCombo::mouseMove (const juce::MouseEvent& event)
{
    pointer = event.getPosition();
    // Cleared first, so a gap between rows or a row without a text leaves the help empty.
    currentHelpText = {};

    const auto row = rowAt (event.position);

    if (row >= 0 && row < shapeHelpTexts().size())
        currentHelpText = shapeHelpTexts()[row];

    repaint();
}

void FilterCombo::mouseExit (const juce::MouseEvent&)
{
    pointer = { -1, -1 };
    repaint();
}

void FilterCombo::mouseDown (const juce::MouseEvent& event)
{
    const auto row = rowAt (event.position);

    // Clicks in a gap or in an empty row find no row and change nothing.
    if (row >= 0)
        manager.setParameterValue (parameterId, static_cast<float> (row), true);
}

void FilterCombo::handleAsyncUpdate()
{
    repaint();
}

void FilterCombo::parameterChanged (const juce::String&, float)
{
    pendingRepaint.postOrDeliver();
}
