#include "ui/widgets/sliders/TextSlider.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
struct TextSliderTest : public ZelvarTest::ProcessorFixture
{
    std::unique_ptr<TextSlider> make (const juce::String& id, int style)
    {
        auto slider = std::make_unique<TextSlider> (manager, manager.getParameterSpec (id), style);
        slider->setSize (120, 30);
        return slider;
    }

    juce::String textOf (const juce::String& id, float value) { return manager.getParameterSpec (id).valueToText (value); }

    /** A double-click, then the messages the new editor posted run, as they would before a
        person's first key (typing earlier would be undone by the editor's own late update).
    */
    static void openEditor (ZelvarTest::TestWindow& window)
    {
        window.doubleClick ({ 60.0f, 15.0f });
        ZelvarTest::pumpFor (30);
    }

    /** Opens the editor with a double-click, types into it and presses return. */
    void type (ZelvarTest::TestWindow& window, TextSlider& slider, const juce::String& text)
    {
        openEditor (window);
        auto* editor = slider.getValueLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        window.typeText (text);
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        // The editor hands its return key on through a posted message.
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slider.getValueLabel().getCurrentTextEditor() == nullptr; }, 2000));
    }
};

TEST_F (TextSliderTest, MainViewStyleDimsAtItsDefaultAndShowsTheValueText)
{
    auto slider = make ("stereo_enhance", TextSlider::mainViewStyle);
    EXPECT_NEAR (slider->getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (slider->getValueLabel().getText(), textOf ("stereo_enhance", 0.0f));

    manager.setParameterValue ("stereo_enhance", 35.0f, true);
    EXPECT_EQ (slider->getAlpha(), 1.0f);
    EXPECT_EQ (slider->getValueLabel().getText(), textOf ("stereo_enhance", 35.0f));
    EXPECT_EQ (slider->getValueLabel().getText(), "35%");   // shown whole, not cut short

    // The band styles never dim.
    auto band = make ("window_q_1", TextSlider::bandStyle);
    EXPECT_EQ (band->getAlpha(), 1.0f);
}

TEST_F (TextSliderTest, AltClickResetsAndTheDragThatFollowsStartsFromTheDefault)
{
    auto slider = make ("stereo_enhance", TextSlider::bandStyle);
    ZelvarTest::TestWindow window (*slider);
    manager.setParameterValue ("stereo_enhance", 50.0f, true);

    window.click ({ 60.0f, 15.0f }, juce::ModifierKeys::altModifier);
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), 0.0f);

    // A press with Alt held, Alt let go and a drag of 25 pixels up: 25 / 250 of the 200-wide
    // range, from the default rather than from where the value was before the reset.
    manager.setParameterValue ("stereo_enhance", 50.0f, true);
    window.press ({ 60.0f, 15.0f }, juce::ModifierKeys::altModifier);
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), 0.0f);
    window.dragTo ({ 60.0f, -10.0f });
    window.release ({ 60.0f, -10.0f });
    EXPECT_FLOAT_EQ (manager.getParameterValue ("stereo_enhance"), 20.0f);
}

TEST_F (TextSliderTest, ADragMovesTheValueRelativeToWhereItStarted)
{
    auto slider = make ("stereo_enhance", TextSlider::bandStyle);
    ZelvarTest::TestWindow window (*slider);

    window.press ({ 60.0f, 20.0f });
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), 0.0f);   // no snap to the pointer
    window.dragTo ({ 60.0f, 70.0f });
    window.release ({ 60.0f, 70.0f });
    EXPECT_FLOAT_EQ (manager.getParameterValue ("stereo_enhance"), -40.0f);
    EXPECT_EQ (slider->getValueLabel().getText(), "-40%");
}

TEST_F (TextSliderTest, ADoubleClickOpensAnEditorWithTheValueAllSelectedAndNeverResets)
{
    const juce::String id ("node_center_1");
    ASSERT_TRUE (manager.getParameterIds().contains (id));
    manager.setParameterValue (id, 440.0f, true);

    auto slider = make (id, TextSlider::bandStyle);
    ZelvarTest::TestWindow window (*slider);
    openEditor (window);

    auto* editor = slider->getValueLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "440.0");
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 5));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (15, 0, 90, 30));
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), Theme::textSliderFill);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), Theme::knobValue.withAlpha (0.25f));
    EXPECT_NEAR (manager.getParameterValue (id), 440.0f, 0.01f);

    // Letters are refused; digits, the point and the minus are taken.
    window.typeText ("ab1c2.5");
    EXPECT_EQ (editor->getText(), "12.5");
    window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slider->getValueLabel().getCurrentTextEditor() == nullptr; }, 2000));
    EXPECT_NEAR (manager.getParameterValue (id), 440.0f, 0.01f);
}

/** Where the editor's text is inked, drawn at a scale of the view, its caret and selection hidden;
    with the width of the editor's picture. */
std::pair<juce::Rectangle<int>, int> editorTextInk (juce::TextEditor& editor, float scale)
{
    editor.setCaretVisible (false);
    editor.setHighlightedRegion ({});
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    return { ZelvarTest::inkBounds (image, image.getBounds(), Theme::textSliderFill), image.getWidth() };
}

