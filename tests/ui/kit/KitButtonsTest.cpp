/*
 * Checks the kit's button and link widgets by what they produce: the rows a button splits its text
 * into, pixels sampled from images it paints off screen, its alpha when disabled, the font height
 * it settles on, and which targets a popup link hands to the desktop launcher. The link tests hold
 * a RecordingLauncher for the fixture's life, so clicks are recorded rather than opened, and a
 * refused click shows up as an empty record.
 */
#include "processor/PluginProcessor.h"
#include "tests/ui/kit/RecordingLauncher.h"
#include "ui/kit/HelpLinks.h"
#include "ui/kit/PopupLink.h"
#include "ui/kit/ZelvarButton.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Paints into a cleared ARGB image of the button's own size, so a pixel still at alpha 0 means
// nothing was drawn there; the two flags are passed straight on as the highlighted and down
// states.
juce::Image paintButton (zelvar::ZelvarButton& button, bool highlighted, bool down = false)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

// One layout case: the text, the button height at a fixed width of 120, and for each expected row
// its area and justification, listed from the top.
struct LineCase
{
    const char* text;
    int height;
    std::vector<std::pair<juce::Rectangle<int>, juce::Justification>> lines;
};

class KitButtonLines : public ::testing::TestWithParam<LineCase> {};

TEST_P (KitButtonLines, SplitTheTextIntoEqualRows)
{
    const auto& c = GetParam();
    zelvar::ZelvarButton button ("");
    button.setButtonText (c.text);
    button.setSize (120, c.height);

    const auto lines = button.getTextLines();
    // The size check comes first so the loop below never indexes past the end of either list.
    ASSERT_EQ (lines.size(), c.lines.size());

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].area, c.lines[i].first) << "line " << i;
        EXPECT_EQ (lines[i].justification.getFlags(), c.lines[i].second.getFlags()) << "line " << i;
    }
}

// Every case puts the first row at y 6, aligns the top row to its bottom and the last row to its
// top, so the rows lean toward each other; with three rows the centred middle row is twice as tall
// as the outer ones (6, 12, 6).
INSTANTIATE_TEST_SUITE_P (Layouts, KitButtonLines, ::testing::Values (
    LineCase { "Apply", 20, { { { 0, 6, 120, 12 }, juce::Justification::centredBottom } } },
    LineCase { "A\nB", 40, { { { 0, 6, 120, 13 }, juce::Justification::centredBottom },
                             { { 0, 19, 120, 13 }, juce::Justification::centredTop } } },
    LineCase { "A\nB\nC", 38, { { { 0, 6, 120, 6 }, juce::Justification::centredBottom },
                                { { 0, 12, 120, 12 }, juce::Justification::centred },
                                { { 0, 24, 120, 6 }, juce::Justification::centredTop } } }));

TEST (KitButton, NoBackgroundStylesUseTheWholeHeight)
{
    zelvar::ZelvarButton button ("nobackground");
    button.setButtonText ("Off");
    button.setSize (60, 30);
    // Without a background the single row runs from y 6 to the bottom edge, 6 + 24 = 30.
    EXPECT_EQ (button.getTextLines().front().area, juce::Rectangle<int> (0, 6, 60, 24));

    zelvar::ZelvarButton block ("nobackgroundMultiline");
    block.setButtonText ("one\ntwo");
    block.setSize (60, 30);
    // The multiline variant keeps both lines in one area covering the whole 60 by 30 button
    // instead of a row each.
    ASSERT_EQ (block.getTextLines().size(), 1u);
    EXPECT_EQ (block.getTextLines().front().area, juce::Rectangle<int> (0, 0, 60, 30));
}

TEST (KitButton, EmptyStyleDrawsTheBoxedBackground)
{
    zelvar::ZelvarButton boxed ("");
    boxed.setSize (120, 20);
    const auto image = paintButton (boxed, false);
    // Pixel (60, 16) lies inside the button below the text row; the empty style paints it fully
    // opaque, while the nobackground style leaves it untouched.
    EXPECT_EQ (image.getPixelAt (60, 16).getAlpha(), 255);

    zelvar::ZelvarButton bare ("nobackground");
    bare.setSize (120, 20);
    EXPECT_EQ (paintButton (bare, false).getPixelAt (60, 16).getAlpha(), 0);
}

TEST (KitButton, DisabledButtonIsDrawnFaded)
{
    zelvar::ZelvarButton button ("selectable");
    button.setEnabled (false);
    // The tolerance is half of one 1/255 step, so 0.35 must hold to within the precision of an
    // 8-bit alpha.
    EXPECT_NEAR (button.getAlpha(), 0.35f, 0.5f / 255.0f);
    button.setEnabled (true);
    EXPECT_FLOAT_EQ (button.getAlpha(), 1.0f);
}

TEST (KitButton, HoverTintIsAppliedOncePerPaint)
{
    zelvar::ZelvarButton button ("");
    button.setSize (120, 20);
    // Three highlighted paints in a row must give one colour, and a plain paint afterwards the
    // plain colour again, so the tint never builds up across paints.
    const auto plain = paintButton (button, false).getPixelAt (60, 4);
    const auto first = paintButton (button, true).getPixelAt (60, 4);
    const auto second = paintButton (button, true).getPixelAt (60, 4);
    const auto third = paintButton (button, true).getPixelAt (60, 4);

    EXPECT_NE (first, plain);
    EXPECT_EQ (second, first);
    EXPECT_EQ (third, first);
    EXPECT_EQ (paintButton (button, false).getPixelAt (60, 4), plain);
    EXPECT_EQ (button.getPaletteColour (15).getARGB(), 0xFF3C434Fu);
}

