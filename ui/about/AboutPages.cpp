#include "ui/about/AboutPages.h"

#include "ui/about/ProductManual.h"
#include "ui/kit/HelpLinks.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

namespace zelvar
{
AboutNavButton::AboutNavButton (const juce::String& caption, int pageIndexToShow)
    : pageIndex (pageIndexToShow)
{
    setButtonText (caption);
}

void AboutNavButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (juce::Colours::white);
    g.setColour (getToggleState() ? juce::Colour (2, 163, 218) : juce::Colour (127, 127, 127));
    g.setFont (Theme::fontSairaLight.withPointHeight (28.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
AboutNavPanel::AboutNavPanel (std::function<void (int)> onPageChosen)
    : pageChosen (std::move (onPageChosen))
{
    for (auto* button : buttons)
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }
}

AboutNavPanel::~AboutNavPanel()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

void AboutNavPanel::resized()
{
    auto area = getLocalBounds();

    for (auto* button : buttons)
        button->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 75)));
}

void AboutNavPanel::buttonClicked (juce::Button* button)
{
    if (pageChosen != nullptr)
        pageChosen (static_cast<AboutNavButton*> (button)->pageIndex);
}

//==============================================================================
CreditsPage::CreditsPage()
    : logo (juce::ImageCache::getFromMemory (ZelvarAssets::logo_png, ZelvarAssets::logo_pngSize))
{
    notices.setMultiLine (true, true);
    notices.setReadOnly (true);
    notices.setCaretVisible (false);
    notices.setScrollbarsShown (true);
    notices.setFont (Theme::fontSairaRegular.withPointHeight (10.0f));
    notices.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFF4F4F5));
    notices.setColour (juce::TextEditor::textColourId, juce::Colour (53, 56, 69));
    notices.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    notices.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    notices.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x40353845));
    notices.setText (juce::String::fromUTF8 (ZelvarAssets::NOTICE, ZelvarAssets::NOTICESize), false);
    addAndMakeVisible (notices);
}

void CreditsPage::resized()
{
    // Below the credits text, the notices fill the rest of the page.
    notices.setBounds (getLocalBounds().withTrimmedTop (215).withTrimmedLeft (102).withTrimmedRight (24).withTrimmedBottom (40));
}

void CreditsPage::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds();

    if (logo.isValid())
    {
        const auto logoX = bounds.getX() + juce::jmax (0, bounds.getWidth() - 259) / 2 + 9;
        g.drawImage (logo, juce::Rectangle<float> (static_cast<float> (logoX), 15.0f, 241.0f, 46.0f));
    }

    bounds.removeFromTop (72);
    bounds.removeFromLeft (102);
    bounds.removeFromTop (52);

    juce::AttributedString credits;
    credits.append ("Zelvar EQ Design and Development:\n", Theme::fontSairaLight.withPointHeight (18.0f), juce::Colour (127, 127, 127));

    const auto namesFont = Theme::fontSairaRegular.withPointHeight (16.0f);
    const juce::Colour namesColour (53, 56, 69);
    credits.append ("\t Orvane Audio\n", namesFont, namesColour);
    credits.append ("\t Built with JUCE (GPL-3) and the FST header for VST 2.4 (GPL-3+)\n", namesFont, namesColour);
    credits.append ("\t Typefaces Roboto, Open Sans, Lato, Inter and Fork Awesome", namesFont, namesColour);
    credits.setJustification (juce::Justification::centredLeft);
    credits.draw (g, bounds.removeFromTop (52).toFloat());
}

//==============================================================================
HelpPage::HelpPage()
{
    const auto linkFont = Theme::fontSairaRegular.withPointHeight (18.0f);

    forum.setButtonText ("Community Forum (Web)");
    forum.url = HelpLinks::forumUrl;
    tutorials.setButtonText ("Video Tutorials (Web)");
    tutorials.url = HelpLinks::tutorialsUrl;
    manual.setButtonText ("Open Manual (PDF)");
    manual.localFile = HelpLinks::manualFileName;

    // Written on the first click, not on every opening of the editor: the document is large,
    // and opening the editor should cost nothing it does not show.
    manual.prepareLocalFile = [] { installManualWhenMissing(); };

    for (auto* link : { &forum, &tutorials, &manual })
    {
        link->font = linkFont;
        addAndMakeVisible (*link);
    }
}

void HelpPage::resized()
{
    auto area = getLocalBounds().withTrimmedTop (20).withTrimmedLeft (40).withTrimmedBottom (20);

    for (auto* link : { &forum, &tutorials, &manual })
        link->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 30)));
}
} // namespace zelvar
