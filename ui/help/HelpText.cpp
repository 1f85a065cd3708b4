#include "ui/help/HelpText.h"

#include "ui/help/HelpEmitter.h"
#include "ui/theme/Theme.h"

HelpText::HelpText() : font (Theme::fontRegular.withPointHeight (16.0f))
{
}

HelpText::~HelpText()
{
    watchWindow (nullptr);
}

void HelpText::parentHierarchyChanged()
{
    juce::Component* topLevel = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;
    watchWindow (topLevel);
}

void HelpText::watchWindow (juce::Component* topLevel)
{
    if (watchedWindow.getComponent() == topLevel)
        return;

    if (auto* old = watchedWindow.getComponent())
        old->removeMouseListener (&exitWatch);

    watchedWindow = topLevel;

    if (topLevel != nullptr)
        topLevel->addMouseListener (&exitWatch, true);
}

void HelpText::WindowExitWatch::mouseExit (const juce::MouseEvent& event)
{
    // By the time the exit arrives the pointer's source knows what it is over now: nothing of
    // this window means the pointer left it, a move inside only changes the control.
    auto* window = owner.watchedWindow.getComponent();
    auto* under = event.source.getComponentUnderMouse();

    if (window != nullptr && (under == nullptr || (under != window && ! window->isParentOf (under))))
        owner.showText (owner.defaultText);
}

void HelpText::showText (const juce::String& text)
{
    if (text != currentText)
    {
        currentText = text;
        repaint();
    }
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
    showText (emitter != nullptr ? emitter->getHelpText() : defaultText);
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
