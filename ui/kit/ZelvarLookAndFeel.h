#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelvar
{
/** Colour ids of the kit's own widgets, beside the numbered palette entries. */
namespace KitColourIds
{
constexpr int popupBackdrop = 0x0C013B00;
constexpr int popupOutline = 0x0C013B02;
constexpr int linkText = 0x0C012300;
constexpr int linkTextHovered = 0x0C012301;
constexpr int linkFillHovered = 0x0C012302;
constexpr int linkOutline = 0x0C012303;
constexpr int buttonColoursBase = 0x0C011E00;
constexpr int numButtonColours = 27;

constexpr int accent = 100;
constexpr int plainLinkText = 140;
constexpr int orange = 151;
} // namespace KitColourIds

/** The family that kit fonts use now ("Saira" unless another family was chosen). */
juce::String getKitFontFamily();

/** What is added to every kit font's nominal size for the current family. */
float getKitFontSizeOffset();

/** A kit font: the current family, the style, and height = offset + nominalSize. */
juce::Font getKitFont (const juce::String& style, float nominalSize);

/** The kit's default font, Regular 14 (16 pixels high with Saira). */
juce::Font getKitFont();

/** A font of the icon family, whose three styles share one embedded face. */
juce::Font getIconFont (const juce::String& style, float height);

/** The font drawn and measured for a kit font: a font naming one of the kit families gets the
    embedded face (its family's Regular for a style the family lacks), keeping height, kerning and
    horizontal scale. Other fonts, such as the theme's, already carry their face and are returned
    unchanged. JUCE resolves a font name only through the default look and feel, which the kit
    does not replace, so every kit drawing and measurement goes through this.
*/
juce::Font resolveKitFont (const juce::Font& font);

/** The font at the height at which the text fits maxWidth, shrinking one unit at a time down to
    minHeight - 1 at the least. Answers are cached by typeface name, text, width and minimum (not
    by the height passed in), so a text is measured once per width.
*/
juce::Font fitFontToWidth (const juce::Font& font, float maxWidth, float minHeight, const juce::String& text);

/** How a popup-menu item's text is shown: the markup in braces is hidden and may put a mark in
    the icon column; "<name>details" draws the details in a lighter face.
*/
struct PopupItemText
{
    enum class Mark
    {
        none,
        degree,
        glyphSolid,
        glyphLight
    };

    juce::String shownText;
    Mark mark = Mark::none;
    juce::String markText;
    bool accented = false;
    bool hasDetails = false;
    juce::String detailName;
    juce::String detailText;
};

PopupItemText parsePopupItemText (const juce::String& text);

/** A tool tip's text as drawn: one upper-case line, lines joined by ", ", ending in ".". */
juce::String formatTooltipText (const juce::String& text);

/** The look and feel of the UI kit: its palette, derived colour ids and drawing. Every kit button
    and the about popup own one, and only their owner deletes it.
*/
class ZelvarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelvarLookAndFeel();
    ~ZelvarLookAndFeel() override;

    /** "Ubuntu" or "Poppins"; any other name selects "Saira", for every kit font of the process.
        Clears the font-fit cache. */
    void setFontFamily (const juce::String& family);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    /** Listed family and style: that face, remembered as the last answer; a family that is none
        of the kit's: Saira Light, remembered; a listed family with another style: the last answer.
    */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override {}
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override {}

    void drawCornerResizer (juce::Graphics&, int, int, bool, bool) override {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

private:
    void setPalette();
    void setDerivedColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarLookAndFeel)
};
} // namespace zelvar
