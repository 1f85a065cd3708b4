#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZelvarEQ
{
/** The browser's arrows: white strokes 1.25 wide with round caps and joins, an 8 x 10 left and a
    7 x 10 right chevron. */
std::unique_ptr<juce::Drawable> createLeftChevron();
std::unique_ptr<juce::Drawable> createRightChevron();
} // namespace ZelvarEQ