// The band panel's value box (78 x 20): the editor shows the whole number it edits, the value it
// opens with and what is typed, centred between the pill's round ends, at either end of the
// editor's scale range. A number cut off by the editor's edge would ink up to one side.
TEST_F (TextSliderTest, TheEditorShowsTheWholeNumberAtEveryScale)
{
    struct Case { const char* id; float value; const char* typed; const char* shown; };

    for (const auto& [id, value, typed, shown] : { Case { "node_center_1", 20000.0f, "", "20000.0" },
                                                   Case { "node_center_1", 1035.9f, "", "1035.9" },
                                                   Case { "gain_1", -17.9f, "", "-17.9" },
                                                   Case { "node_center_1", 440.0f, "99999", "99999" },
                                                   Case { "node_center_1", 440.0f, "1234.5678", "1234.5678" } })
    {
        manager.setParameterValue (id, value, true);
        auto slider = make (id, TextSlider::bandStyle);
        slider->setSize (78, 20);
        ZelvarTest::TestWindow window (*slider);
        window.doubleClick ({ 39.0f, 10.0f });
        ZelvarTest::pumpFor (30);

        auto* editor = slider->getValueLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << id;
        window.typeText (typed);
        ZelvarTest::pumpFor (30);   // the editor tells of a change through a posted message
        ASSERT_EQ (editor->getText(), shown);

        // The text's own ink width in the editor's font, as it would be drawn with room to spare.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (editor->getFont(), shown, 0.0f, 0.0f);
        const auto wholeWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

        for (const auto scale : { 0.5f, 1.0f, 1.25f })
        {
            const auto [ink, width] = editorTextInk (*editor, scale);
            ASSERT_FALSE (ink.isEmpty()) << shown << " at " << scale;
            EXPECT_GE (juce::jmin (ink.getX(), width - ink.getRight()), 1) << shown << " at " << scale << " reaches an edge: " << ink.toString();
            EXPECT_GE ((float) ink.getWidth(), 0.95f * wholeWidth * scale - 1.0f) << shown << " at " << scale << " is cut: " << ink.toString();
        }

        window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slider->getValueLabel().getCurrentTextEditor() == nullptr; }, 2000));
    }
}

TEST_F (TextSliderTest, TypedValuesAreClampedToTheRangeAndTheLabelShowsTheValueSet)
{
    const juce::String id ("node_center_1");
    auto slider = make (id, TextSlider::bandStyle);
    ZelvarTest::TestWindow window (*slider);

    struct Case { const char* typed; float expected; };
    const Case cases[] = {
        { "25000", 20000.0f },   // above the maximum
        { "-", 20.0f },          // reads as 0, below the minimum
        { "1000", 1000.0f },
        { "3", 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (window, *slider, c.typed);
        ZelvarTest::pumpUntil ([&] { return std::abs (manager.getParameterValue (id) - c.expected) < 0.5f; }, 2000);
        EXPECT_NEAR (manager.getParameterValue (id), c.expected, 0.5f);
        EXPECT_EQ (slider->getValueLabel().getText(), textOf (id, manager.getParameterValue (id)));
    }
}

TEST_F (TextSliderTest, ATypedValueBetweenStepsShowsTheStepThatWasSet)
{
    auto slider = make ("stereo_enhance", TextSlider::mainViewStyle);
    ZelvarTest::TestWindow window (*slider);

    type (window, *slider, "12.4");
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return manager.getParameterValue ("stereo_enhance") != 0.0f; }, 2000));
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), 12.0f);
    EXPECT_EQ (slider->getValueLabel().getText(), "12%");
    EXPECT_EQ (slider->getAlpha(), 1.0f);

    // At the end already: typing past it changes nothing, and the label still shows the end.
    manager.setParameterValue ("stereo_enhance", 100.0f, true);
    type (window, *slider, "250");
    ZelvarTest::pumpFor (50);
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), 100.0f);
    EXPECT_EQ (slider->getValueLabel().getText(), "100%");
}

TEST_F (TextSliderTest, ADisabledSliderOpensNoEditorAndDrawsItsPillAtHalfAlpha)
{
    auto slider = make ("window_q_1", TextSlider::bandStyle);
    ZelvarTest::TestWindow window (*slider);

    auto image = ZelvarTest::render (*slider);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 20, 3), Theme::textSliderFill));
    EXPECT_EQ (ZelvarTest::pixelAt (image, 1, 1).getAlpha(), 0);    // a pill: round ends

    // The value text is centred, in the slider text colour.
    const auto ink = ZelvarTest::inkBounds (image, { 20, 0, 80, 30 }, Theme::textSliderFill, 60);
    EXPECT_NEAR (ink.getCentreX(), 60, 3);
    EXPECT_NEAR (ink.getCentreY(), 15, 3);

    slider->setEnabled (false);
    window.doubleClick ({ 60.0f, 15.0f });
    EXPECT_EQ (slider->getValueLabel().getCurrentTextEditor(), nullptr);
    image = ZelvarTest::render (*slider);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 20, 3), Theme::textSliderFill.withAlpha (0.5f), 3));
}

TEST_F (TextSliderTest, StylesSetTheValueFont)
{
    EXPECT_EQ (TextSlider::fontForStyle (0).getTypefacePtr(), Theme::fontBold.getTypeface());
    EXPECT_NEAR (TextSlider::fontForStyle (0).getHeightInPoints(), 22.0f, 0.01f);
    EXPECT_EQ (TextSlider::fontForStyle (1).getTypefacePtr(), Theme::fontRegular.getTypeface());
    EXPECT_NEAR (TextSlider::fontForStyle (1).getHeightInPoints(), 18.0f, 0.01f);
    EXPECT_NEAR (TextSlider::fontForStyle (2).getHeightInPoints(), 16.0f, 0.01f);

    auto slider = make ("window_q_1", TextSlider::dynamicsStyle);
    EXPECT_NEAR (slider->getValueLabel().getFont().getHeightInPoints(), 16.0f, 0.01f);
}
} // namespace
