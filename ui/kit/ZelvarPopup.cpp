#include "ui/kit/ZelvarPopup.h"

#include "ui/kit/ZelvarLookAndFeel.h"

namespace zelvar
{
void ZelvarPopup::paint (juce::Graphics& g)
{
    drawPanel (g, { 300, 65, 400, 490 });
}

void ZelvarPopup::drawPanel (juce::Graphics& g, juce::Rectangle<int> panel)
{
    g.fillAll (findColour (KitColourIds::popupBackdrop));

    g.setColour (juce::Colour (6, 7, 10).withAlpha (0.4f));
    g.fillRect (panel);

    const auto glow = panel.withHeight (juce::jmin (panel.getHeight(), 100));
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.05f), 0.0f,
                                                       juce::Colours::white.withAlpha (0.0f), 75.0f));
    g.fillRect (glow);

    g.setColour (findColour (KitColourIds::popupOutline));
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 1.0f);
}
} // namespace zelvar
