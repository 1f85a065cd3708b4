/*
 * Draws a rounded pill holding the icon for the shape that its parameter's value selects, and
 * hands each press to onClick. While the parameter id is non-empty the button listens to that
 * parameter and repaints through pendingRepaint; with an empty id it never listens and always
 * shows shape 0.
 */
#include "editor/panels/FilterButton.h"

#include "ui/theme/Theme.h"

FilterButton::FilterButton (ParameterManager& managerToUse, const juce::String& id)
    : manager (managerToUse),
      parameterId (id),
      icons (ShapeIcons::load())
{
    helpText = "Undefined";

    if (parameterId.isNotEmpty())
        manager.addListener (parameterId, this);
}

FilterButton::~FilterButton()
{
    if (parameterId.isNotEmpty())
        manager.removeListener (parameterId, this);
}

// The base class is bypassed, so onClick runs on the press itself and the toggle state never
// changes.
void FilterButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

int FilterButton::getShownShape() const
{
    return parameterId.isNotEmpty() ? static_cast<int> (manager.getParameterValue (parameterId)) : 0;
}

void FilterButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Theme::filterButtonFill);
    g.fillRoundedRectangle (bounds, 3.0f);

    const auto shape = getShownShape();

    // An out-of-range value or a missing icon leaves only the filled background.
    if (! juce::isPositiveAndBelow (shape, ShapeIcons::numShapes) || icons[static_cast<size_t> (shape)] == nullptr)
        return;

    // replaceColour changes the drawable it is called on, so a copy is recoloured and the shared
    // set keeps its artwork colour.
    auto icon = icons[static_cast<size_t> (shape)]->createCopy();
    icon->replaceColour (ShapeIcons::artworkColour, Theme::filterButtonIcon);

    const auto size = ShapeIcons::buttonDrawSize (shape);
    const auto area = juce::Rectangle<float> (size.x, size.y).withCentre (bounds.getCentre());
    icon->drawWithin (g, area, juce::RectanglePlacement::fillDestination, 1.0f);
}

void FilterButton::parameterChanged (const juce::String&, float)
{
    pendingRepaint.postOrDeliver();
}
