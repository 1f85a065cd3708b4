#include "ui/attachments/ParameterAttachments.h"

ParameterManagerAttachment::ParameterManagerAttachment (ParameterManager& managerToUse,
                                                        const juce::String& id,
                                                        std::function<void (float)> callbackToUse)
    : manager (managerToUse),
      parameterId (id),
      callback (std::move (callbackToUse))
{
    manager.addListener (parameterId, this);
    value = manager.getParameterValue (parameterId);
}

ParameterManagerAttachment::~ParameterManagerAttachment()
{
    manager.removeListener (parameterId, this);
}

void ParameterManagerAttachment::parameterChanged (const juce::String&, float newValue)
{
    value = newValue;
    pendingUpdates.postOrDeliver();
}

void ParameterManagerAttachment::handleAsyncUpdate()
{
    pendingUpdates.deliver();
}

ButtonAttachment::ButtonAttachment (ParameterManager& managerToUse, const juce::String& parameterId, juce::Button& buttonToUse)
    : manager (managerToUse),
      button (buttonToUse),
      attachment (managerToUse, parameterId, [this] (float newValue)
      {
          const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
          button.setToggleState (newValue > 0.5f, juce::sendNotificationSync);
      })
{
    attachment.parameterChanged (attachment.getParameterId(), attachment.getValue());
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    const auto& id = attachment.getParameterId();
    manager.beginChangeGesture (id);
    manager.setParameterValue (id, button.getToggleState() ? 1.0f : 0.0f, true);
    manager.endChangeGesture (id);
}
