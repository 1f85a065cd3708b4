#pragma once

#include "editor/panels/ShapeIcons.h"
#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The band's shape list: nine rows, icon and name, that open upward over the graph from the
    shape button. A click on a row sets the band's filter mode; the list stays open.
*/
class FilterCombo : public juce::Component,
                    public ParameterManager::Listener,
                    public HelpEmitter
{
public:
    FilterCombo (ParameterManager& manager, const juce::String& parameterId);
    ~FilterCombo() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Repaints (message thread). */
    void handleAsyncUpdate();

    /** Any thread: on the message thread the repaint happens at once, else at the next tick. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    juce::String getHelpText() const override { return currentHelpText; }

    const juce::RectangleList<float>& getRows() const noexcept { return rows; }
    int getRowHeight() const noexcept { return rowHeight; }

    static constexpr int rowGap = 3;

private:
    int rowAt (juce::Point<float> position) const;
    int numChoices() const;

    ParameterManager& manager;
    const juce::String& parameterId;
    int rowHeight = 0;
    juce::RectangleList<float> rows;
    const ShapeIcons::IconSet icons;
    juce::String currentHelpText;
    juce::Point<int> pointer { -1, -1 };
    PendingUpdates pendingRepaint { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCombo)
};
