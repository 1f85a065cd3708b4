#pragma once

#include "ui/layout/Scalable.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button drawn from two images, with four looks: off or on, pointed at or not. The
    images are white artwork, recoloured when set: grey when off, cyan when on.
*/
class FourStateButton : public juce::Button,
                        public Scalable
{
public:
    explicit FourStateButton (const juce::String& buttonName);

    /** Takes both images over. Without onImageOnly the on look draws the off image over the on
        image, so its black parts turn cyan as well. */
    void setImages (std::unique_ptr<juce::Drawable> off, std::unique_ptr<juce::Drawable> on, bool drawOnImageOnly);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Design units at scale 1; zero uses the whole bounds. */
    float iconWidth = 0.0f;
    float iconHeight = 0.0f;

private:
    std::unique_ptr<juce::Drawable> offImage;
    std::unique_ptr<juce::Drawable> onImage;
    bool onImageOnly = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FourStateButton)
};
