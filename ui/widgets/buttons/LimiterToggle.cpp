#include "ui/widgets/buttons/LimiterToggle.h"

#include <ZelvarAssets.h>

juce::Image LimiterToggle::getOnImage()
{
    return juce::ImageCache::getFromMemory (ZelvarAssets::limiter_on_png, ZelvarAssets::limiter_on_pngSize);
}

juce::Image LimiterToggle::getOffImage()
{
    return juce::ImageCache::getFromMemory (ZelvarAssets::limiter_off_png, ZelvarAssets::limiter_off_pngSize);
}

LimiterToggle::LimiterToggle (ParameterManager& manager, const juce::String& parameterId)
{
    helpText = "Undefined";

    if (parameterId.isNotEmpty())
        attachment = std::make_unique<ButtonAttachment> (manager, parameterId, *this);

    onImage = getOnImage();
    offImage = getOffImage();
    jassert (onImage.isValid() && offImage.isValid());

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

LimiterToggle::~LimiterToggle() = default;

void LimiterToggle::paintButton (juce::Graphics& g, bool, bool)
{
    g.drawImage (getToggleState() ? onImage : offImage, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}
