#include "ui/layout/Scalable.h"

#include <juce_gui_basics/juce_gui_basics.h>

void Scalable::setScale (float newScale)
{
    // A NaN compares unequal to everything, so it always counts as a change.
    if (newScale == scale)
        return;

    scale = newScale;

    auto* component = dynamic_cast<juce::Component*> (this);

    if (component == nullptr)
        return;

    for (auto* child : component->getChildren())
        if (auto* scalableChild = dynamic_cast<Scalable*> (child))
            scalableChild->setScale (scale);

    component->resized();
}
