#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>

/** The embedded SVG artwork, parsed once per process: an editor's panels draw the same icons many
    times over, and parsing their text was a large part of building an editor.

    The parsed drawables are kept until JUCE shuts down. Message thread.
*/
namespace EmbeddedDrawables
{
/** The drawable of this embedded data, parsed at the first call for it; null where the data is no
    drawable. Shared: draw it, never change it. */
const juce::Drawable* get (const void* data, std::size_t size);

/** A copy of that drawable, for an owner that recolours it or makes it a child; null where the data
    is no drawable. */
std::unique_ptr<juce::Drawable> copy (const void* data, std::size_t size);
} // namespace EmbeddedDrawables
