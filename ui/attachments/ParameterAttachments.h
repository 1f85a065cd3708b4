#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a callback to one parameter; the callback always runs on the message thread, once
    for any number of changes made elsewhere before it gets there, with the latest value.

    Changes from other threads (the audio thread among them) only post to PendingUpdates:
    posting a message would allocate inside JUCE on the audio thread.
*/
class ParameterManagerAttachment : public ParameterManager::Listener
{
public:
    ParameterManagerAttachment (ParameterManager& manager, const juce::String& parameterId, std::function<void (float)> callback);
    ~ParameterManagerAttachment() override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Runs the callback now if a change from another thread is waiting (message thread). */
    void handleAsyncUpdate();

    const juce::String& getParameterId() const noexcept { return parameterId; }
    float getValue() const noexcept { return value.load(); }

private:
    ParameterManager& manager;
    juce::String parameterId;
    std::atomic<float> value { 0.0f };
    std::function<void (float)> callback;
    PendingUpdates pendingUpdates { [this] { if (callback) callback (value.load()); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManagerAttachment)
};

/** Binds a toggle button to one parameter: the button shows the parameter, and a click sets it
    (1 when on, 0 when off) as one host gesture.
*/
class ButtonAttachment : public juce::Button::Listener
{
public:
    ButtonAttachment (ParameterManager& manager, const juce::String& parameterId, juce::Button& button);
    ~ButtonAttachment() override;

    void buttonClicked (juce::Button*) override;

private:
    ParameterManager& manager;
    juce::Button& button;
    ParameterManagerAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};
