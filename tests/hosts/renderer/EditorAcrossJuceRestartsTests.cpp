#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/hosts/renderer/DisplayConnection.h"
#include "tests/hosts/renderer/RealTimePlayer.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

/*  The plug-in's JUCE shut down and started again in one process, the code staying loaded: what
    a host does to a plug-in module it keeps in memory when the user removes the plug-in with its
    window open and inserts it again. The editor of a later start, in a window its host hides,
    must still hand the host's changes to its widgets and run the processor's message-thread work.
    Run through tests/hosts/support/run_on_display.sh.
*/

using ZelvarTest::DisplayConnection;

namespace
{
constexpr int settleTimeoutMs = 5000;
constexpr int deliveryLimitMs = 500;
constexpr int starts = 3;

using NotePattern = std::array<bool, 12>;

// Two scales with no note in common: C major's triad and D minor's.
constexpr NotePattern slotZeroNotes { true, false, false, false, true, false, false, true, false, false, false, false };
constexpr NotePattern slotOneNotes { false, false, true, false, false, true, false, false, false, true, false, false };

/** The editor in a host window of the test's own, which the host maps and unmaps. */
struct EditorInHostWindow
{
    EditorInHostWindow (const DisplayConnection& displayToUse, ZelvarEQAudioProcessor& processor)
        : display (displayToUse),
          editor (std::make_unique<ZelvarEQPluginEditor> (processor)),
          hostWindow (display.createHostWindow (1700, 1050))
    {
        editor->setVisible (true);
        editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow)));
    }

    ~EditorInHostWindow()
    {
        editor.reset();
        display.destroy (hostWindow);
    }

    const DisplayConnection& display;
    std::unique_ptr<ZelvarEQPluginEditor> editor;
    ::Window hostWindow;
};

/** As a host's automation sets a parameter: from a thread of its own. */
void setFromHost (ZelvarEQAudioProcessor& processor, const juce::String& parameterId, float normalised)
{
    std::thread host ([&] { processor.getParameterManager().getParameter (parameterId)->setValueNotifyingHost (normalised); });
    host.join();
}

juce::String noteId (int pitchClass)
{
    static constexpr const char* names[] { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    return juce::String (names[pitchClass]) + "_id_0";
}

bool processorHas (ZelvarEQAudioProcessor& processor, const NotePattern& pattern)
{
    for (int n = 0; n < 12; ++n)
        if ((processor.getParameterManager().getParameterValue (noteId (n)) > 0.5f) != pattern[(size_t) n])
            return false;

    return true;
}

bool widgetsShow (ZelvarEQPluginEditor& editor, const NotePattern& pattern)
{
    // Button 0 is the transpose-down button; the notes C to B follow.
    auto& notes = editor.getMainView().getNotesPanel (0);

    for (int n = 0; n < 12; ++n)
        if (notes.getButton (n + 1).getToggleState() != pattern[(size_t) n])
            return false;

    return true;
}

bool slotSwitchShows (ZelvarEQPluginEditor& editor, int slot)
{
    return editor.getMainView().getScaleSlotSwitch().getButtons()[slot]->getToggleState();
}

/** Restarts JUCE as a host does that releases the plug-in's last instance and loads it again. */
void restartJuce()
{
    juce::shutdownJuce_GUI();
    juce::initialiseJuce_GUI();
}

class EditorAcrossJuceRestarts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' display wrapper";

        ASSERT_TRUE (display.isOpen()) << "cannot open the display " << std::getenv ("DISPLAY");
    }

    DisplayConnection display;
};
} // namespace

TEST_F (EditorAcrossJuceRestarts, AHiddenEditorStillHandsTheHostsChangesToItsWidgetsAndItsProcessor)
{
    // The first start: the editor closed while its window's frames pace it, JUCE shut down at once.
    {
        ZelvarEQAudioProcessor processor;
        EditorInHostWindow window (display, processor);
        ASSERT_TRUE (ZelvarTest::pumpUntil ([] { return FramePacedTimer::arePacedByFrames(); }, settleTimeoutMs))
            << "the window's frames never paced the editor";
        ZelvarTest::pumpFor (30);
    }
    restartJuce();

    for (int start = 2; start <= starts; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        {
            ZelvarEQAudioProcessor processor;
            ZelvarTest::RealTimePlayer music (processor, ZelvarTest::RealTimePlayer::Signal::silence);
            EditorInHostWindow window (display, processor);
            auto& editor = *window.editor;
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return editor.isShownOnScreen(); }, settleTimeoutMs));

            // Two slots with different scales, set up while the window is seen.
            const auto setNotes = [&] (const NotePattern& pattern) {
                for (int n = 0; n < 12; ++n)
                    setFromHost (processor, noteId (n), pattern[(size_t) n] ? 1.0f : 0.0f);
            };
            const auto slot = [&] (int index) { setFromHost (processor, "scale_switch", static_cast<float> (index) / 2.0f); };

            // The processor keeps a slot's scale once it has been entered: slot 0 entered first.
            slot (1);
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slotSwitchShows (editor, 1); }, settleTimeoutMs));
            slot (0);
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slotSwitchShows (editor, 0); }, settleTimeoutMs));
            ZelvarTest::pumpFor (100);
            setNotes (slotZeroNotes);
            ZelvarTest::pumpFor (100);
            slot (1);
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slotSwitchShows (editor, 1); }, settleTimeoutMs));
            ZelvarTest::pumpFor (100);
            setNotes (slotOneNotes);
            ZelvarTest::pumpFor (100);
            slot (0);
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return processorHas (processor, slotZeroNotes) && widgetsShow (editor, slotZeroNotes); },
                                                settleTimeoutMs))
                << "with the window seen, the switch to slot 0 never arrived";

            // The host hides its window around the editor.
            display.unmap (window.hostWindow);
            ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! editor.isShownOnScreen(); }, settleTimeoutMs))
                << "the editor did not notice that nobody sees it";
            ZelvarTest::pumpFor (300);

            slot (1);
            EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return processorHas (processor, slotOneNotes); }, deliveryLimitMs))
                << "the slot switch did not reach the processor's state";
            EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return widgetsShow (editor, slotOneNotes) && slotSwitchShows (editor, 1); },
                                                deliveryLimitMs))
                << "the slot switch did not reach the hidden editor's widgets";

            // A toggle the host changes reaches the widget, and the slot the processor keeps.
            setFromHost (processor, noteId (11), 1.0f);
            auto changed = slotOneNotes;
            changed[11] = true;
            EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return widgetsShow (editor, changed); }, deliveryLimitMs))
                << "the host's change of a toggle did not reach the hidden editor's widget";
            slot (0);
            EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return processorHas (processor, slotZeroNotes) && widgetsShow (editor, slotZeroNotes); },
                                                deliveryLimitMs));
            slot (1);
            EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return processorHas (processor, changed); }, deliveryLimitMs))
                << "the host's change of a toggle did not reach the processor's slot";

            display.map (window.hostWindow);
            ZelvarTest::pumpFor (100);
        }

        restartJuce();
    }
}
