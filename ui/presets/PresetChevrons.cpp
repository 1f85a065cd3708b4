#include "ui/presets/PresetChevrons.h"

namespace ZelvarEQ
{
namespace
{
std::unique_ptr<juce::Drawable> createChevron (int width, const char* pathData)
{
    const auto svg = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + juce::String (width)
                   + "\" height=\"10\" viewBox=\"0 0 " + juce::String (width) + " 10\"><path d=\"" + pathData
                   + "\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.25\" stroke-linecap=\"round\""
                     " stroke-linejoin=\"round\"/></svg>";

    if (const auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
} // namespace

std::unique_ptr<juce::Drawable> createLeftChevron()
{
    return createChevron (8, "M6.64338 0.833293L1.41357 4.99996L6.64338 9.16663");
}

std::unique_ptr<juce::Drawable> createRightChevron()
{
    return createChevron (7, "M0.722826 9.16671L5.95264 5.00004L0.722826 0.833374");
}
} // namespace ZelvarEQ
