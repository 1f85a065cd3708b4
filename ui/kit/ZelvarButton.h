#pragma once

#include "ui/kit/BasicZelvarTextButton.h"
#include "ui/kit/ZelvarLookAndFeel.h"

#include <array>
#include <vector>

namespace zelvar
{
/** The kit's styled text button. It carries its own look and feel and reads the 27 kit button
    colours from it once; the style name chooses the background, the text colours and the text's
    bottom inset. The colours are a palette: painting derives its working colours from them.
*/
class ZelvarButton : public BasicZelvarTextButton,
                     public juce::DragAndDropTarget
{
public:
    explicit ZelvarButton (const juce::String& styleName);
    ~ZelvarButton() override;

    /** One line of the button text and where it is drawn. */
    struct TextLine
    {
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification;
    };

    /** The button text split at line breaks, each trimmed line with its area: the first line
        bottom-aligned below a 6-pixel margin, the last top-aligned, the middle ones centred. The
        multi-line style draws the whole text as one block in textJustification.
    */
    std::vector<TextLine> getTextLines() const;

    const juce::String& getStyle() const noexcept { return style; }
    juce::Colour getPaletteColour (int k) const { return colours[static_cast<std::size_t> (k)]; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void enablementChanged() override;

    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
    void itemDropped (const SourceDetails&) override {}

    int textJustification = juce::Justification::centred;
    juce::Font font;
    bool fitTextToWidth = true;

private:
    enum class Background
    {
        none,
        boxed,
        boxedDark,
        shadowedPlate,
        raisedPlate,
        roundPlate
    };

    enum class Plate
    {
        accentGradient,
        paletteGradient,
        boxGradient
    };

    void setLook (const juce::String& styleName);
    juce::Colour textColour (bool highlighted, bool down) const;
    void paintBoxed (juce::Graphics& g, bool highlighted, bool down);
    void paintShadowedPlate (juce::Graphics& g);
    void paintRaisedPlate (juce::Graphics& g);
    void paintRoundPlate (juce::Graphics& g);

    ZelvarLookAndFeel ownLookAndFeel;
    juce::String style;
    std::array<juce::Colour, KitColourIds::numButtonColours> colours;

    Background background = Background::boxed;
    Plate plate = Plate::accentGradient;
    bool hasOnColours = false;
    bool alwaysOn = false;
    bool drawsBlock = false;
    int bottomInset = 2;
    juce::Colour normalText, pointedAtText, onText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarButton)
};

/** The kind of kit button that popups use. */
class PopupButton : public ZelvarButton
{
public:
    explicit PopupButton (const juce::String& styleName) : ZelvarButton (styleName) {}
};
} // namespace zelvar
