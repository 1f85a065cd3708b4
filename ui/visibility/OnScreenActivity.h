#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A part of the editor whose periodic work (repaints, analysis) is only worth doing while
    someone can see the window: meters, lamps, the graph's moving curves, the analyser views.

    The editor watches its window and tells every such part of its component tree when the window
    stops being seen (hidden by the host, minimised, its native window unmapped) and when it is
    seen again. A part starts out shown.
*/
class OnScreenActivity
{
public:
    virtual ~OnScreenActivity() = default;

    /** Message thread, on a change only: false stops the part's periodic work; true resumes it
        at once and shows current values. */
    virtual void windowShownChanged (bool isShown) = 0;

    /** Tells every part in the tree under root, root included (message thread). */
    static void tellTree (juce::Component& root, bool isShown)
    {
        if (auto* part = dynamic_cast<OnScreenActivity*> (&root))
            part->windowShownChanged (isShown);

        for (auto* child : root.getChildren())
            tellTree (*child, isShown);
    }
};
