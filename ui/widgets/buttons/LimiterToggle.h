#pragma once

#include "ui/attachments/ParameterAttachments.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ParameterManager;

/** The image switch of a limiter: the on or the off picture (62 x 118), stretched to the bounds. */
class LimiterToggle : public juce::ToggleButton,
                      public HelpEmitter
{
public:
    LimiterToggle (ParameterManager& manager, const juce::String& parameterId);
    ~LimiterToggle() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static juce::Image getOnImage();
    static juce::Image getOffImage();

private:
    juce::Image onImage, offImage;
    std::unique_ptr<ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterToggle)
};
