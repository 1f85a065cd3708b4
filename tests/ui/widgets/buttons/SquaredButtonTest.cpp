/*
 * Tests SquaredButton, a toggle box whose kind chooses its icon and behaviour; some kinds are tied
 * to a parameter id through the fixture's manager. make builds a 40 x 40 button of one kind.
 * render, pixelAt and pixelsOf then check the colours painted at boxEdge and across the image. The
 * tests cover which kinds construct, power, sidechain and solo boxes following their parameters,
 * the momentary reset kind, double-click actions, blink stepping, disabled alpha, and the
 * placement of numbers and icons.
 */
#include "ui/widgets/buttons/SquaredButton.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using ZelvarTest::coloursNear;
using ZelvarTest::pixelAt;
using ZelvarTest::render;

// Every button is this size, so centre checks compare with 20.
constexpr int size = 40;

/** A point inside the rounded box but clear of its content. */
const juce::Point<int> boxEdge { 3, size / 2 };

struct SquaredButtonTest : public ZelvarTest::ProcessorFixture
{
    // The id may be empty for kinds that are used here without a parameter, such as reset and
    // number.
    std::unique_ptr<SquaredButton> make (const juce::String& id, int kind)
    {
        auto button = std::make_unique<SquaredButton> (manager, id, kind);
        button->setSize (size, size);
        return button;
    }

    /** How many pixels of the image are (nearly) this colour. */
    static int pixelsOf (const juce::Image& image, juce::Colour colour, int tolerance = 8)
    {
        // Counts pixels within the tolerance, as a rough measure of how much was drawn in a
        // colour.
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (ZelvarTest::colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                    ++count;
        return count;
    }
};

TEST_F (SquaredButtonTest, OnlyTheKindsOfTheTableAreAccepted)
{
    // The accepted kinds are 0 to 2 and 5 to 9; -1, 3, 4 and 10 must throw std::invalid_argument.
    for (const auto kind : { 0, 1, 2, 5, 6, 7, 8, 9 })
        EXPECT_NO_THROW (make ({}, kind)) << kind;

    for (const auto kind : { -1, 3, 4, 10 })
        EXPECT_THROW (make ({}, kind), std::invalid_argument) << kind;
}

TEST_F (SquaredButtonTest, PowerButtonIsLitWhileBypassIsOffAndAClickBypasses)
{
    auto button = make ("int_bypass", SquaredButton::powerKind);
    ZelvarTest::TestWindow window (*button);

    // Bypass at 0 means the effect runs, so the power box is drawn lit.
    ASSERT_EQ (manager.getParameterValue ("int_bypass"), 0.0f);
    auto image = render (*button);
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::buttonOn));
    // The icon is drawn in the "on" content colour on the lit box.
    EXPECT_GT (pixelsOf (image, Theme::buttonContentOn), 20);

    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (manager.getParameterValue ("int_bypass"), 1.0f);
    // The pointer is moved off the button so that hover does not tint the sampled pixel.
    window.moveAway();
    image = render (*button);
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::buttonOff));
    EXPECT_GT (pixelsOf (image, Theme::buttonContentOff), 20);

    // And it follows the parameter set elsewhere, from the host's thread too.
    setFromAnotherThread ("int_bypass", 0.0f);
    // The change from the other thread shows only after the message loop runs, so the loop is
    // pumped until the toggle clears.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! button->getToggleState(); }, 2000));
    EXPECT_TRUE (coloursNear (pixelAt (render (*button), boxEdge), Theme::buttonOn));
}

TEST_F (SquaredButtonTest, ResetButtonNeverStaysOnButStillClicks)
{
    auto button = make ({}, SquaredButton::resetKind);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    ZelvarTest::TestWindow window (*button);

    window.click ({ 20.0f, 20.0f });
    window.click ({ 20.0f, 20.0f });
    // Two clicks give two onClick calls, yet the toggle state stays false.
    EXPECT_EQ (clicks, 2);
    EXPECT_FALSE (button->getToggleState());

    // Lit while pressed only.
    window.press ({ 20.0f, 20.0f });
    EXPECT_TRUE (coloursNear (pixelAt (render (*button), boxEdge), Theme::buttonOn));
    window.release ({ 20.0f, 20.0f });
    window.moveAway();
    EXPECT_TRUE (coloursNear (pixelAt (render (*button), boxEdge), Theme::buttonOff));
}

TEST_F (SquaredButtonTest, ARightClickNeitherTogglesNorLeavesTheBoxPressed)
{
    auto button = make ("sidechain", SquaredButton::sidechainKind);
    ZelvarTest::TestWindow window (*button);

    // A right-click must change neither the toggle nor the parameter, and must not leave isDown
    // set.
    window.rightClick ({ 20.0f, 20.0f });
    EXPECT_FALSE (button->getToggleState());
    EXPECT_EQ (manager.getParameterValue ("sidechain"), 0.0f);
    EXPECT_FALSE (button->isDown());

    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (manager.getParameterValue ("sidechain"), 1.0f);
}

