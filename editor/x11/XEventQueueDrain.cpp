// JUCE's display connection, in a file of its own: the X headers define macros (None, Bool,
// Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/x11/XEventQueueDrain.h"

#if JUCE_LINUX || JUCE_BSD
 // JUCE's internal header, here and nowhere else (see the class's comment).
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

XEventQueueDrain::XEventQueueDrain (juce::Component& componentOnTheWindow)
    : frameTick (&componentOnTheWindow, [] { dispatchWaitingEvents(); })
{
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* jucesDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The handler runs the components' mouse and key callbacks, which may run a modal loop whose
// frame ticks come back here: the outer dispatch takes up whatever the inner one would.
bool dispatching = false;
} // namespace

int XEventQueueDrain::eventsWaiting()
{
    auto* display = jucesDisplay();

    if (display == nullptr)
        return 0;

    // QueuedAlready: the length of Xlib's queue, with no read from the socket and no flush.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

bool XEventQueueDrain::dispatchWaitingEvents()
{
    if (dispatching || eventsWaiting() == 0)
        return false;

    auto* display = jucesDisplay();
    const juce::ScopedValueSetter<bool> inDispatch (dispatching, true);

    // JUCE's handler of the connection takes every event Xlib holds or can read, then returns.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    return true;
}
#else
int XEventQueueDrain::eventsWaiting()
{
    return 0;
}

bool XEventQueueDrain::dispatchWaitingEvents()
{
    return false;
}
#endif
