#pragma once

#include <juce_events/juce_events.h>

/** Hands back to the system the pages the C library's allocator keeps free once the last editor
    has gone.

    An editor's opening makes and frees some megabytes of images and buffers (its own, JUCE's
    renderer's, the OpenGL driver's). Once the first large block freed has raised glibc's
    threshold for mapping blocks of their own, those come from the allocator's heaps, and what
    is freed there stays resident, split by the few small blocks that outlive an opening: twenty
    openings grew the resident size by 8.6 MB while the heap in use grew by 0.5 MB. malloc_trim
    hands every free page back (a few milliseconds), once per last editor, after the message
    loop is back. Elsewhere than glibc it does nothing. Message thread.
*/
class FreedMemoryRelease
{
public:
    FreedMemoryRelease();
    ~FreedMemoryRelease();

    FreedMemoryRelease (const FreedMemoryRelease&) = delete;
    FreedMemoryRelease& operator= (const FreedMemoryRelease&) = delete;

    /** How long the last hand-back took, in milliseconds; 0 before the first. */
    static double getLastTrimMilliseconds() noexcept { return lastTrimMs; }

private:
    static inline int holders = 0;
    static inline double lastTrimMs = 0.0;
};
