#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/theme/Theme.h"

#include <thread>

namespace
{
/** Counts the parameter changes the host is told of from the message thread, where the menu
    runs; a host's own automation arrives on another thread and is not counted. */
class HostWriteCounter : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            ++writes;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<int> writes { 0 };
};

class SettingsMenu : public ::testing::Test
{
public:
    juce::ValueTree state() { return processor.getParameterManager().getValueTreeState().state; }
    float smartQ() { return processor.getParameterManager().getParameterValue ("smart_q"); }

protected:
    SettingsMenu()
    {
        processor.addListener (&hostWrites);
        settings = std::make_unique<SettingsWindow> (processor);
        settings->setSize (380, 200);
        window = std::make_unique<ZelvarTest::TestWindow> (*settings);
    }

    ~SettingsMenu() override
    {
        window.reset();
        settings.reset();
        processor.removeListener (&hostWrites);
    }

    void clickRow (juce::ListBox& list, int row)
    {
        window->click (list, list.getRowPosition (row, true).getCentre().toFloat());
    }

    void choose (int mainRow, int subRow)
    {
        clickRow (settings->getMainList(), mainRow);
        ASSERT_TRUE (settings->getSubList (mainRow).isVisible());
        clickRow (settings->getSubList (mainRow), subRow);
    }

    ZelvarEQAudioProcessor processor;
    HostWriteCounter hostWrites;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<ZelvarTest::TestWindow> window;
};

TEST_F (SettingsMenu, OpensOnNoteKeysShowingTheCurrentValuesAndWritesNothing)
{
    EXPECT_EQ (hostWrites.writes.load(), 0);
    EXPECT_TRUE (settings->getMainList().isRowSelected (SettingsWindow::noteKeysRow));
    EXPECT_TRUE (settings->getSubList (SettingsWindow::noteKeysRow).isVisible());

    for (int row = 1; row < SettingsWindow::numSubMenus; ++row)
        EXPECT_FALSE (settings->getSubList (row).isVisible()) << row;

    const auto sharps = static_cast<bool> (state()[StateKeys::useSharpNotes]);
    EXPECT_TRUE (settings->getSubList (SettingsWindow::noteKeysRow).isRowSelected (sharps ? 0 : 1));
    EXPECT_TRUE (settings->getSubList (SettingsWindow::spectrumAnalyserRow).isRowSelected (static_cast<int> (state()[StateKeys::fftPosition])));
    EXPECT_TRUE (settings->getSubList (SettingsWindow::smartModeRow).isRowSelected (smartQ() > 0.5f ? 0 : 1));

    // Values changing elsewhere move the selection and still write nothing.
    state().setProperty (StateKeys::useSharpNotes, ! sharps, nullptr);
    state().setProperty (StateKeys::scaleLockOn, true, nullptr);
    EXPECT_TRUE (settings->getSubList (SettingsWindow::noteKeysRow).isRowSelected (sharps ? 1 : 0));
    EXPECT_TRUE (settings->getSubList (SettingsWindow::keepCurrentScaleRow).isRowSelected (0));
    EXPECT_EQ (static_cast<bool> (state()[StateKeys::useSharpNotes]), ! sharps);
    EXPECT_EQ (hostWrites.writes.load(), 0);
}

TEST_F (SettingsMenu, EveryRowWritesItsSetting)
{
    struct Case
    {
        int mainRow, subRow;
        std::function<bool (SettingsMenu&)> holds;
        const char* what;
    };

    const Case cases[] = {
        { SettingsWindow::noteKeysRow, 1, [] (SettingsMenu& t) { return ! static_cast<bool> (t.state()[StateKeys::useSharpNotes]); }, "flats" },
        { SettingsWindow::noteKeysRow, 0, [] (SettingsMenu& t) { return static_cast<bool> (t.state()[StateKeys::useSharpNotes]); }, "sharps" },
        { SettingsWindow::spectrumAnalyserRow, 3, [] (SettingsMenu& t) { return static_cast<int> (t.state()[StateKeys::fftPosition]) == 3; }, "analyser off" },
        { SettingsWindow::spectrumAnalyserRow, 2, [] (SettingsMenu& t) { return static_cast<int> (t.state()[StateKeys::fftPosition]) == 2; }, "pre/post" },
        { SettingsWindow::smartModeRow, 1, [] (SettingsMenu& t) { return t.smartQ() < 0.5f; }, "smart off" },
        { SettingsWindow::smartModeRow, 0, [] (SettingsMenu& t) { return t.smartQ() > 0.5f; }, "smart on" },
        { SettingsWindow::keepCurrentScaleRow, 0, [] (SettingsMenu& t) { return static_cast<bool> (t.state()[StateKeys::scaleLockOn]); }, "keep scale" },
        { SettingsWindow::keepCurrentScaleRow, 1, [] (SettingsMenu& t) { return ! static_cast<bool> (t.state()[StateKeys::scaleLockOn]); }, "free scale" },
    };

    // A change made inside JUCE's own call reaches the window at the processor's next tick.
    processor.getParameterManager().getParameter ("smart_q")->setValueNotifyingHost (1.0f);
    ZelvarTest::pumpUntil ([this] { return settings->getSubList (SettingsWindow::smartModeRow).isRowSelected (0); }, 2000);
    ASSERT_TRUE (settings->getSubList (SettingsWindow::smartModeRow).isRowSelected (0));
    hostWrites.writes = 0;

    for (const auto& c : cases)
    {
        choose (c.mainRow, c.subRow);
        EXPECT_TRUE (c.holds (*this)) << c.what;
        EXPECT_TRUE (settings->getSubList (c.mainRow).isRowSelected (c.subRow)) << c.what;
    }

    // Only the two Smart Mode choices reach the host, once each.
    EXPECT_EQ (hostWrites.writes.load(), 2);
}

