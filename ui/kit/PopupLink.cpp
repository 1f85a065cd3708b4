#include "ui/kit/PopupLink.h"

#include "ui/kit/DesktopLauncher.h"
#include "ui/kit/ZelvarLookAndFeel.h"

namespace zelvar
{
PopupLink::PopupLink()
    : font (getKitFont())
{
}

void PopupLink::clicked()
{
    // A set document wins over a set address, even when the document cannot be opened.
    if (localFile.isNotEmpty())
    {
        if (prepareLocalFile)
            prepareLocalFile();

        openProductFile (localFile);
    }
    else if (url.isNotEmpty())
        openWebLink (url);
}

void PopupLink::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();

    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (findColour (KitColourIds::linkFillHovered));
        g.fillRoundedRectangle (bounds, 2.0f);
        g.setColour (findColour (KitColourIds::linkTextHovered));
    }
    else
    {
        g.setColour (findColour (KitColourIds::linkOutline));
        g.drawRoundedRectangle (bounds.reduced (1.0f), 2.0f, 2.0f);
        g.setColour (findColour (KitColourIds::linkText));
    }

    g.setFont (resolveKitFont (font));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

void PopupLinkLite::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto pointedAt = shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown;
    g.setColour (findColour (pointedAt ? KitColourIds::accent : KitColourIds::plainLinkText));
    g.setFont (resolveKitFont (font));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification (justification), true);
}
} // namespace zelvar
