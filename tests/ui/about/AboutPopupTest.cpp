#include "processor/PluginProcessor.h"
#include "tests/support/BareProcessor.h"
#include "tests/ui/kit/RecordingLauncher.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/about/AboutPopup.h"
#include "ui/kit/HelpLinks.h"

#include <ZelvarAssets.h>

#include <string_view>
#include <sys/stat.h>

namespace
{
class AboutPopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manualFile().deleteFile();
    }

    void open()
    {
        popup = std::make_unique<zelvar::AboutPopup> (processor);
        popup->setSize (1439, 1022);
        window = std::make_unique<ZelvarTest::TestWindow> (*popup);
    }

    static juce::File manualFile()
    {
        return ZelvarEQAudioProcessor::getAppDataFolder().getChildFile (zelvar::HelpLinks::manualFileName);
    }

    static juce::Point<float> centreOf (const juce::Component& component)
    {
        return component.getLocalBounds().getCentre().toFloat();
    }

    ZelvarTest::BareProcessor processor;
    std::unique_ptr<zelvar::AboutPopup> popup;
    std::unique_ptr<ZelvarTest::TestWindow> window;
};

TEST_F (AboutPopupTest, PanelIsCentredInTheMainView)
{
    open();
    EXPECT_EQ (popup->getPanelBounds(), juce::Rectangle<int> (273, 174, 892, 675));
    EXPECT_EQ (popup->getNavPanel().getBounds(), juce::Rectangle<int> (274, 261, 258, 588));
    EXPECT_EQ (popup->getHelpPage().getBounds(), juce::Rectangle<int> (531, 261, 634, 588));
    EXPECT_EQ (popup->getNavPanel().getButton (1).getBounds(), juce::Rectangle<int> (0, 75, 258, 75));

    const auto image = ZelvarTest::render (*popup);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 273 + 600, 174 + 40), juce::Colour (0xFF02A3DA)));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 273 + 10, 174 + 300), juce::Colours::white));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 100, 100), juce::Colours::black.withAlpha (0.4f)));
}

TEST_F (AboutPopupTest, ClickInsideThePanelKeepsItOpenAndOnePixelOutsideHidesIt)
{
    open();
    const juce::Point<float> inside[] = { { 273.0f, 174.0f }, { 1164.0f, 848.0f }, { 700.0f, 200.0f }, { 800.0f, 600.0f } };

    for (const auto point : inside)
    {
        window->click (point);
        EXPECT_TRUE (popup->isVisible()) << point.toString();
    }

    const juce::Point<float> outside[] = { { 272.0f, 400.0f }, { 1165.0f, 400.0f }, { 600.0f, 173.0f }, { 600.0f, 849.0f } };

    for (const auto point : outside)
    {
        popup->setVisible (true);
        window->click (point);
        EXPECT_FALSE (popup->isVisible()) << point.toString();
    }
}

TEST_F (AboutPopupTest, EscapeHidesOnceTheFocusTimerHasGivenItTheKeys)
{
    open();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([this] { return popup->hasKeyboardFocus (false); }, 2000));

    EXPECT_FALSE (popup->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (popup->isVisible());

    window->pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (popup->isVisible());
}

TEST_F (AboutPopupTest, PageButtonsSwitchPagesAndColours)
{
    open();
    auto& credits = popup->getNavPanel().getButton (0);
    auto& help = popup->getNavPanel().getButton (1);
    EXPECT_TRUE (popup->getCreditsPage().isVisible());
    EXPECT_FALSE (popup->getHelpPage().isVisible());

    window->click (help, centreOf (help));
    EXPECT_EQ (popup->getCurrentPage(), 1);
    EXPECT_TRUE (popup->getHelpPage().isVisible());
    EXPECT_FALSE (popup->getCreditsPage().isVisible());

    const auto blue = juce::Colour (2, 163, 218);
    const auto grey = juce::Colour (127, 127, 127);
    auto inkOf = [] (juce::Component& button, juce::Colour colour)
    {
        const auto image = ZelvarTest::render (button);
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += ZelvarTest::colourDistance (image.getPixelAt (x, y), colour) <= 8 ? 1 : 0;

        return count;
    };

    EXPECT_GT (inkOf (help, blue), 0);
    EXPECT_EQ (inkOf (help, grey), 0);
    EXPECT_GT (inkOf (credits, grey), 0);
    EXPECT_EQ (inkOf (credits, blue), 0);

    window->click (credits, centreOf (credits));
    EXPECT_TRUE (popup->getCreditsPage().isVisible());
    EXPECT_FALSE (help.getToggleState());
    EXPECT_TRUE (credits.getToggleState());
}