TEST_F (SettingsMenu, LosingASelectionChangesNoSetting)
{
    choose (SettingsWindow::noteKeysRow, 0);
    choose (SettingsWindow::keepCurrentScaleRow, 0);
    choose (SettingsWindow::smartModeRow, 0);
    const auto writes = hostWrites.writes.load();

    for (int row : { SettingsWindow::noteKeysRow, SettingsWindow::keepCurrentScaleRow, SettingsWindow::smartModeRow })
        settings->getSubList (row).deselectAllRows();

    EXPECT_TRUE (static_cast<bool> (state()[StateKeys::useSharpNotes]));
    EXPECT_TRUE (static_cast<bool> (state()[StateKeys::scaleLockOn]));
    EXPECT_GT (smartQ(), 0.5f);
    EXPECT_EQ (hostWrites.writes.load(), writes);
}

TEST_F (SettingsMenu, AutomationFromAnotherThreadMovesTheSelectionWithoutAHostWrite)
{
    auto* parameter = processor.getParameterManager().getParameter ("smart_q");
    auto& smartList = settings->getSubList (SettingsWindow::smartModeRow);

    // As a host automates: the value is set, then the parameter's listeners hear of it.
    for (const auto normalised : { 1.0f, 0.0f, 1.0f })
    {
        std::thread automation ([parameter, normalised]
        {
            parameter->setValue (normalised);
            parameter->sendValueChangedMessageToListeners (normalised);
        });
        automation.join();

        const auto expectedRow = normalised > 0.5f ? 0 : 1;
        EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return smartList.isRowSelected (expectedRow); }, 2000)) << normalised;
        EXPECT_FLOAT_EQ (parameter->getValue(), normalised);
    }

    EXPECT_EQ (hostWrites.writes.load(), 0);
}

TEST_F (SettingsMenu, StateChangesOnOtherThreadsReachTheMenuOnTheMessageThread)
{
    auto& analyser = settings->getSubList (SettingsWindow::spectrumAnalyserRow);
    auto tree = state();

    std::thread restore ([tree]() mutable { tree.setProperty (StateKeys::fftPosition, 1, nullptr); });
    restore.join();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return analyser.isRowSelected (1); }, 2000));

    tree.setProperty (StateKeys::fftPosition, 7, nullptr);
    EXPECT_EQ (analyser.getNumSelectedRows(), 0);
    EXPECT_EQ (static_cast<int> (tree[StateKeys::fftPosition]), 7);
}

TEST_F (SettingsMenu, SetAsDefaultStoresTheEditorScaleAndLetsGo)
{
    settings->setCurrentScaleSource ([] { return 0.9f; });
    choose (SettingsWindow::guiSizeRow, 0);

    EXPECT_FLOAT_EQ (static_cast<float> (processor.getPreferences().getValue ("default_ui_scale", 1.0f)), 0.9f);
    auto& list = settings->getSubList (SettingsWindow::guiSizeRow);
    EXPECT_TRUE (list.isRowSelected (0));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return list.getNumSelectedRows() == 0; }, 2000));

    settings->setCurrentScaleSource ([] { return 1.25f; });
    clickRow (list, 0);
    EXPECT_FLOAT_EQ (static_cast<float> (processor.getPreferences().getValue ("default_ui_scale", 1.0f)), 1.25f);
}

