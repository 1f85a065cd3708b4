#pragma once

#include <juce_graphics/juce_graphics.h>

/** Once the last editor has gone, drops what JUCE's text drawing has cached and hands back to the
    system the pages the C library's allocator keeps free.

    JUCE keeps the glyphs it has drawn (an edge table per glyph, font and height) in a cache that
    grows with the variety of text drawn, and the typefaces it has resolved. With no editor left
    nothing of ours draws text, and an editor opened later makes again what it draws in its first
    frames. Kept, those small blocks lie scattered over the pages that the editor's images and
    buffers freed: an opening makes and frees some megabytes (its own, JUCE's renderer's, the
    OpenGL driver's), and once a large block freed has raised glibc's threshold for mapping blocks
    of their own, those come from the allocator's heaps, where each opening would grow the
    resident size by hundreds of kilobytes with almost nothing of it in use.

    So, once per last editor and after the message loop is back, JUCE's typeface and glyph caches
    are cleared (the plug-in's own copy of JUCE; our typefaces are held by the plug-in and outlive
    the clearing), then malloc_trim hands every free page back (a few milliseconds; elsewhere than
    glibc only the caches are cleared). An editor opened before the loop is back cancels both.
    Message thread.
*/
class FreedMemoryRelease
{
public:
    FreedMemoryRelease();
    ~FreedMemoryRelease();

    FreedMemoryRelease (const FreedMemoryRelease&) = delete;
    FreedMemoryRelease& operator= (const FreedMemoryRelease&) = delete;

    /** How long the last hand-back of pages took, in milliseconds; 0 before the first. */
    static double getLastTrimMilliseconds() noexcept { return lastTrimMs; }

private:
    static inline int holders = 0;
    static inline double lastTrimMs = 0.0;
};
