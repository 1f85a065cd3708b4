#include "ui/labels/ControlAttachedLabelEmitter.h"

ControlAttachedLabelEmitter::ControlAttachedLabelEmitter (const juce::String& idleTextToUse, float holdTimeMilliseconds)
    : holdTime (holdTimeMilliseconds), idleText (idleTextToUse), valueText (idleTextToUse)
{
}

ControlAttachedLabelEmitter::~ControlAttachedLabelEmitter()
{
    stopTimer();
}

void ControlAttachedLabelEmitter::addListener (Listener* listener)
{
    listeners.add (listener);
    listener->labelTextChanged (emitting ? valueText : idleText);
}

void ControlAttachedLabelEmitter::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ControlAttachedLabelEmitter::setValueText (const juce::String& newValueText)
{
    valueText = newValueText;

    if (emitting)
        tellListeners (valueText);
}

void ControlAttachedLabelEmitter::startShowingValue()
{
    emitting = true;
    tellListeners (valueText);
    startTimer (static_cast<int> (holdTime));
}

void ControlAttachedLabelEmitter::stopShowingValue()
{
    emitting = false;

    // A running countdown is kept, so the caption returns within the running period.
    if (! isTimerRunning())
        startTimer (static_cast<int> (holdTime));
}

void ControlAttachedLabelEmitter::timerCallback()
{
    if (emitting)
        return;

    stopTimer();
    tellListeners (idleText);
}

void ControlAttachedLabelEmitter::tellListeners (const juce::String& text)
{
    listeners.call ([&text] (Listener& listener) { listener.labelTextChanged (text); });
}