TEST_F (SquaredButtonTest, ADoubleClickRunsTheActionWhenOneIsSet)
{
    auto button = make ({}, SquaredButton::numberKind);
    ZelvarTest::TestWindow window (*button);
    // Without an action set, a double-click must be harmless.
    window.doubleClick ({ 20.0f, 20.0f });   // no action: nothing happens

    int doubleClicks = 0;
    button->setOnDoubleClick ([&] { ++doubleClicks; });
    // A single click does not count as a double-click.
    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (doubleClicks, 0);
    window.doubleClick ({ 20.0f, 20.0f });
    EXPECT_EQ (doubleClicks, 1);
}

TEST_F (SquaredButtonTest, SoloBlinkSwingsBetweenAccentAndWhiteInQuarterSecondHalves)
{
    auto button = make ("filter_solo", SquaredButton::soloKind);

    // Rising: 7 steps of 2/15 reach 14/15, the 8th passes 1 and is held there.
    juce::Array<float> phases;
    // Falling: the 9th tick gives 1 - 2/15 = 13/15, the 15th gives 1/15, the 16th would be -1/15
    // and is held at 0, and the 17th rises to 2/15.
    for (int tick = 0; tick < 17; ++tick)
    {
        button->stepBlink();
        phases.add (button->getBlinkPhase());
    }

    EXPECT_NEAR (phases[0], 0.13333334f, 1.0e-6f);
    EXPECT_NEAR (phases[6], 0.93333334f, 1.0e-5f);
    EXPECT_EQ (phases[7], 1.0f);
    EXPECT_NEAR (phases[8], 0.86666666f, 1.0e-5f);   // falls from the next tick
    EXPECT_EQ (phases[15], 0.0f);                      // 0.0666 - 0.1333 is held at 0
    EXPECT_NEAR (phases[16], 0.13333334f, 1.0e-5f);  // and rises again
}

TEST_F (SquaredButtonTest, SoloBlinksOnlyWhileOnAndIsGreyWithAnAccentSWhileOff)
{
    auto button = make ("filter_solo", SquaredButton::soloKind);
    ZelvarTest::TestWindow window (*button);

    auto image = render (*button);
    // While off, the blink has not started and the box is grey with the off content colour.
    EXPECT_FALSE (button->isBlinking());
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::buttonOff));
    EXPECT_GT (pixelsOf (image, Theme::buttonContentOff), 20);

    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (manager.getParameterValue ("filter_solo"), 1.0f);
    EXPECT_TRUE (button->isBlinking());
    EXPECT_TRUE (coloursNear (pixelAt (render (*button), boxEdge), Theme::buttonOn));

    // The box colour follows the phase: at the top of the swing it is white.
    for (int tick = 0; tick < 8; ++tick)
        button->stepBlink();
    EXPECT_TRUE (coloursNear (pixelAt (render (*button), boxEdge), juce::Colours::white));

    // The timer ticks on the message loop and the phase moves.
    const auto phase = button->getBlinkPhase();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return button->getBlinkPhase() != phase; }, 2000));

    // Turned off from elsewhere without a state message: the blink stops at its next tick.
    button->setToggleState (false, juce::dontSendNotification);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! button->isBlinking(); }, 2000));
    const auto stoppedAt = button->getBlinkPhase();
    // The phase stays put for 100 ms: the timer has stopped, not just the drawing.
    ZelvarTest::pumpFor (100);
    EXPECT_EQ (button->getBlinkPhase(), stoppedAt);
}

TEST_F (SquaredButtonTest, DisabledBoxesAreHalfAlphaButNumbersKeepFullAlpha)
{
    auto numbered = make ({}, SquaredButton::numberKind);
    numbered->setNumber (3);
    const auto enabled = render (*numbered);
    numbered->setEnabled (false);
    const auto image = render (*numbered);
    // A half-alpha buttonOff box over the background gives their halfway blend.
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::background.interpolatedWith (Theme::buttonOff, 0.5f)));

    // The core of the number (its pixel farthest from the box) is the same colour either way.
    juce::Point<int> core;
    // Finds the enabled image's pixel farthest from the box colour; the strict > keeps the first
    // such pixel.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (ZelvarTest::colourDistance (enabled.getPixelAt (x, y), Theme::buttonOff)
                > ZelvarTest::colourDistance (enabled.getPixelAt (core.x, core.y), Theme::buttonOff))
                core = { x, y };

    // A distance over 120 makes sure the chosen pixel is number ink and not an antialiased edge.
    EXPECT_GT (ZelvarTest::colourDistance (pixelAt (enabled, core), Theme::buttonOff), 120);
    EXPECT_TRUE (coloursNear (pixelAt (image, core), pixelAt (enabled, core)));

    // "SC" of a disabled sidechain button is at half alpha: nothing reaches the full accent.
    auto sidechain = make ({}, SquaredButton::sidechainKind);
    sidechain->setEnabled (false);
    const auto dimmed = render (*sidechain);
    // No pixel reaches the full accent; the text shows only as the content colour blended at half
    // over the half-alpha box.
    EXPECT_EQ (pixelsOf (dimmed, Theme::buttonContentOff, 12), 0);
    EXPECT_GT (pixelsOf (dimmed, Theme::background.interpolatedWith (Theme::buttonOff, 0.5f)
                                     .interpolatedWith (Theme::buttonContentOff, 0.5f), 12), 5);
}

