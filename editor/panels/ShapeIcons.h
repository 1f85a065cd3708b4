#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The nine filter-shape icons, single-colour line drawings in the icon grey, by filter mode. */
namespace ShapeIcons
{
constexpr int numShapes = 9;

/** The grey the icons are drawn in; the selectors replace it when they highlight. */
inline const juce::Colour artworkColour { 0xFFA5A8AF };

using IconSet = std::array<const juce::Drawable*, numShapes>;

/** The embedded icons, parsed once per process (message thread): owners draw copies of them and
    never change these. An icon whose data does not parse is null. */
IconSet load();

/** The size an icon is drawn at in the shape button and in the shape list. */
juce::Point<float> buttonDrawSize (int shape) noexcept;
juce::Point<float> listDrawSize (int shape) noexcept;
} // namespace ShapeIcons
