#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/attachments/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a slider to one parameter through the ParameterManager: the slider takes the
    parameter's range and shows its plain value, and a user change sets the parameter with host
    notification inside one gesture per drag.

    Changes made on other threads, the audio thread among them, reach the slider through a
    flag that a message-thread timer picks up (ParameterManagerAttachment), never through a
    posted message.
*/
class SliderParameterBinding : private juce::Slider::Listener
{
public:
    SliderParameterBinding (ParameterManager& manager, const juce::String& parameterId, juce::Slider& slider);
    ~SliderParameterBinding() override;

    /** Shows a change from another thread now, if one is waiting (message thread). */
    void deliverPending() { attachment.handleAsyncUpdate(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void showParameterValue();

    ParameterManager& manager;
    juce::String parameterId;
    juce::Slider& slider;
    bool ignoreCallbacks = false;
    bool dragging = false;
    ParameterManagerAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderParameterBinding)
};
