#pragma once

#include <juce_events/juce_events.h>

/** Hands back to the system the pages the C library's allocator keeps free once the last editor
    has gone.

    An editor's opening makes and frees some megabytes of images and buffers (its own, JUCE's
    renderer's, the OpenGL driver's). Once a large block freed has raised glibc's threshold for
    mapping blocks of their own, those come from the allocator's heaps, where what is freed stays
    resident, split by the few small blocks that outlive an opening (JUCE's glyph cache): each
    opening would grow the resident size by hundreds of kilobytes with almost nothing of it in
    use. malloc_trim hands every free page back, once per last editor, after the message loop is
    back (a few milliseconds). Elsewhere than glibc it does nothing. Message thread.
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
