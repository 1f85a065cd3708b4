#include "ui/help/HelpText.h"

#include "ui/help/HelpEmitter.h"
#include "ui/theme/Theme.h"

HelpText::HelpText() : font (Theme::fontRegular.withPointHeight (16.0f))
{
}

void HelpText::setDefaultText (const juce::String& newDefaultText)
{
    defaultText = newDefaultText;
    repaint();
}

void HelpText::mouseMove (const juce::MouseEvent& event)
{
    // Only the component that gets the move itself is asked, never its parents.
    const auto* emitter = dynamic_cast<const HelpEmitter*> (event.eventComponent);
    const auto text = emitter != nullptr ? emitter->getHelpText() : defaultText;

    if (text != currentText)
    {
        currentText = text;
        repaint();
    }
}

void HelpText::paint (juce::Graphics& g)
{
    if (currentText.isEmpty())
        currentText = defaultText;

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (0.0f);
    attributed.append (currentText, font, Theme::helpText);

    juce::TextLayout layout;
    layout.createLayout (attributed, static_cast<float> (getWidth()));
    layout.draw (g, getLocalBounds().toFloat());
}
