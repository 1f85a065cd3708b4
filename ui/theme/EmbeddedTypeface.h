#pragma once

#include <juce_graphics/juce_graphics.h>

/** Typefaces from font files embedded in the product.

    On Linux, JUCE makes a typeface from memory only after scanning every font folder of the
    system, once per process: on this machine a tenth of a second, on a desktop with many fonts
    more, and the editor's first opening waited for it. These faces are read by FreeType from
    their own data alone, with the outlines, metrics and kerning taken exactly as JUCE takes them,
    so text looks the same. Elsewhere JUCE's own typeface from memory serves.
*/
namespace EmbeddedTypeface
{
/** The typeface of one font file's data, or nullptr where FreeType cannot read it. The data must
    outlive the typeface (embedded resources do). */
juce::Typeface::Ptr create (const void* data, size_t size);
} // namespace EmbeddedTypeface
