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
    component.removeComponentListener (this);
}

bool WindowVisibilityWatch::isOnScreen() const
{
    // isShowing covers hidden components and parents, and a minimised top-level window.
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();
    return peer != nullptr && isNativeWindowViewable (peer->getNativeHandle());
}

void WindowVisibilityWatch::check()
{
    const auto nowShown = isOnScreen();

    if (nowShown == shown)
        return;

    shown = nowShown;
    OnScreenActivity::tellTree (component, shown);
}
