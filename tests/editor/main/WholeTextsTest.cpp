#include "editor/PluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/ui/support/DrawnTexts.h"

#include <functional>

namespace
{
/** The two ends of the editor's scale range. */
constexpr float scales[] { 0.5f, 1.25f };

class WholeTexts : public ::testing::Test
{
protected:
    WholeTexts()
    {
        host = std::make_unique<ZelvarTest::TestWindow> (editor);
    }

    /** Every text the window draws in this state is whole: no ellipsis, no glyph cut by a clip. */
    void expectWholeTexts (const juce::String& scene)
    {
        ZelvarTest::finishAnimations();
        view.getGraph().runFullUpdate();

        for (const auto scale : scales)
        {
            int texts = 0;

            for (const auto& run : ZelvarTest::DrawnTexts::of (view, scale))
            {
                ++texts;
                EXPECT_FALSE (run.endsInEllipsis()) << scene << " at " << scale << ": \"" << run.text << "\" is cut to an ellipsis";
                EXPECT_FALSE (run.clipped) << scene << " at " << scale << ": \"" << run.text << "\" is clipped at "
                                           << run.bounds.toString();
            }

            EXPECT_GT (texts, 20) << scene << ": the window drew its texts";
        }
    }

    void setShape (int band, int shape)
    {
        ZelvarTest::setBandValue (processor, band, &BandParameterSet::filterMode, static_cast<float> (shape));
        ZelvarTest::pumpFor (30);
    }

    // The editor, so the view draws with the product's look and feel.
    ZelvarEQAudioProcessor processor;
    ZelvarEQPluginEditor editor { processor };
    ZelvarEQEditorComponent& view = editor.getMainView();
    std::unique_ptr<ZelvarTest::TestWindow> host;
    ZelvarTest::TestWindow& window() { return *host; }
};
} // namespace

TEST_F (WholeTexts, EveryShapeOfTheSelectedBand)
{
    const auto band = processor.getSelectedBankIndex();
    const auto numShapes = processor.bandParameters[static_cast<size_t> (band)]->filterMode.choices.size();

    for (int shape = 0; shape < numShapes; ++shape)
    {
        setShape (band, shape);
        expectWholeTexts ("shape " + juce::String (shape));
    }
}

TEST_F (WholeTexts, TheOpenShapeList)
{
    auto& panel = view.getBandPanel (processor.getSelectedBankIndex());
    window().click (panel.getShapeButton(), panel.getShapeButton().getLocalBounds().getCentre().toFloat());
    ZelvarTest::finishAnimations();
    ASSERT_GT (panel.getShapeList().getHeight(), 200);
    expectWholeTexts ("shape list");
}

TEST_F (WholeTexts, ThePopupWindows)
{
    const std::pair<const char*, std::function<void()>> popups[] {
        { "preset window", [this] { view.getPresetWindow().setVisible (true); } },
        { "scale window", [this] { view.getScaleWindow().setVisible (true); } },
        { "settings window", [this] { view.getSettingsButton().setToggleState (true, juce::sendNotificationSync); } },
    };

    for (const auto& [name, open] : popups)
    {
        open();
        expectWholeTexts (name);
        view.getPresetWindow().setVisible (false);
        view.getScaleWindow().setVisible (false);
        view.getSettingsButton().setToggleState (false, juce::sendNotificationSync);
    }
}

TEST_F (WholeTexts, CompactPanels)
{
    auto& panel = view.getBandPanel (processor.getSelectedBankIndex());
    auto& lock = view.getScaleLockPanel (processor.getSelectedBankIndex());
    setShape (processor.getSelectedBankIndex(), 7);
    window().click (panel.getResizeButton(), panel.getResizeButton().getLocalBounds().getCentre().toFloat());
    window().click (lock.getResizeButton(), lock.getResizeButton().getLocalBounds().getCentre().toFloat());
    ZelvarTest::finishAnimations();
    ASSERT_TRUE (panel.isCompact() && lock.isCompact());
    expectWholeTexts ("compact panels");
}
