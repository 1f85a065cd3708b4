/*
 * Renders the caption buttons, the limiter toggle and the resize button off-screen and checks
 * their pixels: fills, corner shapes, caption colours while off, on and disabled, whether the
 * caption repaints itself, picture stretching, and the resize button's hover opacity. A single
 * template runs the same caption checks for both caption button types, differing only in the
 * expected corner radius. Colours are compared with the test support's distance and tolerance
 * helpers, not for exact equality.
 */
#include "ui/widgets/buttons/LabelButton.h"
#include "ui/widgets/buttons/LimiterToggle.h"
#include "ui/widgets/buttons/ResizeButton.h"
#include "ui/widgets/buttons/SquaredLabelButton.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using ZelvarTest::coloursNear;
using ZelvarTest::pixelAt;
using ZelvarTest::render;

/** The pixel of the image that is farthest from the colour: the core of whatever is drawn on it. */
juce::Colour farthestFrom (const juce::Image& image, juce::Colour colour)
{
    // Starts at the colour itself, at distance zero, so an image with nothing drawn returns that
    // colour. The strict comparison keeps the first pixel found when two are equally far.
    juce::Colour farthest = colour;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (ZelvarTest::colourDistance (image.getPixelAt (x, y), colour) > ZelvarTest::colourDistance (farthest, colour))
                farthest = image.getPixelAt (x, y);
    return farthest;
}

using CaptionButtonTest = ZelvarTest::ProcessorFixture;

template <typename ButtonType>
void checkCaptionButton (ParameterManager& manager, float cornerRadius)
{
    // Bound to smart_q, so a click changes the parameter and the drawing follows it.
    ButtonType button (manager, "smart_q", "SmartQ");
    button.setSize (120, 36);
    ZelvarTest::TestWindow window (button);

    // Off: white caption on the grey box; the corners outside the rounding stay empty.
    auto image = render (button);
    // Top centre, inside the fill and above the caption.
    EXPECT_TRUE (coloursNear (pixelAt (image, 60, 3), Theme::labelButtonFill));
    EXPECT_EQ (pixelAt (image, 0, 0).getAlpha(), 0);

    // A pill is empty at (3, 3) where a 6-pixel corner is already filled.
    const auto cornerInk = pixelAt (image, 3, 3).getAlpha();
    // For the 36-pixel-high pill the corner radius is 18, centred at (18, 18); (3, 3) lies about
    // 21.2 pixels away, outside it. A 6-pixel corner is centred at (6, 6) with (3, 3) about 4.2
    // away, inside.
    if (cornerRadius > 10.0f)
        EXPECT_LT (cornerInk, 40);
    else
        EXPECT_GT (cornerInk, 200);

    // Rendered over the button's own fill, so the only pixels far from that colour are the
    // caption's.
    const auto onFill = [&] { return render (button, Theme::labelButtonFill); };
    EXPECT_TRUE (coloursNear (farthestFrom (onFill(), Theme::labelButtonFill), Theme::labelButtonText, 40));

    window.click ({ 60.0f, 18.0f });
    EXPECT_EQ (manager.getParameterValue ("smart_q"), 1.0f);
    EXPECT_TRUE (coloursNear (farthestFrom (onFill(), Theme::labelButtonFill), Theme::labelButtonTextOn, 40));

    // Disabled: half opacity, and the caption is white even while on.
    button.setEnabled (false);
    image = render (button);
    // Half opacity shows on the fill itself.
    EXPECT_TRUE (coloursNear (pixelAt (image, 60, 3), Theme::labelButtonFill.withAlpha (0.5f), 3));
    const auto core = farthestFrom (onFill(), Theme::labelButtonFill);
    // While disabled the caption's core is the normal caption colour at half opacity over the
    // fill, not the colour used while on.
    EXPECT_TRUE (coloursNear (core, Theme::labelButtonFill.interpolatedWith (Theme::labelButtonText, 0.5f), 40));

    // A new caption shows only at the next repaint.
    button.setEnabled (true);
    window.clearRepaints();
    const auto before = ZelvarTest::inkBounds (onFill(), button.getLocalBounds(), Theme::labelButtonFill, 60);
    button.setLabelText ("Q");
    // setLabelText requests no repaint; the new caption appears only when the button is next
    // drawn.
    EXPECT_FALSE (window.wasRepainted (button));
    const auto after = ZelvarTest::inkBounds (onFill(), button.getLocalBounds(), Theme::labelButtonFill, 60);
    // "Q" is much narrower than "SmartQ", so its ink is less than half as wide.
    EXPECT_LT (after.getWidth(), before.getWidth() / 2);
    EXPECT_EQ (button.getLabelText(), "Q");
}

