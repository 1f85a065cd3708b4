#include "editor/panels/ShapeIcons.h"

#include "ui/theme/EmbeddedDrawables.h"

#include <ZelvarAssets.h>

namespace ShapeIcons
{
namespace
{
struct Shape
{
    const char* data;
    int size;
    juce::Point<float> inButton, inList;
};

const std::array<Shape, numShapes>& shapes()
{
    static const std::array<Shape, numShapes> table {{
        { ZelvarAssets::shape_low_cut_svg,                  ZelvarAssets::shape_low_cut_svgSize,                  { 24.0f, 17.0f }, { 14.0f, 10.0f } },
        { ZelvarAssets::shape_high_cut_svg,                 ZelvarAssets::shape_high_cut_svgSize,                 { 24.0f, 17.0f }, { 14.0f, 10.0f } },
        { ZelvarAssets::shape_low_shelf_svg,                ZelvarAssets::shape_low_shelf_svgSize,                { 25.0f, 20.0f }, { 15.0f, 12.0f } },
        { ZelvarAssets::shape_magic_low_shelf_svg,          ZelvarAssets::shape_magic_low_shelf_svgSize,          { 27.0f, 24.0f }, { 20.5f, 15.0f } },
        { ZelvarAssets::shape_high_shelf_svg,               ZelvarAssets::shape_high_shelf_svgSize,               { 25.0f, 20.0f }, { 15.0f, 12.0f } },
        { ZelvarAssets::shape_magic_high_shelf_svg,         ZelvarAssets::shape_magic_high_shelf_svgSize,         { 27.0f, 24.0f }, { 20.5f, 15.0f } },
        { ZelvarAssets::shape_peak_svg,                     ZelvarAssets::shape_peak_svgSize,                     { 22.0f, 24.0f }, { 13.0f, 14.0f } },
        { ZelvarAssets::shape_harmonic_peak_svg,            ZelvarAssets::shape_harmonic_peak_svgSize,            { 29.0f, 15.0f }, { 17.0f, 9.0f } },
        { ZelvarAssets::shape_harmonic_peak_plus_minus_svg, ZelvarAssets::shape_harmonic_peak_plus_minus_svgSize, { 29.0f, 30.0f }, { 17.0f, 18.0f } },
    }};

    return table;
}
} // namespace

IconSet load()
{
    IconSet icons {};

    for (size_t i = 0; i < icons.size(); ++i)
        icons[i] = EmbeddedDrawables::get (shapes()[i].data, static_cast<size_t> (shapes()[i].size));

    return icons;
}

juce::Point<float> buttonDrawSize (int shape) noexcept
{
    return juce::isPositiveAndBelow (shape, numShapes) ? shapes()[static_cast<size_t> (shape)].inButton : juce::Point<float>();
}

juce::Point<float> listDrawSize (int shape) noexcept
{
    return juce::isPositiveAndBelow (shape, numShapes) ? shapes()[static_cast<size_t> (shape)].inList : juce::Point<float>();
}
} // namespace ShapeIcons
