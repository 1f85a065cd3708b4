#pragma once

#include "editor/x11/XErrorShield.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Watches whether anyone can see a window's content and tells the OnScreenActivity parts of the
    watched component's tree when that changes.

    A component can be visible to JUCE and still be off the screen: a host that "closes" a
    plug-in window often only unmaps its own window around ours, and nothing tells the plug-in.
    So the watch also asks the window system whether the native window is viewable: every
    pollIntervalMs, and at once when the component's visibility, hierarchy or minimisation
    changes or when it is asked to paint (a window shown again is exposed, and JUCE repaints it).
*/
class WindowVisibilityWatch : private juce::Timer,
                              private juce::AsyncUpdater,
                              private juce::ComponentListener
{
public:
    static constexpr int pollIntervalMs = 250;

    /** Message thread; the component must outlive the watch. */
    explicit WindowVisibilityWatch (juce::Component& componentToWatch);
    ~WindowVisibilityWatch() override;

    /** Whether the component's content is on screen, as last checked. */
    bool isShown() const noexcept { return shown; }

    /** Checks now and tells the tree on a change (message thread). */
    void check();

    /** Checks at the next message (message thread); safe inside paint. */
    void checkSoon() { triggerAsyncUpdate(); }

    /** Whether a native window is viewable: mapped, and every ancestor mapped; false once the
        window no longer exists. True where the window system cannot tell. Asked on a display
        connection of the watch's own, never on JUCE's (message thread). */
    static bool isNativeWindowViewable (void* nativeHandle);

private:
    void timerCallback() override { check(); }
    void handleAsyncUpdate() override { check(); }
    void componentVisibilityChanged (juce::Component&) override { check(); }
    void componentParentHierarchyChanged (juce::Component&) override { check(); }

    bool isOnScreen() const;

    // The question names a window the host may destroy at any moment.
    XErrorShield::Use errorShield;
    juce::Component& component;
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowVisibilityWatch)
};