TEST_F (CaptionButtonTest, LabelButtonIsAPillWithItsCaptionAccentedWhileOn)
{
    checkCaptionButton<LabelButton> (manager, 18.0f);
}

TEST_F (CaptionButtonTest, SquaredLabelButtonIsARoundedBoxWithItsCaptionAccentedWhileOn)
{
    checkCaptionButton<SquaredLabelButton> (manager, 6.0f);
}

TEST_F (CaptionButtonTest, CaptionsUseTheirOwnFaceAndSize)
{
    // Empty parameter id: the buttons are drawn without being bound to anything.
    LabelButton pill (manager, {}, "Global");
    SquaredLabelButton box (manager, {}, "Global");
    pill.setSize (160, 40);
    box.setSize (160, 40);

    const auto pillInk = ZelvarTest::inkBounds (render (pill, Theme::labelButtonFill), pill.getLocalBounds(), Theme::labelButtonFill, 60);
    const auto boxInk = ZelvarTest::inkBounds (render (box, Theme::labelButtonFill), box.getLocalBounds(), Theme::labelButtonFill, 60);
    EXPECT_GT (boxInk.getHeight(), pillInk.getHeight());   // 24 points against 20
    // Centred in the 160-pixel width, within 2 pixels.
    EXPECT_NEAR (pillInk.getCentreX(), 80, 2);
    EXPECT_NEAR (boxInk.getCentreX(), 80, 2);
}

TEST_F (CaptionButtonTest, LimiterToggleDrawsItsOnOrOffPictureStretchedToItsBounds)
{
    LimiterToggle toggle (manager, "in_limiter");
    EXPECT_EQ (toggle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    const auto on = LimiterToggle::getOnImage();
    const auto off = LimiterToggle::getOffImage();
    ASSERT_EQ (on.getBounds(), juce::Rectangle<int> (0, 0, 62, 118));
    ASSERT_EQ (off.getBounds(), juce::Rectangle<int> (0, 0, 62, 118));

    toggle.setSize (62, 118);
    // Compares every third pixel on both axes and returns the largest colour distance found.
    const auto matches = [] (const juce::Image& drawn, const juce::Image& picture)
    {
        int worst = 0;
        for (int y = 0; y < 118; y += 3)
            for (int x = 0; x < 62; x += 3)
                worst = juce::jmax (worst, ZelvarTest::colourDistance (drawn.getPixelAt (x, y), picture.getPixelAt (x, y)));
        return worst;
    };

    EXPECT_LE (matches (render (toggle), off), 2);
    manager.setParameterValue ("in_limiter", 1.0f, true);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_LE (matches (render (toggle), on), 2);
    // The on picture drawn differs clearly from the off picture, so the earlier close match was
    // not a pair of identical pictures.
    EXPECT_GT (matches (render (toggle), off), 20);

    // Stretched: at half size the picture's middle lands in the middle.
    toggle.setSize (31, 59);
    const auto half = render (toggle);
    // At half size, pixel (15, 29) maps to about (30, 58) of the full picture, close enough to
    // (31, 59) within the tolerance.
    EXPECT_TRUE (coloursNear (pixelAt (half, 15, 29), on.getPixelAt (31, 59), 40));
}

TEST (ResizeButtonTest, ShowsTheOnOrOffIconAndHalfOpacityUnderThePointer)
{
    ResizeButton button;
    button.setSize (17, 17);
    // The help text it has when nothing sets it.
    EXPECT_EQ (button.helpText, "Undefined");

    const auto strongestAlpha = [] (const juce::Image& image)
    {
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
        return strongest;
    };

    const auto off = render (button);
    // Compared as opaque, so only the hue of the icon's core matters, not how strongly it is
    // drawn.
    EXPECT_TRUE (coloursNear (farthestFrom (off, juce::Colours::transparentBlack).withAlpha (1.0f), juce::Colour (0xFF696C73), 8));
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = render (button);
    // More than ten pixels differing by more than 60 shows the on icon is a different picture, not
    // the same one tinted.
    int differences = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            if (ZelvarTest::colourDistance (on.getPixelAt (x, y), off.getPixelAt (x, y)) > 60)
                ++differences;
    EXPECT_GT (differences, 10);

    ZelvarTest::TestWindow window (button);
    window.moveTo ({ 8.0f, 8.0f });
    // Under the pointer the strongest alpha is about half that of the on icon, within 3.
    EXPECT_NEAR (strongestAlpha (render (button)), strongestAlpha (on) / 2, 3);
    window.moveAway();
    // Moving the pointer away brings back full opacity.
    EXPECT_EQ (strongestAlpha (render (button)), strongestAlpha (on));
}
} // namespace
