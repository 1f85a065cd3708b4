#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The timer of a window's peer that drives its frames: on Linux, JUCE 7.0.5's peer repaints,
    and ticks its VBlankAttachments, from a timer of its own at the display's refresh rate (100 Hz
    where the display gives none). It runs for the peer's whole life, whether or not anyone sees
    the window, and JUCE offers no call to pause it: a window nobody sees would wake the message
    thread a hundred times a second for nothing.

    So the peer's timer is found inside the peer by the virtual table of its type, among the
    peer's own bytes, and stopped and started again as the window is hidden and shown. Where it
    cannot be found (another JUCE, another system) nothing is touched and the window keeps
    ticking as JUCE made it. While it is stopped the peer paints nothing: what is asked for meanwhile
    (an exposed window included) is painted at the first tick once it is started again.

    Message thread.
*/
namespace PeerFrameTimer
{
/** The peer's frame timer, or null where it cannot be found. */
juce::Timer* find (juce::ComponentPeer& peer);

/** Stops the peer's frame timer; returns the interval it ran at (0 where it was not running or
    cannot be found). */
int stop (juce::ComponentPeer& peer);

/** Starts the peer's frame timer again at the interval stop returned, or at JUCE's own 100 Hz
    where that was 0; returns whether the timer was found. A running timer is left alone. */
bool restart (juce::ComponentPeer& peer, int intervalMs);

/** Whether the peer's frame timer runs now; false where it cannot be found. */
bool isRunning (juce::ComponentPeer& peer);
} // namespace PeerFrameTimer
