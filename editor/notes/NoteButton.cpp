#include "editor/notes/NoteButton.h"

#include "editor/scale/ScaleNames.h"
#include "ui/theme/EmbeddedDrawables.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

namespace
{
constexpr float cornerSize = 2.0f;
constexpr float fontHeight = 20.0f;
constexpr float iconSize = 25.0f;

// The icons are drawn in black; each button keeps one copy in each of its two content colours.
std::unique_ptr<juce::Drawable> createIcon (const juce::String& text, juce::Colour colour)
{
    std::unique_ptr<juce::Drawable> icon;

    if (text == NoteButton::transposeDownText)
        icon = EmbeddedDrawables::copy (ZelvarAssets::minus_svg, (size_t) ZelvarAssets::minus_svgSize);
    else if (text == NoteButton::transposeUpText)
        icon = EmbeddedDrawables::copy (ZelvarAssets::plus_svg, (size_t) ZelvarAssets::plus_svgSize);

    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colour);

    return icon;
}
} // namespace

NoteButton::NoteButton (const juce::String& textToUse)
    : juce::TextButton (textToUse),
      text (textToUse),
      iconOff (createIcon (textToUse, Theme::noteButtonContentOff)),
      iconOn (createIcon (textToUse, Theme::noteButtonContentOn))
{
    setOpaque (true);
}

NoteButton::~NoteButton() = default;

void NoteButton::setUseSharps (bool shouldUseSharps)
{
    useSharps = shouldUseSharps;
    repaint();
}

juce::String NoteButton::getShownText() const
{
    return getNoteNameForm (text, useSharps);
}

void NoteButton::mouseUp (const juce::MouseEvent& event)
{
    juce::TextButton::mouseUp (event);

    if (onMouseUp)
        onMouseUp();
}

void NoteButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();

    g.fillAll (Theme::background);
    g.setColour (isTransposeButton() ? Theme::accent : Theme::noteButtonFill);
    g.fillRoundedRectangle (bounds, cornerSize);

    if (isTransposeButton())
    {
        auto& icon = shouldDrawButtonAsDown ? *iconOn : *iconOff;
        icon.drawWithin (g, juce::Rectangle<float> (iconSize, iconSize).withCentre (bounds.getCentre()),
                         juce::RectanglePlacement::fillDestination, 1.0f);
        return;
    }

    g.setColour (getToggleState() ? Theme::noteButtonContentOn : Theme::noteButtonContentOff);
    g.setFont (Theme::fontRegular.withPointHeight (fontHeight));
    g.drawFittedText (getShownText(), bounds.toNearestInt(), juce::Justification::centred, 1);
}
