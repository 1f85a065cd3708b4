#include "ui/help/HelpEmitter.h"
#include "ui/help/HelpText.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct HelpedControl : public juce::Component, public HelpEmitter
{
};

/** A main view in miniature: three controls, a plain label and the help line, wired as the editor
    wires it (listening to every nested child, with an empty default text).
*/
struct HelpFixture : public ::testing::Test
{
    HelpFixture()
    {
        view.setSize (300, 100);
        first.setBounds (0, 0, 50, 50);
        second.setBounds (50, 0, 50, 50);
        unnamed.setBounds (100, 0, 50, 50);
        label.setBounds (150, 0, 50, 50);
        helpLine.setBounds (0, 60, 300, 40);

        first.helpText = "Turns the band on";
        second.helpText = "Turns the band on";

        for (auto* child : std::initializer_list<juce::Component*> { &first, &second, &unnamed, &label, &helpLine })
            view.addAndMakeVisible (child);

        view.addMouseListener (&helpLine, true);
    }

    ~HelpFixture() override { view.removeMouseListener (&helpLine); }

    juce::Component view;
    HelpedControl first, second, unnamed;
    juce::Label label;
    HelpText helpLine;
};

TEST_F (HelpFixture, ShowsTheTextOfTheControlUnderThePointerAndUndefinedWhereNoneWasGiven)
{
    ZelvarTest::TestWindow window (view);

    window.moveTo (first, { 10.0f, 10.0f });
    EXPECT_EQ (helpLine.getCurrentText(), "Turns the band on");

    window.moveTo (unnamed, { 10.0f, 10.0f });
    EXPECT_EQ (helpLine.getCurrentText(), "Undefined");
}

TEST_F (HelpFixture, AnythingThatIsNoEmitterRestoresTheDefaultText)
{
    ZelvarTest::TestWindow window (view);
    helpLine.setDefaultText ("Point at a control");
    EXPECT_EQ (helpLine.getCurrentText(), "");   // the default alone does not replace the text

    // The plain label, the view's background and the help line itself.
    for (const auto spot : { juce::Point<float> (160.0f, 10.0f), juce::Point<float> (250.0f, 10.0f), juce::Point<float> (20.0f, 80.0f) })
    {
        window.moveTo (first, { 10.0f, 10.0f });
        window.moveTo (spot);
        EXPECT_EQ (helpLine.getCurrentText(), "Point at a control") << spot.toString();
    }

    // With an empty default the line goes blank.
    helpLine.setDefaultText ({});
    window.moveTo (first, { 10.0f, 10.0f });
    window.moveTo (label, { 5.0f, 5.0f });
    EXPECT_EQ (helpLine.getCurrentText(), "");
}

// Off the view but still in the window (the margins a host's larger window leaves around it),
// the line keeps its text; once the pointer has left the window it goes back to the default.
TEST_F (HelpFixture, LeavingTheViewKeepsTheLastTextUntilThePointerLeavesTheWindow)
{
    juce::Component editor;
    editor.setSize (400, 100);
    editor.addAndMakeVisible (view);
    ZelvarTest::TestWindow window (editor);
    helpLine.setDefaultText ("Point at a control");

    window.moveTo (first, { 10.0f, 10.0f });
    window.moveTo ({ 350.0f, 50.0f });
    EXPECT_EQ (helpLine.getCurrentText(), "Turns the band on");

    window.moveAway();
    EXPECT_EQ (helpLine.getCurrentText(), "Point at a control");
}

