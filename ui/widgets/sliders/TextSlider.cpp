#include "ui/widgets/sliders/TextSlider.h"

#include "processor/parameters/ParameterManager.h"
#include "ui/theme/Theme.h"

#include <cmath>

void TextSlider::TextSliderLnf::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                  juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds().toFloat();
    g.setColour (Theme::textSliderFill.withAlpha (slider.isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);
}

juce::Font TextSlider::fontForStyle (int styleToUse)
{
    switch (styleToUse)
    {
        case mainViewStyle: return Theme::fontBold.withPointHeight (22.0f);
        case bandStyle:     return Theme::fontRegular.withPointHeight (18.0f);
        default:            return Theme::fontRegular.withPointHeight (16.0f);
    }
}

TextSlider::TextSlider (ParameterManager& managerToUse, const ParameterSpec& specToUse, int styleToUse)
    : manager (managerToUse),
      spec (specToUse),
      style (styleToUse)
{
    jassert (style >= mainViewStyle && style <= dynamicsStyle);
    helpText = "Undefined";
    attachment = std::make_unique<SliderAttachment> (manager, spec.id, *this);

    setSliderStyle (juce::Slider::LinearVertical);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (valueLabel);
    setDoubleClickReturnValue (false, 0.0);

    valueLabel.setText (spec.valueToText (static_cast<float> (getValue())), juce::dontSendNotification);
    valueLabel.setEditable (false, true, false);
    valueLabel.setFont (fontForStyle (style));
    valueLabel.setColour (juce::Label::textColourId, Theme::textSliderText);
    valueLabel.setJustificationType (juce::Justification::centred);
    // Every mouse event, and the help line's moves, go to the slider.
    valueLabel.setInterceptsMouseClicks (false, false);

    onValueChange = [this] { showValue(); };
    valueLabel.onTextChange = [this] { applyTypedText(); };

    showValue();
}

TextSlider::~TextSlider()
{
    attachment.reset();
    setLookAndFeel (nullptr);
}

void TextSlider::showValue()
{
    if (style == mainViewStyle)
    {
        const auto plain = manager.getParameterValue (spec.id);
        const auto atDefault = ! std::isnan (plain) && ! std::isnan (spec.defaultValue) && plain == spec.defaultValue;
        setAlpha (atDefault ? 0.5f : 1.0f);
    }

    // The whole text: a value text cut to a few characters would no longer say the value.
    valueLabel.setText (spec.valueToText (static_cast<float> (getValue())), juce::dontSendNotification);
}

void TextSlider::applyTypedText()
{
    const auto typed = valueLabel.getText().getDoubleValue();

    if (std::isnan (typed))
    {
        showValue();
        return;
    }

    const auto start = static_cast<double> (spec.range.start);
    const auto end = static_cast<double> (spec.range.end);
    setValue (juce::jlimit (start, end, typed), juce::sendNotificationAsync);

    // The label shows what the parameter holds after the edit: clamped to the range and on its
    // step, not the number as typed.
    valueLabel.setText (spec.valueToText (static_cast<float> (getValue())), juce::dontSendNotification);
}

void TextSlider::mouseDown (const juce::MouseEvent& event)
{
    // The reset comes first, so the drag this press starts carries on from the default: the
    // other way round, the drag would put back the value from before the reset at its first move.
    if (event.mods.isAltDown())
        manager.resetParameterToDefault (spec.id);

    juce::Slider::mouseDown (event);
}

void TextSlider::mouseDrag (const juce::MouseEvent& event)
{
    juce::Slider::mouseDrag (event);
}

void TextSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    valueLabel.grabKeyboardFocus();
    valueLabel.showEditor();

    auto* editor = valueLabel.getCurrentTextEditor();

    if (editor == nullptr)
        return;

    editor->setText (juce::String (getValue(), 1), true);
    editor->setInputRestrictions (0, "0123456789.-");
    editor->setColour (juce::TextEditor::backgroundColourId, Theme::textSliderFill);
    editor->setColour (juce::TextEditor::textColourId, Theme::textSliderText);
    editor->setColour (juce::TextEditor::highlightedTextColourId, Theme::textSliderText);
    editor->setColour (juce::CaretComponent::caretColourId, Theme::textSliderText);
    editor->setColour (juce::TextEditor::highlightColourId, Theme::knobValue.withAlpha (0.25f));
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    editor->setJustification (juce::Justification::centred);

    const auto inset = getHeight() / 2;
    editor->setBounds (inset, 0, juce::jmax (0, getWidth() - 2 * inset), juce::jmax (0, getHeight()));

    // The pill's room between its round ends is narrower than the value label's: a number that
    // does not fit there at the value font would scroll out of sight, so the editor sets it
    // smaller, and again at every key, to show the whole number being typed.
    editor->setIndents (0, 0);
    editor->onTextChange = [this] { fitEditorText(); };
    fitEditorText();
    editor->selectAll();
}

void TextSlider::fitEditorText()
{
    auto* editor = valueLabel.getCurrentTextEditor();

    if (editor == nullptr)
        return;

    // Room for the caret and for a glyph's overhang at either end, at any scale of the view.
    constexpr float spareWidth = 4.0f;
    const auto border = editor->getBorder();
    const auto room = static_cast<float> (editor->getWidth() - border.getLeftAndRight()) - spareWidth;
    auto font = fontForStyle (style);
    const auto width = font.getStringWidthFloat (editor->getText());

    if (width > room && room > 0.0f)
        font = font.withHeight (font.getHeight() * room / width);

    // And a line no taller than the box, which centres it.
    const auto height = static_cast<float> (editor->getHeight() - border.getTopAndBottom());

    if (font.getHeight() > height && height > 0.0f)
        font = font.withHeight (height);

    const auto highlighted = editor->getHighlightedRegion();
    const auto caret = editor->getCaretPosition();
    editor->applyFontToAllText (font);

    if (highlighted.isEmpty())
        editor->setCaretPosition (caret);
    else
        editor->setHighlightedRegion (highlighted);
}

void TextSlider::resized()
{
    juce::Slider::resized();
    valueLabel.setBounds (getLocalBounds());
}
