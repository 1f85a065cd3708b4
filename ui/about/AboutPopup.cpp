#include "ui/about/AboutPopup.h"

#include "ui/theme/Theme.h"

namespace zelvar
{
namespace
{
constexpr int focusPollMs = 100;
const juce::String productVersion { "1.1.0" };
const juce::String noticeText { "Free software, GPL-3" };
} // namespace

AboutPopup::AboutPopup (juce::AudioProcessor& processor)
    : versionText (makeVersionText (processor.wrapperType))
{
    setLookAndFeel (&ownLookAndFeel);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (navPanel);
    addChildComponent (creditsPage);
    addChildComponent (helpPage);

    updatePages();
    startTimer (focusPollMs);
}

AboutPopup::~AboutPopup()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

juce::String AboutPopup::makeVersionText (juce::AudioProcessor::WrapperType wrapperType)
{
    juce::String format;

    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST:        format = "VST"; break;
        case juce::AudioProcessor::wrapperType_VST3:       format = "VST3"; break;
        case juce::AudioProcessor::wrapperType_AudioUnit:  format = "AU"; break;
        case juce::AudioProcessor::wrapperType_AudioUnitv3: format = "AUv3"; break;
        case juce::AudioProcessor::wrapperType_AAX:        format = "AAX"; break;
        case juce::AudioProcessor::wrapperType_Standalone: format = "Standalone"; break;
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
        default:                                           format = "Unknown"; break;
    }

    return "Zelvar EQ " + productVersion + " " + format;
}

void AboutPopup::showPage (int pageIndex)
{
    currentPage = pageIndex;
    updatePages();
}

void AboutPopup::updatePages()
{
    creditsPage.setVisible (currentPage == 0);
    helpPage.setVisible (currentPage == 1);

    for (int i = 0; i < navPanel.getNumButtons(); ++i)
    {
        auto& button = navPanel.getButton (i);
        button.setToggleState (button.pageIndex == currentPage, juce::dontSendNotification);
    }
}

void AboutPopup::resized()
{
    panelBounds = { getWidth() / 2 - panelWidth / 2, getHeight() / 2 - 337, panelWidth, panelHeight };

    const auto pagesTop = panelBounds.getY() + headerHeight + 10;
    const auto pagesHeight = panelHeight - headerHeight - 10;
    navPanel.setBounds (panelBounds.getX() + 1, pagesTop, navWidth - 1, pagesHeight);

    const juce::Rectangle<int> pageArea (panelBounds.getX() + navWidth - 1, pagesTop, panelWidth - (navWidth - 1), pagesHeight);
    creditsPage.setBounds (pageArea);
    helpPage.setBounds (pageArea);
}

void AboutPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));

    const auto panel = panelBounds.toFloat();
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (panel, 6.0f);

    const auto header = panel.withHeight (juce::jmin (panel.getHeight(), static_cast<float> (headerHeight)));
    juce::Path headerPath;
    headerPath.addRoundedRectangle (header.getX(), header.getY(), header.getWidth(), header.getHeight(),
                                    6.0f, 6.0f, true, true, false, false);
    g.setColour (juce::Colour (0xFF02A3DA));
    g.fillPath (headerPath);

    g.setColour (juce::Colours::white);
    g.setFont (Theme::fontSairaLight.withPointHeight (40.0f));
    g.drawText ("About", juce::Rectangle<int> (panelBounds.getX() + 30, panelBounds.getY(), 200, headerHeight),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (222, 222, 222));
    g.fillRect (juce::Rectangle<int> (panelBounds.getX() + navWidth, panelBounds.getY() + 102, 1,
                                      juce::jmax (0, panelBounds.getHeight() - 25 - 102)));

    const auto bandHeight = juce::jmin (panelBounds.getHeight(), 30);
    const auto bandTop = panelBounds.getBottom() - bandHeight;
    const auto usable = juce::jmax (0, panelBounds.getWidth() - 28);
    const auto noticeWidth = juce::jmin (usable - juce::jmin (usable, 200), 200);

    g.setColour (juce::Colour (147, 147, 147));
    g.setFont (Theme::fontSairaLight.withPointHeight (14.0f));
    g.drawText (versionText,
                juce::Rectangle<int> (panelBounds.getX() + 14, bandTop, juce::jmin (panelBounds.getWidth() - 28, 200), bandHeight),
                juce::Justification::centredLeft, true);
    g.drawText (noticeText,
                juce::Rectangle<int> (panelBounds.getX() + 14 + usable - noticeWidth, bandTop, noticeWidth, bandHeight),
                juce::Justification::centredRight, true);
}

bool AboutPopup::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        return true;
    }

    return false;
}

void AboutPopup::mouseDown (const juce::MouseEvent& event)
{
    if (! panelBounds.contains (event.getEventRelativeTo (this).getPosition()))
        setVisible (false);
}

void AboutPopup::timerCallback()
{
    if (juce::Desktop::getInstance().getAnimator().isAnimating (this))
        return;

    stopTimer();
    grabKeyboardFocus();
}
} // namespace zelvar