TEST (AboutVersionLine, NamesTheWrapper)
{
    using Processor = juce::AudioProcessor;
    const std::pair<Processor::WrapperType, const char*> cases[] = {
        { Processor::wrapperType_VST, "Zelvar EQ 1.1.0 VST" },
        { Processor::wrapperType_VST3, "Zelvar EQ 1.1.0 VST3" },
        { Processor::wrapperType_AudioUnit, "Zelvar EQ 1.1.0 AU" },
        { Processor::wrapperType_AudioUnitv3, "Zelvar EQ 1.1.0 AUv3" },
        { Processor::wrapperType_AAX, "Zelvar EQ 1.1.0 AAX" },
        { Processor::wrapperType_Standalone, "Zelvar EQ 1.1.0 Standalone" },
        { Processor::wrapperType_LV2, "Zelvar EQ 1.1.0 Unknown" },
        { Processor::wrapperType_Undefined, "Zelvar EQ 1.1.0 Unknown" },
    };

    for (const auto& [type, expected] : cases)
        EXPECT_EQ (zelvar::AboutPopup::makeVersionText (type), expected);
}

TEST_F (AboutPopupTest, ManualIsWrittenOnTheFirstClickOfItsLinkAndOpened)
{
    ZelvarTest::RecordingLauncher launcher;
    open();
    EXPECT_FALSE (manualFile().exists()) << "the popup wrote the manual before anyone asked for it";

    popup->showPage (1);
    auto& link = popup->getHelpPage().getManualLink();
    window->click (link, centreOf (link));

    juce::MemoryBlock written;
    ASSERT_TRUE (manualFile().loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (ZelvarAssets::Zelvar_EQ_Manual_pdf, static_cast<size_t> (ZelvarAssets::Zelvar_EQ_Manual_pdfSize)));
    EXPECT_TRUE (written.toString().startsWith ("%PDF"));

    // The picture of the window is a JPEG inside the page that shows it.
    const auto* bytes = static_cast<const char*> (written.getData());
    const std::string_view manual (bytes, written.getSize());
    EXPECT_NE (manual.find ("/DCTDecode"), std::string_view::npos) << "the manual shows the window's picture";

    ASSERT_EQ (launcher.launched.size(), 1);
    EXPECT_EQ (juce::File (launcher.launched[0]), manualFile());

    auto& forum = popup->getHelpPage().getForumLink();
    window->click (forum, centreOf (forum));
    EXPECT_EQ (launcher.launched[1], zelvar::HelpLinks::forumUrl);
}

TEST_F (AboutPopupTest, AnExecutableOfTheManualsNameIsKeptButNeverOpened)
{
    ZelvarTest::RecordingLauncher launcher;
    ASSERT_TRUE (ZelvarEQAudioProcessor::getAppDataFolder().createDirectory());
    ASSERT_TRUE (manualFile().replaceWithText ("#!/bin/sh\ntouch /tmp/ran\n", false, false, "\n"));
    ASSERT_EQ (::chmod (manualFile().getFullPathName().toRawUTF8(), 0700), 0);

    open();
    EXPECT_EQ (manualFile().loadFileAsString(), "#!/bin/sh\ntouch /tmp/ran\n");

    popup->showPage (1);
    auto& link = popup->getHelpPage().getManualLink();
    window->click (link, centreOf (link));
    EXPECT_TRUE (launcher.launched.isEmpty());
}

TEST_F (AboutPopupTest, CreditsShowTheNoticesOfEveryPart)
{
    open();
    const auto notices = popup->getCreditsPage().getNotices().getText();

    for (const auto* part : { "JUCE", "GPL-3+", "fonts-roboto-unhinted", "fonts-open-sans", "fonts-lato", "fonts-inter",
                              "fonts-fork-awesome", "Apache License", "Open Font License" })
        EXPECT_TRUE (notices.containsIgnoreCase (part)) << part;
}
} // namespace
