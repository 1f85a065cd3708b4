#pragma once

#include "ui/kit/BasicZelvarTextButton.h"
#include "ui/kit/PopupLink.h"

#include <array>
#include <functional>

namespace zelvar
{
/** A page selector entry of the about popup: blue text while its page is shown, grey otherwise. */
class AboutNavButton : public BasicZelvarTextButton
{
public:
    AboutNavButton (const juce::String& caption, int pageIndexToShow);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const int pageIndex;
};

/** The column of page buttons, "Credits" above "Help". */
class AboutNavPanel : public juce::Component,
                      private juce::Button::Listener
{
public:
    explicit AboutNavPanel (std::function<void (int)> onPageChosen);
    ~AboutNavPanel() override;

    void resized() override;

    AboutNavButton& getButton (int pageIndex) { return *buttons[static_cast<std::size_t> (pageIndex)]; }
    int getNumButtons() const noexcept { return static_cast<int> (buttons.size()); }

private:
    void buttonClicked (juce::Button* button) override;

    std::function<void (int)> pageChosen;
    AboutNavButton credits { "Credits", 0 };
    AboutNavButton help { "Help", 1 };
    std::array<AboutNavButton*, 2> buttons { &credits, &help };
};

/** The credits: the logo, the maker and the open-source parts, and their licence notices in full. */
class CreditsPage : public juce::Component
{
public:
    CreditsPage();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The notices as shown: the text of the embedded NOTICE file. */
    const juce::TextEditor& getNotices() const noexcept { return notices; }

private:
    juce::Image logo;
    juce::TextEditor notices;
};

/** The help links: the maker's forum and video tutorials, and the manual in the product folder. */
class HelpPage : public juce::Component
{
public:
    HelpPage();

    void resized() override;

    PopupLinkLite& getForumLink() noexcept { return forum; }
    PopupLinkLite& getTutorialsLink() noexcept { return tutorials; }
    PopupLinkLite& getManualLink() noexcept { return manual; }

private:
    PopupLinkLite forum, tutorials, manual;
};
} // namespace zelvar
