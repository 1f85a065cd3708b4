#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes a PNG with the system's libpng straight into a premultiplied ARGB image: libpng
    writes each row into the image's own line, where it is premultiplied in place, so no copy of
    the whole picture is made on the way. The pixels are exactly those of JUCE's PNG loader (whose
    transforms it applies: palettes and grey expanded, 16 bits cut to 8, opaque alpha added), in
    an ARGB image also where JUCE's would be RGB. libpng checks every chunk's CRC and the zlib
    stream's checksum: a damaged or truncated file gives an invalid image. Any thread.
*/
namespace PngDecoder
{
juce::Image decode (const void* data, size_t size);
} // namespace PngDecoder
