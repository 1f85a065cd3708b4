#pragma once

#include "ui/threading/FramePacedTimer.h"

/** A control mix-in that publishes an idle caption, or the control's value text while the pointer
    is on the control. After the pointer leaves, the caption returns at the next timer tick (paced
    with the editor's other periodic work).
*/
class ControlAttachedLabelEmitter : public FramePacedTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void labelTextChanged (const juce::String& newText) = 0;
    };

    ControlAttachedLabelEmitter (const juce::String& idleTextToUse, float holdTimeMilliseconds);
    ~ControlAttachedLabelEmitter() override;

    /** Adds the listener (once) and tells it the current text at once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setValueText (const juce::String& newValueText);
    void startShowingValue();
    void stopShowingValue();

    void timerCallback() override;

    bool isEmitting() const noexcept { return emitting; }
    const juce::String& getIdleText() const noexcept { return idleText; }

private:
    float holdTime;
    const juce::String idleText;
    juce::String valueText;
    bool emitting = true;
    juce::ListenerList<Listener> listeners;

    void tellListeners (const juce::String& text);
};
