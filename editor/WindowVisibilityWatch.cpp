#include "editor/WindowVisibilityWatch.h"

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
    component.removeComponentListener (this);
}

void WindowVisibilityWatch::check()
{
    auto* peer = component.getPeer();

    if (peer != nullptr)
        followWindow (*this, peer->getNativeHandle());

    // The whole native window off the screen, not only the component: the window's frames also
    // paint whatever else it holds.
    const auto windowOnScreen = peer == nullptr || (! peer->isMinimised() && isNativeWindowViewable (peer->getNativeHandle()));
    const auto nowShown = windowOnScreen && component.isShowing() && peer != nullptr;

    if (nowShown == shown)
        return;

    shown = nowShown;
    frames.setOnScreen (shown);
    OnScreenActivity::tellTree (component, shown);
}
