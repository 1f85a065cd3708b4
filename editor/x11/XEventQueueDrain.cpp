// JUCE's display connection, in a file of its own: the X headers define macros (None, Bool,
// Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/x11/XEventQueueDrain.h"

XEventQueueDrain::XEventQueueDrain (juce::Component& componentOnTheWindow)
    : component (componentOnTheWindow),
      frameTick (&componentOnTheWindow, [this] { wakeAfterTheFrame(); })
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
} // namespace

int XEventQueueDrain::eventsWaiting()
{
    auto* display = jucesDisplay();

    if (display == nullptr)
        return 0;

    // QueuedAlready: the length of Xlib's queue, with no read from the socket and no flush.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}

void XEventQueueDrain::wakeAfterTheFrame()
{
    // The frame's own paint may read from the socket (JUCE waits there for its last shared-memory
    // paint to finish), and would take a wake sent now into Xlib's queue with the rest: the wake
    // goes once the frame is done, when the loop goes back to poll().
    if (wakePending || eventsWaiting() == 0)
        return;

    wakePending = true;
    juce::MessageManager::callAsync ([drain = juce::WeakReference<XEventQueueDrain> (this)]
    {
        if (drain != nullptr)
        {
            drain->wakePending = false;
            drain->wakeDispatchIfEventsWait();
        }
    });
}

bool XEventQueueDrain::wakeDispatchIfEventsWait()
{
    auto* display = jucesDisplay();
    auto* peer = component.getPeer();

    if (display == nullptr || peer == nullptr || eventsWaiting() == 0)
        return false;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    wake.xclient.format = 8;

    // With no event mask the server sends the event to the window's creator, JUCE's connection.
    // The host may have destroyed the window already: the error shield absorbs the error.
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    x11->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x11->xFlush (display);
    return true;
}
#else
void XEventQueueDrain::wakeAfterTheFrame() {}

int XEventQueueDrain::eventsWaiting()
{
    return 0;
}

void XEventQueueDrain::wakeAfterTheFrame()
{
    // The frame's own paint may read from the socket (JUCE waits there for its last shared-memory
    // paint to finish), and would take a wake sent now into Xlib's queue with the rest: the wake
    // goes once the frame is done, when the loop goes back to poll().
    if (wakePending || eventsWaiting() == 0)
        return;

    wakePending = true;
    juce::MessageManager::callAsync ([drain = juce::WeakReference<XEventQueueDrain> (this)]
    {
        if (drain != nullptr)
        {
            drain->wakePending = false;
            drain->wakeDispatchIfEventsWait();
        }
    });
}

bool XEventQueueDrain::wakeDispatchIfEventsWait()
{
    return false;
}
#endif
