#pragma once

#include <juce_core/juce_core.h>

namespace ZelvarHostTest
{
/** Prints what processing costs the plug-in in the bundle, per stereo frame, at its defaults and
    with six bells, in 512- and 64-sample blocks. Returns the program's exit code. */
int measureProcessingCost (const juce::File& bundle);
} // namespace ZelvarHostTest
