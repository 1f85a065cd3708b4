#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gets the X events that wait in Xlib's own queue of JUCE's display connection dispatched.

    JUCE reads X events only when the message loop's poll() finds the connection's socket
    readable. Any Xlib call that reads from the socket outside that dispatch (JUCE's own: its wait
    for a finished shared-memory paint at each frame, pointer and focus queries from timers) moves
    the events waiting there into Xlib's queue, where poll() cannot see them: a click or a drag
    would then wait until something else arrives on the socket, seconds on an idle editor.

    The drain looks at Xlib's queue at every frame tick of the window the component is on (JUCE's
    own vertical-blank timer, so the drain adds no timer). When events wait there it sends an
    empty client message to the window once the frame is done (the frame's paint may itself read
    from the socket and would take the message into the queue too): the server hands it back on JUCE's connection, poll()
    finds the socket readable, and JUCE's own handler of the connection takes every event Xlib
    holds, the waiting ones first (the message itself names no atom JUCE acts on). Events that a
    frame tick itself moves into the queue are taken up at the next tick, within one frame. No
    click or drag reaches a window nobody sees: while the window has no frame ticks, whatever
    waits (the window's exposure when it is shown again) goes at the first tick once it has.
    Message thread.
*/
class XEventQueueDrain
{
public:
    /** The component must outlive the drain. */
    explicit XEventQueueDrain (juce::Component& componentOnTheWindow);

    /** How many events wait in Xlib's queue of JUCE's display connection, read without any I/O;
        0 where there is no X display. */
    static int eventsWaiting();

    /** Sends the window the message that wakes JUCE's dispatch when events wait in Xlib's
        queue. Returns whether it sent one. */
    bool wakeDispatchIfEventsWait();

private:
    void wakeAfterTheFrame();

    juce::Component& component;
    bool wakePending = false;
    juce::VBlankAttachment frameTick;

    JUCE_DECLARE_WEAK_REFERENCEABLE (XEventQueueDrain)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueDrain)
};
