#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/attachments/ParameterAttachments.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The band's stereo-mode selector: a pill showing "stereo", "mid" or "side" that steps to the
    next mode on every click instead of opening a list.
*/
class ClickThroughCombo : public juce::ComboBox,
                          public HelpEmitter
{
public:
    ClickThroughCombo (ParameterManager& manager, const juce::String& parameterId);
    ~ClickThroughCombo() override;

    void mouseDown (const juce::MouseEvent& event) override;
    juce::String getHelpText() const override { return helpText; }

    /** Words the help text after the selected mode. */
    void updateHelpText();

    class ClickThroughComboLnf : public juce::LookAndFeel_V4
    {
    public:
        ClickThroughComboLnf();

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    };

private:
    void showParameterValue();

    ParameterManager& manager;
    const juce::String& parameterId;
    std::unique_ptr<ParameterManagerAttachment> attachment;
    ClickThroughComboLnf lookAndFeel;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickThroughCombo)
};
