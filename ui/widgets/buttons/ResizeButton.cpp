#include "ui/widgets/buttons/ResizeButton.h"

#include "ui/theme/EmbeddedDrawables.h"

#include <ZelvarAssets.h>

ResizeButton::ResizeButton()
    : onIcon (EmbeddedDrawables::copy (ZelvarAssets::resize_on_svg, ZelvarAssets::resize_on_svgSize)),
      offIcon (EmbeddedDrawables::copy (ZelvarAssets::resize_off_svg, ZelvarAssets::resize_off_svgSize))
{
    jassert (onIcon != nullptr && offIcon != nullptr);
    helpText = "Undefined";
}

ResizeButton::~ResizeButton() = default;

void ResizeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto& icon = getToggleState() ? onIcon : offIcon;

    if (icon != nullptr)
        icon->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination,
                          shouldDrawButtonAsHighlighted ? 0.5f : 1.0f);
}
