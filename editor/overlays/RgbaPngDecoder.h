#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes a PNG of 8-bit RGBA pixels, not interlaced, straight into a premultiplied ARGB image:
    the same pixels as JUCE's PNG loader gives, in less than half its time, because each row goes
    from the inflated stream to the image with no copy of the whole picture in between. The frame
    artwork is such a PNG, and the first frame of the editor waits for it.

    Any other kind of PNG, and a damaged one, gives an invalid image: the caller then uses JUCE's
    loader. Any thread.
*/
namespace RgbaPngDecoder
{
juce::Image decode (const void* data, size_t size);
} // namespace RgbaPngDecoder