TEST (KitButton, SelectableStyleDrawsItsOnColoursWhileOn)
{
    zelvar::ZelvarButton button ("selectable");
    button.setSize (120, 20);
    // Switching on changes the selectable style's fill at (60, 16) to one with more blue than red;
    // the empty style paints that pixel the same whether on or off.
    const auto off = paintButton (button, false).getPixelAt (60, 16);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = paintButton (button, false).getPixelAt (60, 16);
    EXPECT_NE (on, off);
    EXPECT_GT (on.getBlue(), on.getRed());

    zelvar::ZelvarButton plain ("");
    plain.setSize (120, 20);
    const auto plainOff = paintButton (plain, false).getPixelAt (60, 16);
    plain.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintButton (plain, false).getPixelAt (60, 16), plainOff);
}

TEST (KitButton, TextThatDoesNotFitShrinksToOneBelowTenAtMost)
{
    zelvar::ZelvarButton button ("");
    button.setButtonText ("A label that cannot fit in this button at all");
    button.setSize (46, 20);
    // The font is fitted only while painting, so the button is painted before its height is read:
    // a label far too wide for 46 pixels ends at 9, and short text keeps the full 16.
    paintButton (button, false);
    EXPECT_FLOAT_EQ (button.font.getHeight(), 9.0f);

    zelvar::ZelvarButton roomy ("");
    roomy.setButtonText ("OK");
    roomy.setSize (120, 20);
    paintButton (roomy, false);
    EXPECT_FLOAT_EQ (roomy.font.getHeight(), 16.0f);
}

//==============================================================================
class ClickableLink : public zelvar::PopupLink
{
public:
    using zelvar::PopupLink::clicked;
};

// Each test starts with Guide.pdf, holding a PDF header, in the app data folder, and a launcher
// that records instead of opening.
class KitLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = ZelvarEQAudioProcessor::getAppDataFolder();
        ASSERT_TRUE (folder.createDirectory());
        document = folder.getChildFile ("Guide.pdf");
        ASSERT_TRUE (document.replaceWithText ("%PDF-1.4"));
    }

    void TearDown() override
    {
        document.deleteFile();
    }

    ZelvarTest::RecordingLauncher launcher;
    juce::File folder, document;
    ClickableLink link;
};

TEST_F (KitLinks, FileAndAddressSetOpensOnlyTheFile)
{
    // With both a file and an address set, only the file is launched, passed as its full path
    // inside the app data folder.
    link.localFile = "Guide.pdf";
    link.url = zelvar::HelpLinks::forumUrl;
    link.clicked();

    ASSERT_EQ (launcher.launched.size(), 1);
    EXPECT_EQ (juce::File (launcher.launched[0]), document);
}

TEST_F (KitLinks, AddressAloneOpensTheAddress)
{
    link.url = zelvar::HelpLinks::tutorialsUrl;
    link.clicked();

    EXPECT_EQ (launcher.launched, juce::StringArray { zelvar::HelpLinks::tutorialsUrl });
}

TEST_F (KitLinks, RefusesWhatIsNotAPlainDocumentOfTheProductFolder)
{
    const auto outside = folder.getParentDirectory().getChildFile ("outside.pdf");
    ASSERT_TRUE (outside.replaceWithText ("%PDF-1.4"));
    const auto linked = folder.getChildFile ("Linked.pdf");
    linked.deleteFile();
    // The link lives inside the folder but points at the file outside it, so only following it
    // leaves the folder.
    ASSERT_TRUE (outside.createSymbolicLink (linked, true));
    const auto script = folder.getChildFile ("Run.pdf");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\necho run\n"));
    // Mode 0755 sets the execute bits, making Run.pdf a runnable script despite its name.
    ASSERT_EQ (::chmod (script.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE (folder.getChildFile ("Folder.pdf").createDirectory());

    struct Case
    {
        const char* localFile;
        const char* url;
    };

    // Refused: a missing file alone or with an address alongside, a path climbing out of the
    // folder, a link leading out, a script and a folder under .pdf names, an address on another
    // host, a file: address, and nothing set at all.
    const Case refused[] = {
        { "Missing.pdf", "" },
        { "Missing.pdf", "https://orvane-audio.example/forum" },
        { "../outside.pdf", "" },
        { "Linked.pdf", "" },
        { "Run.pdf", "" },
        { "Folder.pdf", "" },
        { "", "https://elsewhere.example/forum" },
        { "", "file:///etc/passwd" },
        { "", "" },
    };

    for (const auto& c : refused)
    {
        link.localFile = c.localFile;
        link.url = c.url;
        link.clicked();
        EXPECT_TRUE (launcher.launched.isEmpty()) << c.localFile << " " << c.url;
        // The record is cleared after each case so a wrongly launched target is blamed on its own
        // case only.
        launcher.launched.clear();
    }

    outside.deleteFile();
    linked.deleteFile();
    script.deleteFile();
}
} // namespace
