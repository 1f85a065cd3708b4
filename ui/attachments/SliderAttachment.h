#pragma once

#include "ui/attachments/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a slider to one parameter: the slider takes the parameter's range (skew and step
    included), its texts and its default; a drag is one host gesture, and any other change of the
    slider is a gesture of its own.

    The slider follows the parameter on the message thread; changes from other threads (host
    automation on the audio thread among them) only post to PendingUpdates, so they send no
    message and allocate nothing.
*/
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (ParameterManager& manager, const juce::String& parameterId, juce::Slider& slider);
    ~SliderAttachment() override;

    /** Brings a change from another thread to the slider now, if one is waiting (message thread). */
    void handleAsyncUpdate() { attachment.handleAsyncUpdate(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    ParameterManager& manager;
    juce::Slider& slider;
    const juce::String parameterId;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};
