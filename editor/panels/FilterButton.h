#pragma once

#include "editor/panels/ShapeIcons.h"
#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The band panel's shape button: shows the icon of the band's filter mode and reacts on press
    (its onClick opens or closes the shape list); it never toggles.
*/
class FilterButton : public juce::ToggleButton,
                     public HelpEmitter,
                     public ParameterManager::Listener
{
public:
    FilterButton (ParameterManager& manager, const juce::String& parameterId);
    ~FilterButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Any thread: repaints at once on the message thread, else at the next timer tick. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** The shape currently drawn (the parameter's value as an index). */
    int getShownShape() const;

private:
    ParameterManager& manager;
    const juce::String& parameterId;
    const ShapeIcons::IconSet icons;
    PendingUpdates pendingRepaint { [this] { repaint(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterButton)
};
