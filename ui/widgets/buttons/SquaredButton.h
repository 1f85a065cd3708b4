#pragma once

#include "ui/attachments/ParameterAttachments.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ParameterManager;

/** The editor's square control button, in one of eight looks (its kind), optionally bound to a bool
    parameter.

    | kind | content                            | used for                                        |
    |------|------------------------------------|-------------------------------------------------|
    | 0    | power icon, 17 x 16.5              | the editor's power button; lit while it is off   |
    | 1    | power icon, 8.5 x 8                | a band's power button                            |
    | 2    | help icon, 15 x 20                 | shows or hides the help line                     |
    | 5    | "S", the box pulses while on       | band solo                                        |
    | 6    | the button's number                | band selectors, graph nodes, scale slots         |
    | 7    | reset icon, 20 x 20; never toggles | the editor's reset button                        |
    | 8    | "SC"                               | sidechain                                        |
    | 9    | panels icon, 22 x 22; box only lit | shows or hides the parameter panels              |
*/
class SquaredButton : public juce::ToggleButton,
                      public HelpEmitter,
                      private juce::Timer
{
public:
    static constexpr int powerKind = 0;
    static constexpr int bandPowerKind = 1;
    static constexpr int helpKind = 2;
    static constexpr int soloKind = 5;
    static constexpr int numberKind = 6;
    static constexpr int resetKind = 7;
    static constexpr int sidechainKind = 8;
    static constexpr int panelsKind = 9;

    static bool isValidKind (int kind) noexcept;

    /** Binds to the bool parameter unless the identifier is empty. Throws std::invalid_argument
        for a kind that is not in the table.
    */
    SquaredButton (ParameterManager& manager, const juce::String& parameterId, int kind);
    ~SquaredButton() override;

    /** Shown by the text-drawn kinds from the next repaint; below 0 means no number. */
    void setNumber (int newNumber);
    int getNumber() const noexcept { return number; }

    /** The point height of the number (28 unless set). */
    void setFontHeight (float newFontHeight);

    void setOnDoubleClick (std::function<void()> action);

    int getKind() const noexcept { return kind; }

    /** Lit: toggle state off for kind 0, on for every other kind. */
    bool isLit() const noexcept;

    /** How far the solo box has swung from the accent colour towards white, 0 to 1. */
    float getBlinkPhase() const noexcept { return blinkPhase; }

    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void buttonStateChanged() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** One step of the solo blink (what each 30 Hz tick does before repainting). */
    void stepBlink() noexcept;

    /** True while the solo blink's timer runs. */
    bool isBlinking() const noexcept { return isTimerRunning(); }

private:
    static constexpr float blinkStep = 0.13333334f;
    static constexpr int blinkRateHz = 30;

    void timerCallback() override;
    void paintText (juce::Graphics& g, juce::Rectangle<float> bounds, float alpha);
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> bounds, bool litOrDown);

    const int kind;
    int number = -1;
    bool textDrawn = false;
    std::unique_ptr<juce::Drawable> iconOff, iconOn;
    float iconWidth = 0.0f, iconHeight = 0.0f;
    std::function<void()> onDoubleClick;
    float blinkPhase = 0.0f;
    bool blinkRising = true;
    float fontHeight = 28.0f;
    std::unique_ptr<ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquaredButton)
};
