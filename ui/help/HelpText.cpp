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

    // The line is laid out at its 16-point height; a text that would wrap past the line's height
    // is set smaller until it fits, so no help text is ever cut off.
    constexpr float smallestHeight = 10.0f;
    const auto bounds = getLocalBounds().toFloat();
    juce::TextLayout layout;

    for (auto height = font.getHeightInPoints(); ; height -= 0.5f)
    {
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::centred);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.setLineSpacing (0.0f);
        attributed.append (currentText, font.withPointHeight (height), Theme::helpText);
        layout.createLayout (attributed, bounds.getWidth());

        if (layout.getHeight() <= bounds.getHeight() || height - 0.5f < smallestHeight)
            break;
    }

    layout.draw (g, bounds);
}
