#include "editor/WindowVisibilityWatch.h"

#include "editor/x11/PeerFrameTimer.h"
#include "ui/visibility/OnScreenActivity.h"

WindowVisibilityWatch::WindowVisibilityWatch (juce::Component& componentToWatch)
    : component (componentToWatch)
{
    component.addComponentListener (this);
    startTimer (pollIntervalMs);
}

WindowVisibilityWatch::~WindowVisibilityWatch()
{
    stopTimer();
    cancelPendingUpdate();
    stopFollowing (*this);

    // The peer may outlive the component (a host keeps its window for the next editor).
    if (framesStopped)
        if (auto* peer = component.getPeer())
            PeerFrameTimer::restart (*peer, stoppedFrameIntervalMs);

    component.removeComponentListener (this);
}

void WindowVisibilityWatch::stopOrRestartFrames (juce::ComponentPeer* peer, bool windowOnScreen)
{
    if (peer == nullptr)
        return;

    if (! windowOnScreen)
    {
        // Checked at every poll while hidden: JUCE starts the timer again whenever the window's
        // bounds are read anew (a host moving its hidden window).
        if (const auto interval = PeerFrameTimer::stop (*peer); interval > 0)
        {
            stoppedFrameIntervalMs = interval;
            framesStopped = true;
        }
    }
    else if (framesStopped)
    {
        PeerFrameTimer::restart (*peer, stoppedFrameIntervalMs);
        framesStopped = false;
    }
}

void WindowVisibilityWatch::check()
{
    auto* peer = component.getPeer();

    if (peer != nullptr)
        followWindow (*this, peer->getNativeHandle());

    // The whole native window off the screen, not only the component: the peer's frames also
    // paint whatever else the window holds.
    const auto windowOnScreen = peer == nullptr || (! peer->isMinimised() && isNativeWindowViewable (peer->getNativeHandle()));
    stopOrRestartFrames (peer, windowOnScreen);

    const auto nowShown = windowOnScreen && component.isShowing() && peer != nullptr;

    if (nowShown == shown)
        return;

    shown = nowShown;
    OnScreenActivity::tellTree (component, shown);
}
