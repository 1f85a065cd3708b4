#pragma once

#include "ui/kit/BasicZelvarTextButton.h"

#include <functional>

namespace zelvar
{
/** A link button: a click opens `localFile`, a document of the product folder, when it is set,
    else the web address `url`; the owner sets the text, the target and the font.
*/
class PopupLink : public BasicZelvarTextButton
{
public:
    PopupLink();

    juce::String url;
    juce::String localFile;
    juce::Font font;

    /** Runs before `localFile` is opened, e.g. to put the document in place on first use. */
    std::function<void()> prepareLocalFile;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    using juce::Button::clicked;
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupLink)
};

/** A link drawn as plain text, without a frame. */
class PopupLinkLite : public PopupLink
{
public:
    PopupLinkLite() = default;

    int justification = juce::Justification::left;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
} // namespace zelvar
