#pragma once

#include <juce_graphics/juce_graphics.h>

/** One of the theme's embedded typefaces. The face is made once per process, on first use, from
    the font data in the resource table; every editor and popup of every instance shares it.
*/
class ThemeTypeface
{
public:
    enum class Face
    {
        momcakeThin,
        momcakeRegular,
        momcakeMedium,
        momcakeBold,
        sairaLight,
        sairaRegular
    };

    constexpr explicit ThemeTypeface (Face faceToUse) noexcept : face (faceToUse) {}

    juce::Typeface::Ptr getTypeface() const;
    operator juce::Typeface::Ptr() const { return getTypeface(); }

    /** A font of this face at a point height (the sizes the widgets are laid out in). */
    juce::Font withPointHeight (float pointHeight) const;

private:
    Face face;
};

/** The shared palette and type set of the user interface. Every value is a program-wide constant. */
struct Theme
{
    // Surfaces and text
    /** Texts narrower than their box may be squeezed to this share of their width, never cut short. */
    static constexpr float minimumTextSqueeze = 0.65f;

    static inline const juce::Colour background { 0xFF353C46 };
    static inline const juce::Colour labelText { 0xFFFFFFFF };
    static inline const juce::Colour helpText { 0xFF9CA3AB };
    static inline const juce::Colour listText { 0xFFB9B9BB };
    static inline const juce::Colour listTextSelected { 0xFFFFFFFF };
    static inline const juce::Colour panelAccent { 0xFF3DEAFF };
    static inline const juce::Colour accent { 0xFF3DEAFF };
    static inline const juce::Colour accentText { 0xFF1A1A1A };
    static inline const juce::Colour iconGrey { 0xFFB9B9BB };
    static inline const juce::Colour iconAccent { 0xFF3CFEFE };

    // EQ graph and keyboard strip
    static inline const juce::Colour graphBackground { 0xFF353C46 };
    static inline const juce::Colour graphGrid { 0x99627186 };
    static inline const juce::Colour graphLabel { 0xFFFFFFFF };
    static inline const juce::Colour graphCurve { 0xB53DEAFF };
    static inline const juce::Colour graphCurveFill { 0xB53DEAFF };
    static inline const juce::Colour graphMagicFill { 0xB56CFEFE };
    static inline const juce::Colour graphNotesFill { 0x99FFFFFF };
    static inline const juce::Colour keyAccent { 0xFF3DEAFF };
    static inline const juce::Colour keyMarked { 0xFF868E9B };

    // Buttons
    static inline const juce::Colour buttonOff { 0xFF585C68 };
    static inline const juce::Colour buttonOn { 0xFF3DEAFF };
    static inline const juce::Colour buttonContentOff { 0xFF3DEAFF };
    static inline const juce::Colour buttonContentOn { 0xFF000000 };
    static inline const juce::Colour numberGradientTop { 0xFF3DEAFF };
    static inline const juce::Colour numberGradientBottom { 0xFF3EB8F9 };
    static inline const juce::Colour labelButtonFill { 0xFF585C68 };
    static inline const juce::Colour labelButtonText { 0xFFFFFFFF };
    static inline const juce::Colour labelButtonTextOn { 0xFF3DEAFF };
    static inline const juce::Colour noteButtonFill { 0xFF585C68 };
    static inline const juce::Colour noteButtonContentOff { 0xFF3A3E49 };
    static inline const juce::Colour noteButtonContentOn { 0xFFFFFBF8 };
    static inline const juce::Colour filterButtonFill { 0xFF3DEAFF };
    static inline const juce::Colour filterButtonIcon { 0xFF1A1A1A };
    static inline const juce::Colour filterListFill { 0xFF585C68 };
    static inline const juce::Colour filterListText { 0xFFA4A7AC };
    static inline const juce::Colour filterListTextActive { 0xFFFFFBF8 };
    static inline const juce::Colour filterListIconActive { 0xFF3DEAFF };
    static inline const juce::Colour stereoComboFill { 0xFF3DEAFF };
    static inline const juce::Colour stereoComboText { 0xFF1A1A1A };
    static inline const juce::Colour presetBoxFill { 0xFF393B48 };
    static inline const juce::Colour presetNameText { 0xFFFFFFFF };

    // Sliders, knobs and meters
    static inline const juce::Colour textSliderFill { 0xFF585C68 };
    static inline const juce::Colour textSliderText { 0xFFFFFFFF };
    static inline const juce::Colour knobBody { 0xFF585C68 };
    static inline const juce::Colour knobTrack { 0xFF797979 };
    static inline const juce::Colour knobValue { 0xFF3DEAFF };
    static inline const juce::Colour sliderLabelText { 0xFF707688 };
    static inline const juce::Colour faderThumb { 0xFF74E7FB };
    static inline const juce::Colour lampOff { 0xFF42424B };
    static inline const juce::Colour lampOn { 0xFFE32626 };
    static inline const juce::Colour meterPeak { 0xFF565B6B };
    static inline const juce::Colour meterRms { 0xFF707688 };

    // Typefaces: "Momcake Pro" is Roboto, "Saira" is Open Sans (both Apache-2.0).
    static constexpr ThemeTypeface fontThin { ThemeTypeface::Face::momcakeThin };
    static constexpr ThemeTypeface fontRegular { ThemeTypeface::Face::momcakeRegular };
    static constexpr ThemeTypeface fontMedium { ThemeTypeface::Face::momcakeMedium };
    static constexpr ThemeTypeface fontBold { ThemeTypeface::Face::momcakeBold };
    static constexpr ThemeTypeface fontSairaLight { ThemeTypeface::Face::sairaLight };
    static constexpr ThemeTypeface fontSairaRegular { ThemeTypeface::Face::sairaRegular };

    /** The release followed by the build identifier, shown by the editor's version label. */
    static constexpr const char* versionText = "1.1.0.f0f4321";
};
