#pragma once

#include "ui/help/HelpEmitter.h"
#include "ui/kit/BasicZelvarTextButton.h"

namespace zelvar
{
/** The button that opens the about popup; the main view lays it, invisible, over the logo of its
    artwork. What a click does is set by the owner (onClick).
*/
class AboutButton : public BasicZelvarTextButton,
                    public HelpEmitter
{
public:
    explicit AboutButton (const juce::String& caption = {})
    {
        setButtonText (caption);
    }

    void paintButton (juce::Graphics&, bool, bool) override {}
};
} // namespace zelvar
