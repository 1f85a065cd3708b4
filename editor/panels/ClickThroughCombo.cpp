#include "editor/panels/ClickThroughCombo.h"

#include "ui/theme/Theme.h"

ClickThroughCombo::ClickThroughCombo (ParameterManager& managerToUse, const juce::String& id)
    : manager (managerToUse),
      parameterId (id)
{
    helpText = {};
    addItemList (manager.getParameterSpec (parameterId).choices, 1);

    onChange = [this]
    {
        if (ignoreCallbacks)
            return;

        const auto index = getSelectedItemIndex();

        if (index < 0)
            return;

        manager.beginChangeGesture (parameterId);
        manager.setParameterValue (parameterId, static_cast<float> (index), true);
        manager.endChangeGesture (parameterId);
    };

    // A flag-and-timer binding: host automation on the audio thread must not post messages.
    attachment = std::make_unique<ParameterManagerAttachment> (manager, parameterId, [this] (float) { showParameterValue(); });
    showParameterValue();
    setLookAndFeel (&lookAndFeel);
    updateHelpText();
}

ClickThroughCombo::~ClickThroughCombo()
{
    attachment.reset();
    setLookAndFeel (nullptr);
}

void ClickThroughCombo::showParameterValue()
{
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    setSelectedItemIndex (static_cast<int> (manager.getParameterValue (parameterId)), juce::dontSendNotification);
    updateHelpText();
}

void ClickThroughCombo::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled() || getNumItems() == 0)
        return;

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
    updateHelpText();
}

void ClickThroughCombo::updateHelpText()
{
    switch (getSelectedItemIndex())
    {
        case 0:
            helpText = "Stereo Mode - EQ band will affect the entire stereo signal (requires stereo source, doesn't apply to Magic Shelf).";
            break;
        case 1:
            helpText = "Mid Mode - EQ will only affect mono elements panned to the middle/centre (requires stereo source, doesn't apply to Magic Shelf).";
            break;
        case 2:
            helpText = "Side Mode - EQ band will only affect stereo elements panned away from centre (requires stereo source, doesn't apply to Magic Shelf).";
            break;
        default:
            break;
    }
}

ClickThroughCombo::ClickThroughComboLnf::ClickThroughComboLnf()
{
    setColour (juce::ComboBox::textColourId, Theme::stereoComboText);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
}

void ClickThroughCombo::ClickThroughComboLnf::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                            juce::ComboBox& box)
{
    g.setColour (Theme::stereoComboFill.withAlpha (box.isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), static_cast<float> (height) * 0.5f);
}

juce::Font ClickThroughCombo::ClickThroughComboLnf::getComboBoxFont (juce::ComboBox&)
{
    return Theme::fontMedium.withPointHeight (20.0f);
}

void ClickThroughCombo::ClickThroughComboLnf::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (box.getLocalBounds());
    label.setInterceptsMouseClicks (false, false);
    label.setMinimumHorizontalScale (0.1f);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (getComboBoxFont (box));
}