// Wherever the pointer was last, in the view, beside it or over the help line, leaving the
// window clears a control's text; an empty default leaves the line blank.
TEST_F (HelpFixture, ThePointerLeavingTheWindowRestoresTheDefaultText)
{
    juce::Component editor;
    editor.setSize (400, 100);
    editor.addAndMakeVisible (view);
    ZelvarTest::TestWindow window (editor);

    for (const auto lastSpot : { juce::Point<float> (10.0f, 10.0f), juce::Point<float> (350.0f, 50.0f), juce::Point<float> (20.0f, 80.0f) })
    {
        window.moveTo (first, { 10.0f, 10.0f });
        ASSERT_EQ (helpLine.getCurrentText(), "Turns the band on");
        window.moveTo (lastSpot);
        window.moveAway();
        EXPECT_EQ (helpLine.getCurrentText(), "") << "left from " << lastSpot.toString();
    }

    // The line follows the view into another window and hears that window's exits.
    editor.removeChildComponent (&view);
    juce::Component otherEditor;
    otherEditor.setSize (300, 100);
    otherEditor.addAndMakeVisible (view);
    ZelvarTest::TestWindow otherWindow (otherEditor);
    otherWindow.moveTo (second, { 10.0f, 10.0f });
    ASSERT_EQ (helpLine.getCurrentText(), "Turns the band on");
    otherWindow.moveAway();
    EXPECT_EQ (helpLine.getCurrentText(), "");
}

TEST_F (HelpFixture, RepaintsOnlyWhenTheTextChanges)
{
    ZelvarTest::TestWindow window (view);
    window.moveTo (first, { 10.0f, 10.0f });

    window.clearRepaints();
    window.moveTo (second, { 10.0f, 10.0f });
    EXPECT_FALSE (window.wasRepainted (helpLine));

    window.moveTo (unnamed, { 10.0f, 10.0f });
    EXPECT_TRUE (window.wasRepainted (helpLine));

    // The default text while already showing it: no repaint either.
    window.moveTo (label, { 5.0f, 5.0f });
    window.clearRepaints();
    window.moveTo (label, { 15.0f, 15.0f });
    EXPECT_FALSE (window.wasRepainted (helpLine));
}

TEST_F (HelpFixture, PaintsTheTextCentredInTheHelpColourWithNoBackground)
{
    ZelvarTest::TestWindow window (view);
    window.moveTo (first, { 10.0f, 10.0f });

    const auto image = ZelvarTest::render (helpLine);
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), helpLine.getWidth() / 2, 3);
    EXPECT_NEAR (ink.getCentreY(), helpLine.getHeight() / 2, 4);
    EXPECT_LT (ink.getHeight(), 20);             // one line of 16-point text

    // The corners stay transparent: nothing but the text is drawn.
    EXPECT_EQ (ZelvarTest::pixelAt (image, 0, 0).getAlpha(), 0);

    // The most opaque pixel of the text is the help colour.
    juce::Colour strongest;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    EXPECT_TRUE (ZelvarTest::coloursNear (strongest, Theme::helpText, 3));
}

TEST_F (HelpFixture, AnEmptyTextPaintsTheDefaultAndLongTextsWrap)
{
    helpLine.setDefaultText ("Point at a control");
    auto image = ZelvarTest::render (helpLine);
    EXPECT_FALSE (ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0).isEmpty());
    EXPECT_EQ (helpLine.getCurrentText(), "Point at a control");

    ZelvarTest::TestWindow window (view);
    first.helpText = "Sets how far the band reaches into its neighbours, from a narrow notch to a wide shelf";
    helpLine.setSize (200, 60);
    window.moveTo (first, { 10.0f, 10.0f });
    image = ZelvarTest::render (helpLine);
    EXPECT_GT (ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0).getHeight(), 25);
}
} // namespace

TEST_F (HelpFixture, ALongTextIsSetSmallerSoThatItIsNeverCutOff)
{
    // The editor's line is 27 pixels high; two lines of 16-point text need more.
    view.setSize (550, 100);
    helpLine.setBounds (0, 60, 550, 27);
    first.helpText = "Detect - Detect the scale/note data from incoming audio. Click again to stop detection.";
    ZelvarTest::TestWindow window (view);
    window.moveTo (first, { 10.0f, 10.0f });

    const auto image = ZelvarTest::render (helpLine);
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GT (ink.getY(), 0);
    EXPECT_LT (ink.getBottom(), helpLine.getHeight());   // neither edge row is inked
}