TEST_F (SquaredButtonTest, NumbersAreDrawnCentredAndANumberKindWithoutNumberDrawsSC)
{
    auto numbered = make ({}, SquaredButton::numberKind);
    auto sidechain = make ({}, SquaredButton::sidechainKind);

    const auto unnumbered = render (*numbered);
    const auto sc = render (*sidechain);
    // A number kind with no number set inks exactly where the sidechain kind draws its "SC".
    EXPECT_EQ (ZelvarTest::inkBounds (unnumbered, unnumbered.getBounds(), Theme::buttonOff),
               ZelvarTest::inkBounds (sc, sc.getBounds(), Theme::buttonOff));

    numbered->setNumber (4);
    const auto image = render (*numbered);
    // reduced (3) keeps the box's rounded edge out of the ink search.
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds().reduced (3), Theme::buttonOff);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), size / 2, 2);
    EXPECT_NEAR (ink.getCentreY(), size / 2 + 2, 3);   // moved down by 2 pixels

    // Selected: black on the accent box.
    numbered->setToggleState (true, juce::dontSendNotification);
    const auto selected = render (*numbered);
    EXPECT_TRUE (coloursNear (pixelAt (selected, boxEdge), Theme::buttonOn));
    EXPECT_GT (pixelsOf (selected, Theme::buttonContentOn), 10);

    // The font height sets the number's size.
    numbered->setFontHeight (14.0f);
    const auto small = render (*numbered);
    // The box is lit now, so the ink is measured against buttonOn.
    EXPECT_LT (ZelvarTest::inkBounds (small, small.getBounds().reduced (3), Theme::buttonOn).getHeight(), ink.getHeight());
}

TEST_F (SquaredButtonTest, PanelsButtonHasABoxOnlyWhileLitAndItsWhiteIconTurnsBlackThen)
{
    auto button = make ({}, SquaredButton::panelsKind);

    auto image = render (*button);
    // Both the corner and boxEdge show the background: no box is drawn while off.
    EXPECT_TRUE (coloursNear (pixelAt (image, 1, 1), Theme::background));
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::background));
    EXPECT_GT (pixelsOf (image, juce::Colours::white), 20);

    button->setToggleState (true, juce::dontSendNotification);
    image = render (*button);
    EXPECT_TRUE (coloursNear (pixelAt (image, boxEdge), Theme::buttonOn));
    // When lit, no white is left: the icon is drawn in the on content colour.
    EXPECT_EQ (pixelsOf (image, juce::Colours::white), 0);
    EXPECT_GT (pixelsOf (image, Theme::buttonContentOn), 20);
}

TEST_F (SquaredButtonTest, IconsAreDrawnAtTheirSizesInTheMiddle)
{
    struct Case { int kind; int width; int height; };
    // Expected icon sizes in pixels for kinds 0, 1, 2 and 7.
    for (const auto c : { Case { 0, 17, 17 }, Case { 1, 9, 8 }, Case { 2, 15, 20 }, Case { 7, 20, 20 } })
    {
        SCOPED_TRACE (c.kind);
        auto button = make ({}, c.kind);
        const auto image = render (*button);
        // Ink is anything 40 or more away from the box colour sampled at boxEdge, so this works
        // whether or not the box is lit.
        const auto ink = ZelvarTest::inkBounds (image, image.getBounds().reduced (3), pixelAt (image, boxEdge), 40);
        ASSERT_FALSE (ink.isEmpty());
        // A pixel of slack on each side allows for antialiasing, and at least half the width must
        // be inked.
        EXPECT_LE (ink.getWidth(), c.width + 1);
        EXPECT_LE (ink.getHeight(), c.height + 1);
        EXPECT_GE (ink.getWidth(), c.width / 2);
        EXPECT_NEAR (ink.getCentreX(), size / 2, 2);
        EXPECT_NEAR (ink.getCentreY(), size / 2, 2);
    }
}
} // namespace
