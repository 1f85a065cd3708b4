#include "editor/main/ZelvarEQEditorComponent.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{
class PopupWindowsTest : public ::testing::Test
{
protected:
    PopupWindowsTest()
    {
        view.setBounds (0, 0, ZelvarEQEditorComponent::layoutWidth, ZelvarEQEditorComponent::layoutHeight);
        host = std::make_unique<ZelvarTest::TestWindow> (view);
    }

    static juce::Point<float> centreOf (juce::Component& component)
    {
        return component.getLocalBounds().toFloat().getCentre();
    }

    /** The middle of the preset bar: between the heart and the arrows, where a click opens the window. */
    void clickPresetDisplay()
    {
        window().click (view.getPresetDisplay(), centreOf (view.getPresetDisplay()));
    }

    ZelvarEQAudioProcessor processor;
    ZelvarEQEditorComponent view { processor };
    std::unique_ptr<ZelvarTest::TestWindow> host;
    ZelvarTest::TestWindow& window() { return *host; }
};
} // namespace

TEST_F (PopupWindowsTest, PresetWindowOpensAndClosesFromItsDisplay)
{
    auto& presets = view.getPresetWindow();
    clickPresetDisplay();
    ASSERT_TRUE (presets.isVisible());

    window().click (presets, { 5.0f, 5.0f });
    EXPECT_TRUE (presets.isVisible()) << "a click inside keeps it open";

    clickPresetDisplay();
    EXPECT_FALSE (presets.isVisible()) << "the display hides it again";

    clickPresetDisplay();
    EXPECT_TRUE (presets.isVisible());
}

TEST_F (PopupWindowsTest, PresetWindowClosesOnAClickElsewhere)
{
    auto& presets = view.getPresetWindow();

    // Places the open window leaves uncovered (it lies over the scale box and most of "Global"):
    // the graph's point lies right of it.
    struct Case { const char* name; juce::Component* target; juce::Point<float> position; };
    const Case cases[] {
        { "graph", &view.getGraph(), { 1000.0f, 400.0f } },
        { "band button", &view.getBandButton (1), centreOf (view.getBandButton (1)) },
        { "scale switcher caption", &view.getScaleSwitcherLabel(), centreOf (view.getScaleSwitcherLabel()) },
        { "stereo width caption", &view.getStereoWidthLabel(), centreOf (view.getStereoWidthLabel()) },
        { "help line", &view.getHelpLine(), centreOf (view.getHelpLine()) },
    };

    for (const auto& testCase : cases)
    {
        clickPresetDisplay();
        ASSERT_TRUE (presets.isVisible()) << testCase.name;
        auto* hit = view.getComponentAt (view.getLocalPoint (testCase.target, testCase.position).toInt());
        ASSERT_TRUE (hit == testCase.target || testCase.target->isParentOf (hit)) << testCase.name << " lies under the click";

        window().click (*testCase.target, testCase.position);
        EXPECT_FALSE (presets.isVisible()) << testCase.name;
    }
}

TEST_F (PopupWindowsTest, PowerHidesEveryPopupUnderTheBypassOverlay)
{
    auto& manager = processor.getParameterManager();
    auto& presets = view.getPresetWindow();
    auto& overlay = view.getBypassOverlay();

    clickPresetDisplay();
    view.getScaleWindow().setVisible (true);
    view.getSettingsButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (presets.isVisible() && view.getScaleWindow().isVisible() && view.getSettingsWindow().isVisible());
    ASSERT_GT (view.getIndexOfChildComponent (&presets), view.getIndexOfChildComponent (&overlay))
        << "the preset window came to the front when it opened";

    // The power switch is automated, so no click on the view closes anything first.
    ZelvarTest::setParameterFromOtherThread (manager, "int_bypass", 1.0f);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return overlay.isVisible(); }, 1000));

    EXPECT_FALSE (presets.isVisible());
    EXPECT_FALSE (view.getScaleWindow().isVisible());
    EXPECT_FALSE (view.getSettingsWindow().isVisible());
    EXPECT_FALSE (view.getSettingsButton().getToggleState());

    for (auto* popup : std::initializer_list<juce::Component*> { &presets, &view.getScaleWindow(), &view.getSettingsWindow() })
        EXPECT_EQ (view.getComponentAt (popup->getBounds().getCentre()), &overlay) << "the overlay takes the click";

    window().click (presets.getBounds().getCentre().toFloat());
    EXPECT_EQ (manager.getParameterValue ("int_bypass"), 0.0f) << "a click where the window was turns the plug-in on";
}
