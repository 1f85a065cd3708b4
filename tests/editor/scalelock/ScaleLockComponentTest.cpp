#include "editor/scalelock/ScaleLockComponent.h"
#include "tests/editor/scale/ScaleTestSupport.h"

using namespace ScaleTest;

namespace
{
constexpr int shownBand = 2;

/** Six panels in a main view of the editor's layout size, the selected band's shown, each
    panel's resize reaching all six as the editor wires them.
*/
struct ScaleLockPanels : public ScaleFixture
{
    ScaleLockPanels()
    {
        view.setSize (1439, 1022);

        for (int band = 0; band < 6; ++band)
        {
            auto* panel = panels.add (std::make_unique<ScaleLockComponent> (processor, band));
            panel->setBounds (ScaleLockComponent::expandedBounds);
            view.addChildComponent (panel);
            panel->setOnResize ([this] (bool compact)
            {
                for (auto* each : panels)
                    each->setCompact (compact);
            });
        }

        show (shownBand);
        host = std::make_unique<ZelvarTest::TestWindow> (view);
    }

    ~ScaleLockPanels() override
    {
        host.reset();
        view.removeAllChildren();
    }

    void show (int band)
    {
        for (int i = 0; i < panels.size(); ++i)
            panels[i]->setVisible (i == band);
    }

    bool animating (int band) { return juce::Desktop::getInstance().getAnimator().isAnimating (panels[band]); }

    void clickResize (int band)
    {
        auto& button = panels[band]->getResizeButton();
        host->click (button, centreOf (button));
    }

    void settle()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! animating (shownBand); }, 3000));
    }

    juce::Component view;
    juce::OwnedArray<ScaleLockComponent> panels;
    std::unique_ptr<ZelvarTest::TestWindow> host;
};
} // namespace

TEST_F (ScaleLockPanels, OneClickSwitchesEveryPanelAndTheShownOneMovesSmoothly)
{
    struct Step { bool compact; juce::Rectangle<int> bounds; };
    const Step steps[] {
        { true, { 194, 359, 289, 53 } },
        { false, { 194, 320, 289, 92 } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.compact ? "compact" : "expand");
        const auto before = panels[shownBand]->getBounds();
        clickResize (shownBand);

        for (int band = 0; band < 6; ++band)
        {
            EXPECT_EQ (panels[band]->isCompact(), step.compact) << band;
            EXPECT_EQ (panels[band]->getResizeButton().getToggleState(), step.compact) << band;

            if (band != shownBand)
            {
                EXPECT_EQ (panels[band]->getBounds(), step.bounds) << band;
                EXPECT_FALSE (animating (band)) << band;
            }
        }

        EXPECT_TRUE (animating (shownBand));
        EXPECT_EQ (panels[shownBand]->getBounds(), before) << "the shown panel jumped";

        settle();
        EXPECT_EQ (panels[shownBand]->getBounds(), step.bounds);
        EXPECT_EQ (panels[shownBand]->getBottom(), 412);
    }
}

TEST_F (ScaleLockPanels, HoverAndPressRepeatTheFormWithoutMovingAnything)
{
    clickResize (shownBand);
    settle();
    const auto settled = panels[shownBand]->getBounds();

    auto& button = panels[shownBand]->getResizeButton();
    host->moveTo (button, centreOf (button));
    host->press (button, centreOf (button));
    EXPECT_FALSE (animating (shownBand));
    EXPECT_EQ (panels[shownBand]->getBounds(), settled);
    host->dragTo (button, { 100.0f, 100.0f }); // dragged away and released there: no click
    host->release (button, { 100.0f, 100.0f });

    EXPECT_FALSE (animating (shownBand));
    EXPECT_TRUE (panels[shownBand]->isCompact());
}

TEST_F (ScaleLockPanels, TheSwitchesStayAboveTheBottomInBothForms)
{
    for (const auto compact : { false, true })
    {
        for (auto* panel : panels)
            panel->setCompact (compact);

        settle();

        for (auto* panel : panels)
        {
            const auto bottom = panel->getHeight();
            EXPECT_EQ (panel->getInScaleButton().getBounds(), juce::Rectangle<int> (43, bottom - 40, 77, 25));
            EXPECT_EQ (panel->getFlipButton().getBounds(), juce::Rectangle<int> (150, bottom - 40, 126, 25));
            EXPECT_EQ (panel->getResizeButton().getBounds(), juce::Rectangle<int> (15, bottom - 35, 17, 17));
        }
    }
}

TEST_F (ScaleLockPanels, OnlyTheExpandedFormShowsTheTitle)
{
    const juce::Colour panelFill { 0xFF2E313B };
    auto& panel = *panels[shownBand];

    auto image = ZelvarTest::render (panel);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 5, 46), panelFill));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 135, 92 - 27), Theme::accent));
    const auto titleInk = ZelvarTest::inkBounds (image, { 20, 0, 249, 50 }, panelFill);
    EXPECT_GT (ZelvarTest::inkPixelCount (image, { 72, 14, 152, 24 }, panelFill), 100);
    EXPECT_TRUE (juce::Rectangle<int> (70, 12, 156, 28).contains (titleInk)) << titleInk.toString();

    panel.setCompact (true);
    settle();
    image = ZelvarTest::render (panel);

    // Above the switches there is only the panel (its rounded corners aside).
    EXPECT_EQ (ZelvarTest::inkPixelCount (image, { 17, 0, 255, 12 }, panelFill), 0);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 135, 53 - 27), Theme::accent));
}

TEST_F (ScaleLockPanels, TheSwitchesWriteTheirOwnBand)
{
    auto& manager = processor.getParameterManager();

    for (const auto band : { 0, 4 })
    {
        show (band);
        const auto& bandParameters = *processor.bandParameters[(size_t) band];

        for (const auto flip : { false, true })
        {
            auto& button = flip ? panels[band]->getFlipButton() : panels[band]->getInScaleButton();
            const auto& id = flip ? bandParameters.autoFlip.id : bandParameters.inOutScale.id;
            ASSERT_TRUE (button.getToggleState()) << id;

            host->click (button, centreOf (button));

            EXPECT_EQ (manager.getParameterValue (id), 0.0f) << id;
            EXPECT_FALSE (button.getToggleState());

            for (int other = 0; other < 6; ++other)
            {
                if (other == band)
                    continue;

                const auto& otherParameters = *processor.bandParameters[(size_t) other];
                EXPECT_EQ (manager.getParameterValue (flip ? otherParameters.autoFlip.id : otherParameters.inOutScale.id), 1.0f) << other;
            }

            host->click (button, centreOf (button));
            EXPECT_EQ (manager.getParameterValue (id), 1.0f) << id;
        }
    }
}

TEST_F (ScaleLockPanels, TheHelpTextsNameTheBand)
{
    EXPECT_TRUE (panels[4]->getInScaleButton().helpText.startsWith ("In Scale - Disable/Enable In Scale mode for EQ band 5 "));
    EXPECT_TRUE (panels[0]->getFlipButton().helpText.startsWith ("Flip Harmonics: Disable/Enable Flip Harmonics for EQ band 1 "));
}
