#pragma once

#include "editor/x11/XErrorShield.h"
#include "ui/threading/FramePacedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Watches whether anyone can see a window's content, tells the OnScreenActivity parts of the
    watched component's tree when that changes, and holds the window's frame source
    (FramePacedTimer::FrameSource): attached to the window's frames while it is seen, let go of
    while it is not, so that the editor's periodic work then runs from the slow shared timer.

    A component can be visible to JUCE and still be off the screen: a host that "closes" a
    plug-in window often only unmaps its own window around ours, and nothing tells the plug-in.
    So the watch also asks the window system whether the native window is viewable: every
    pollIntervalMs (paced like the rest of the editor's periodic work), at once when the window
    system reports that the native window or one of its ancestors was mapped, unmapped or moved
    to another parent (on the watch's own display connection), when the component's visibility,
    hierarchy or minimisation changes, and when it is asked to paint.
*/
class WindowVisibilityWatch : private FramePacedTimer, private juce::AsyncUpdater, private juce::ComponentListener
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

    /** Whether the window's frames pace the editor's periodic work now (they do while it is seen). */
    bool isAttachedToFrames() const noexcept { return frames.isAttachedToFrames(); }

    /** Whether a native window is viewable: mapped, and every ancestor mapped; false once the
        window no longer exists. True where the window system cannot tell. Asked on a display
        connection of the watch's own, never on JUCE's (message thread). */
    static bool isNativeWindowViewable (void* nativeHandle);

    /** Has the window system tell the watch (through check) when the native window or one of
        its ancestors is mapped, unmapped, reparented or destroyed, on the watch's own display
        connection; a new window, or a changed ancestry, is followed anew (message thread). */
    static void followWindow (WindowVisibilityWatch& watch, void* nativeHandle);

    /** Stops telling the watch (message thread). */
    static void stopFollowing (WindowVisibilityWatch& watch);

private:
    void timerCallback() override { check(); }
    void handleAsyncUpdate() override { check(); }
    void componentVisibilityChanged (juce::Component&) override { check(); }
    void componentParentHierarchyChanged (juce::Component&) override { check(); }

    // The question names a window the host may destroy at any moment.
    XErrorShield::Use errorShield;
    juce::Component& component;
    FramePacedTimer::FrameSource frames { component };
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowVisibilityWatch)
};
