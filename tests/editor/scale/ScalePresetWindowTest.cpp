/*
 * Checks the scale popup window on its own, with a box attached and the window shown in a 500 ×
 * 400 test host. The tests cover how the two lists split the area, the background colours, how
 * each list model paints rows in and out of range, and how a root click followed by a type click
 * writes band 3's scale.
 */
#include "editor/scale/ScalePresetBox.h"
#include "editor/scale/ScalePresetWindow.h"
#include "tests/editor/scale/ScaleTestSupport.h"

using namespace ScaleTest;

namespace
{
struct ScalePopup : public ScaleFixture
{
    // Sizing returns the component, so the window is 500 × 400 before the host member is built
    // around it.
    static juce::Component& sized (juce::Component& component)
    {
        component.setSize (500, 400);
        return component;
    }

    void clickRow (juce::ListBox& list, int row)
    {
        list.scrollToEnsureRowIsOnscreen (row);
        host.click (list, list.getRowPosition (row, true).toFloat().getCentre());
    }

    juce::Image renderRow (juce::ListBoxModel& model, int row, bool selected)
    {
        // The image starts fully transparent, so only the row's own ink appears in it.
        juce::Image image (juce::Image::ARGB, 180, 24, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, image.getWidth(), image.getHeight(), selected);
        return image;
    }

    /** The text's colour: drawn over nothing, its most solid pixel carries it. */
    juce::Colour textColour (const juce::Image& image)
    {
        // This starts fully transparent, and any pixel with more alpha replaces it. Forcing full
        // alpha at the end drops the partial coverage left by anti-aliasing.
        juce::Colour mostSolid { 0x00000000 };

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > mostSolid.getAlpha())
                    mostSolid = c;

        return mostSolid.withAlpha (1.0f);
    }

    ScalePresetWindow window { processor };
    ScalePresetBox box { processor, window };
    ZelvarTest::TestWindow host { sized (window) };
};
} // namespace

TEST_F (ScalePopup, TheListsShareTheInnerAreaFourToSix)
{
    // The inner area is 500 − 40 = 460 by 400 − 40 = 360. Split four to six, that gives 184 for
    // the root list and 276 for the type list, which starts at 20 + 184 = 204.
    EXPECT_EQ (window.getRootList().getBounds(), juce::Rectangle<int> (20, 20, 184, 360));
    EXPECT_EQ (window.getKeyList().getBounds(), juce::Rectangle<int> (204, 20, 276, 360));

    window.setSize (30, 30);
    // At 30 × 30 there is no inner area left, so both lists shrink to zero size at the inner
    // corner.
    EXPECT_EQ (window.getRootList().getBounds(), juce::Rectangle<int> (20, 20, 0, 0));
    EXPECT_EQ (window.getKeyList().getBounds(), juce::Rectangle<int> (20, 20, 0, 0));
}

TEST_F (ScalePopup, TheTypeColumnIsDarker)
{
    const auto image = ZelvarTest::render (window);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 5, 5), juce::Colour (0xFF434551)));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 210, 5), juce::Colour (0xFF393B48)));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 495, 395), juce::Colour (0xFF393B48)));
}

TEST_F (ScalePopup, RowsShowTheSelectedRowInWhite)
{
    for (auto* model : { static_cast<juce::ListBoxModel*> (window.getRootList().getModel()),
                         static_cast<juce::ListBoxModel*> (window.getKeyList().getModel()) })
    {
        EXPECT_TRUE (ZelvarTest::coloursNear (textColour (renderRow (*model, 1, true)), Theme::listTextSelected, 8));
        EXPECT_TRUE (ZelvarTest::coloursNear (textColour (renderRow (*model, 1, false)), Theme::listText, 8));

        // Rows past either end draw nothing.
        for (const auto row : { -1, model->getNumRows(), 99 })
            EXPECT_EQ (ZelvarTest::inkPixelCount (renderRow (*model, row, true), { 0, 0, 180, 24 }, juce::Colours::transparentBlack, 0), 0) << row;
    }
}

TEST_F (ScalePopup, ARootRowThenATypeRowAppliesTheScale)
{
    state().setProperty ("scale_global_state", false, nullptr);
    clickRow (window.getRootList(), 7);
    // A root click alone leaves no type row selected.
    EXPECT_EQ (window.getKeyList().getSelectedRow(), -1);
    EXPECT_EQ (rootOf (3), 9) << "a root row alone applies nothing";

    clickRow (window.getKeyList(), 5);
    EXPECT_EQ (rootOf (3), 7);
    EXPECT_EQ (keyOf (3), 5);
    EXPECT_EQ (box.getShownText(), "G Mixolydian");

    // The selected type row clicked again reports no change.
    HostNotificationCounter notifications (processor);
    // The same type row clicked again writes nothing new, so the host hears nothing.
    clickRow (window.getKeyList(), 5);
    EXPECT_EQ (notifications.count, 0);
}
