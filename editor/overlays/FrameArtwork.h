#pragma once

#include <juce_graphics/juce_graphics.h>

/** The frame artwork of the editor, shared by every editor of the process (message thread).

    It is decoded and its transparent graph window found once while JUCE runs (in a plug-in, from
    its first instance to the release of its last), and the 2878 x 2044 image is kept until then
    (23.5 MB), so a new window size only resamples it, however long the editor sat idle. The artwork resampled to the pixels it covers on screen is kept for the
    size it was last shown at: an editor opened again at that size paints its first frame without
    resampling.
*/
namespace FrameArtwork
{
/** Starts decoding the artwork on a thread of its own, once while JUCE runs, so that it is ready
    by the time the first frame needs it; the calls below wait for it if it is not. With the
    size in pixels the first frame will show it at, that thread also resamples it to that size. */
void startDecoding (juce::Point<int> firstSize = {});

/** Whether the product carries the artwork. */
bool isAvailable();

/** The part of the view where the artwork is wholly transparent, in the 1439 x 1022 layout's
    coordinates; empty without artwork. */
juce::Rectangle<float> getClearArea();

/** The artwork resampled to exactly width x height pixels; invalid without artwork. */
juce::Image getScaled (int width, int height);
} // namespace FrameArtwork
