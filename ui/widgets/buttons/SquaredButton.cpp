#include "ui/widgets/buttons/SquaredButton.h"

#include "ui/theme/EmbeddedDrawables.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

#include <stdexcept>

namespace
{
struct IconLook
{
    const char* data;
    int size;
    float width, height;
    juce::Colour artwork;   // the colour that is recoloured when drawn
};

// Every icon is named here, so a missing artwork file is a build error.
IconLook iconLookFor (int kind)
{
    switch (kind)
    {
        case SquaredButton::powerKind:     return { ZelvarAssets::power_svg, ZelvarAssets::power_svgSize, 17.0f, 16.5f, juce::Colours::black };
        case SquaredButton::bandPowerKind: return { ZelvarAssets::power_svg, ZelvarAssets::power_svgSize, 8.5f, 8.0f, juce::Colours::black };
        case SquaredButton::helpKind:      return { ZelvarAssets::help_svg, ZelvarAssets::help_svgSize, 15.0f, 20.0f, juce::Colours::black };
        case SquaredButton::resetKind:     return { ZelvarAssets::reset_svg, ZelvarAssets::reset_svgSize, 20.0f, 20.0f, juce::Colours::black };
        case SquaredButton::panelsKind:    return { ZelvarAssets::panels_svg, ZelvarAssets::panels_svgSize, 22.0f, 22.0f, juce::Colours::white };
        default:                           return { nullptr, 0, 0.0f, 0.0f, {} };
    }
}

std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& icon, juce::Colour from, juce::Colour to)
{
    auto copy = icon.createCopy();
    copy->replaceColour (from, to);
    return copy;
}
} // namespace

bool SquaredButton::isValidKind (int kindToCheck) noexcept
{
    return kindToCheck >= powerKind && kindToCheck <= panelsKind && kindToCheck != 3 && kindToCheck != 4;
}

SquaredButton::SquaredButton (ParameterManager& manager, const juce::String& parameterId, int kindToUse)
    : kind (kindToUse)
{
    if (! isValidKind (kind))
        throw std::invalid_argument ("SquaredButton has no kind " + std::to_string (kind));

    helpText = "Undefined";

    if (parameterId.isNotEmpty())
        attachment = std::make_unique<ButtonAttachment> (manager, parameterId, *this);

    textDrawn = (kind == soloKind || kind == numberKind || kind == sidechainKind);

    if (! textDrawn)
    {
        const auto look = iconLookFor (kind);
        const auto icon = EmbeddedDrawables::copy (look.data, static_cast<size_t> (look.size));
        jassert (icon != nullptr);

        if (icon == nullptr)
            throw std::runtime_error ("SquaredButton icon does not parse");

        iconWidth = look.width;
        iconHeight = look.height;

        // The two recoloured looks are made once; painting only draws them.
        iconOn = recoloured (*icon, look.artwork, Theme::buttonContentOn);
        iconOff = kind == panelsKind ? recoloured (*icon, look.artwork, juce::Colours::white)
                                     : recoloured (*icon, look.artwork, Theme::buttonContentOff);
    }

    if (kind == resetKind)
        setClickingTogglesState (false);

    setOpaque (true);
}

SquaredButton::~SquaredButton()
{
    stopTimer();
}

void SquaredButton::setNumber (int newNumber)
{
    number = newNumber;
}

void SquaredButton::setFontHeight (float newFontHeight)
{
    fontHeight = newFontHeight;
}

void SquaredButton::setOnDoubleClick (std::function<void()> action)
{
    onDoubleClick = std::move (action);
}

bool SquaredButton::isLit() const noexcept
{
    return kind == powerKind ? ! getToggleState() : getToggleState();
}

void SquaredButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // A right-click never clicks or toggles; the press is let go so the box is not left
        // drawn as pressed.
        setState (isMouseOver() ? buttonOver : buttonNormal);
        return;
    }

    juce::ToggleButton::mouseUp (event);
}

void SquaredButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void SquaredButton::buttonStateChanged()
{
    if (kind != soloKind)
        return;

    if (getToggleState())
        startTimerHz (blinkRateHz);
    else
        stopTimer();
}

void SquaredButton::stepBlink() noexcept
{
    if (blinkRising)
    {
        blinkPhase += blinkStep;

        if (blinkPhase > 1.0f)
        {
            blinkPhase = 1.0f;
            blinkRising = false;
        }
    }
    else
    {
        blinkPhase -= blinkStep;

        if (blinkPhase < 0.0f)
        {
            blinkPhase = 0.0f;
            blinkRising = true;
        }
    }
}

void SquaredButton::timerCallback()
{
    // A toggle turned off without a state message would otherwise keep the blink running.
    if (! getToggleState())
    {
        stopTimer();
        repaint();
        return;
    }

    stepBlink();
    repaint();
}

void SquaredButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    g.fillAll (Theme::background);

    const auto bounds = getLocalBounds().toFloat();
    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto lit = isLit();
    const auto litOrDown = lit || shouldDrawButtonAsDown;

    juce::Colour box;

    if (kind == soloKind)
        box = lit ? Theme::buttonOn.withAlpha (alpha).interpolatedWith (juce::Colours::white, blinkPhase)
                  : Theme::buttonOff.withAlpha (alpha);
    else
        box = (litOrDown ? Theme::buttonOn : Theme::buttonOff).withAlpha (alpha);

    if (kind != panelsKind)
    {
        g.setColour (box);
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    if (textDrawn)
        paintText (g, bounds, alpha);
    else
        paintIcon (g, bounds, litOrDown);
}

void SquaredButton::paintText (juce::Graphics& g, juce::Rectangle<float> bounds, float alpha)
{
    const auto on = getToggleState();

    if (number >= 0)
    {
        // The number keeps full alpha while disabled.
        if (on)
            g.setColour (Theme::buttonContentOn);
        else
            g.setGradientFill (juce::ColourGradient::vertical (Theme::numberGradientTop, bounds.getY(),
                                                               Theme::numberGradientBottom, bounds.getBottom()));

        g.setFont (Theme::fontMedium.withPointHeight (fontHeight));
        g.drawFittedText (juce::String (number), bounds.translated (0.0f, 2.0f).toNearestInt(), juce::Justification::centred, 1);
        return;
    }

    if (kind == soloKind)
    {
        g.setColour (on ? Theme::buttonContentOn : Theme::buttonContentOff);
        g.setFont (Theme::fontBold.withPointHeight (26.0f));
        g.drawFittedText ("S", bounds.toNearestInt(), juce::Justification::centred, 1);
        return;
    }

    g.setColour ((on ? Theme::buttonContentOn : Theme::buttonContentOff).withAlpha (alpha));
    g.setFont (Theme::fontBold.withPointHeight (29.0f));
    g.drawFittedText ("SC", bounds.toNearestInt(), juce::Justification::centred, 1);
}

void SquaredButton::paintIcon (juce::Graphics& g, juce::Rectangle<float> bounds, bool litOrDown)
{
    if (kind == panelsKind && litOrDown)
    {
        g.setColour (Theme::buttonOn);
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    const juce::Rectangle<float> iconArea (bounds.getX() + (bounds.getWidth() - iconWidth) / 2.0f,
                                           bounds.getY() + (bounds.getHeight() - iconHeight) / 2.0f,
                                           iconWidth, iconHeight);

    const auto& icon = litOrDown ? iconOn : iconOff;
    icon->drawWithin (g, iconArea, juce::RectanglePlacement::fillDestination, 1.0f);
}
