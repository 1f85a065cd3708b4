#pragma once

#include "ui/attachments/ParameterAttachments.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ParameterManager;

/** A toggle with a caption in a pill: the text is accented while on. Bound to a bool parameter unless the identifier is empty. */
class LabelButton : public juce::ToggleButton,
                    public HelpEmitter
{
public:
    LabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String caption);
    ~LabelButton() override;

    /** Replaces the caption; the caller repaints.

        A caption that grows in steps (dots added one by one) gives its longest form: the caption
        is then set in the size at which that form fits, and starts where that form would start
        centred, so it keeps its size and place while it grows. Without one, each caption is
        fitted and centred on its own. */
    void setLabelText (juce::String newCaption, juce::String longestForm = {});
    const juce::String& getLabelText() const noexcept { return caption; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    /** The look of the caption's box and text; the pill's is the default. */
    struct Look
    {
        float cornerSize = -1.0f;   // negative: half the height, a pill
        bool mediumFace = true;
        float pointHeight = 20.0f;
    };

    LabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String caption, Look look);

private:
    Look look;
    juce::String caption, captionLongestForm;
    std::unique_ptr<ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelButton)
};