TEST_F (SettingsMenu, AboutRunsOnceAndTheMenuLetsGoOfIt)
{
    int aboutCalls = 0;
    settings->setAboutCallback ([&] { ++aboutCalls; });

    clickRow (settings->getMainList(), SettingsWindow::aboutRow);
    EXPECT_EQ (aboutCalls, 1);

    auto& mainList = settings->getMainList();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return mainList.getNumSelectedRows() == 0; }, 2000));
    EXPECT_EQ (aboutCalls, 1);

    for (int row = 0; row < SettingsWindow::numSubMenus; ++row)
        EXPECT_FALSE (settings->getSubList (row).isVisible()) << row;

    clickRow (mainList, SettingsWindow::aboutRow);
    EXPECT_EQ (aboutCalls, 2);
}

TEST_F (SettingsMenu, LayoutAndColumns)
{
    EXPECT_EQ (settings->getMainList().getBounds(), juce::Rectangle<int> (20, 20, 204, 160));
    EXPECT_EQ (settings->getSubList (2).getBounds(), juce::Rectangle<int> (224, 20, 136, 160));
    EXPECT_EQ (settings->getMainList().getRowHeight(), 22);

    const auto image = ZelvarTest::render (*settings);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 5, 195), juce::Colour (0xFF434551)));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 375, 195), juce::Colour (0xFF393B48)));
}

/** The ink of the first letter in the area: from the text's left edge to the first column with no ink. */
juce::Rectangle<int> firstLetterInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const auto text = ZelvarTest::inkBounds (image, area, background);

    if (text.isEmpty())
        return {};

    auto right = text.getX();

    while (right < text.getRight() && ! ZelvarTest::inkBounds (image, text.withX (right).withWidth (1), background).isEmpty())
        ++right;

    return ZelvarTest::inkBounds (image, text.withRight (right), background);
}

// The main column's captions, long and short, come in one size: the "S" of "Spectrum Analyzer"
// is the "S" of "Smart Mode", and every first capital stands as tall as the others.
TEST_F (SettingsMenu, TheMainCaptionsShareOneSize)
{
    // Nothing selected, so every caption is in the same colour.
    settings->getMainList().deselectAllRows();
    const auto image = ZelvarTest::render (*settings);
    const auto background = juce::Colour (0xFF434551);
    const auto& list = settings->getMainList();

    std::vector<juce::Rectangle<int>> letters;

    for (int row = 0; row < 6; ++row)
    {
        const auto area = list.getRowPosition (row, true).translated (list.getX(), list.getY()).withWidth (list.getWidth());
        letters.push_back (firstLetterInk (image, area, background));
        ASSERT_FALSE (letters.back().isEmpty()) << "row " << row;
        EXPECT_TRUE (area.contains (ZelvarTest::inkBounds (image, area, background))) << "row " << row;
    }

    const auto spectrumS = letters[(size_t) SettingsWindow::spectrumAnalyserRow], smartS = letters[(size_t) SettingsWindow::smartModeRow];
    EXPECT_NEAR (spectrumS.getWidth(), smartS.getWidth(), 1) << spectrumS.toString() << " against " << smartS.toString();
    EXPECT_NEAR (spectrumS.getHeight(), smartS.getHeight(), 1) << spectrumS.toString() << " against " << smartS.toString();

    // An "S" overshoots the flat capitals by about a pixel at either end.
    for (size_t row = 0; row < letters.size(); ++row)
        EXPECT_NEAR (letters[row].getHeight(), smartS.getHeight(), 2) << "row " << row << ": " << letters[row].toString();
}

//==============================================================================
TEST (SettingsGear, BoxAndGearFollowTheToggle)
{
    SettingsButton button (nullptr, nullptr);
    button.setSize (40, 37);

    auto gearInk = [] (const juce::Image& image, juce::Colour colour)
    {
        return 22 * 22 - ZelvarTest::inkPixelCount (image, { 9, 7, 22, 22 }, colour, 40);
    };

    const auto off = ZelvarTest::render (button);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (off, 3, 18), Theme::buttonOff));
    EXPECT_GT (gearInk (off, Theme::buttonContentOff), 20);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = ZelvarTest::render (button);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (on, 3, 18), Theme::buttonOn));
    EXPECT_GT (gearInk (on, Theme::buttonContentOn), 20);

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_GT (gearInk (ZelvarTest::render (button), Theme::buttonContentOff), 20);

    button.setEnabled (false);
    EXPECT_EQ (ZelvarTest::pixelAt (ZelvarTest::render (button), 3, 18).getAlpha(), 128);
}
} // namespace
