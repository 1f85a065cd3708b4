#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

/*  The plug-in loaded again and again in one process, as a host does when a user removes it with
    its window open and inserts it anew: JUCE's VST3 host keeps the module in memory, while the
    plug-in's own JUCE shuts down with its last instance and starts again with the next. A hidden
    editor of a later load must still run the processor's message-thread work: a slot switch the
    host's automation asks for, and the host's parameter changes, reach the processor's state.
*/

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr int loads = 3;
constexpr int deliveryLimitMs = 500;
constexpr int firstBandParameter = 8;
constexpr int parametersPerBand = 30;

using NotePattern = std::array<bool, 12>;

// Two scales with no note in common: C major's triad and D minor's.
constexpr NotePattern slotZeroNotes { true, false, false, false, true, false, false, true, false, false, false, false };
constexpr NotePattern slotOneNotes { false, false, true, false, false, true, false, false, false, true, false, false };

void pumpMessages (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < deadline)
        messageManager->runDispatchLoopUntil (5);
}

/** Pumps until the condition holds or the time is up; returns how long it took, or -1. */
template <typename Condition>
int pumpUntil (Condition condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > timeoutMs)
            return -1;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return static_cast<int> (juce::Time::getMillisecondCounterHiRes() - start);
}

/** Silent blocks on a thread of the host's own: the host's parameter changes reach the plug-in
    with them, as they do while a host plays. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRun)
        : instance (instanceToRun)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        instance.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Where another library of the host's puts an X error handler of its own, which passes every
    error on to the handler it replaced. */
enum class LayeredHandler
{
    none,
    beforeTheFirstEditor, // installed before the plug-in opens its first editor
    overTheFirstEditor // installed while the first editor is open, over the plug-in's handler
};

/** A handler of its own for each place, so that two of them never pass errors to each other. */
template <int place>
struct PassingHandler
{
    static inline XErrorHandler below = nullptr;

    static int pass (Display* display, XErrorEvent* event) { return below != nullptr ? below (display, event) : 0; }

    static void install()
    {
        if (const auto previous = XSetErrorHandler (pass); previous != pass)
            below = previous;
    }
};

void layerAHandler (LayeredHandler place)
{
    if (place == LayeredHandler::beforeTheFirstEditor)
        PassingHandler<1>::install();
    else if (place == LayeredHandler::overTheFirstEditor)
        PassingHandler<2>::install();
}

struct ReloadCase
{
    const char* name;
    LayeredHandler handler;
};

class Vst3EditorReload : public ::testing::TestWithParam<ReloadCase>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' xvfb wrapper";

        formatManager.addFormat (new juce::VST3PluginFormat());
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, juce::File (ZELVAR_VST3_BUNDLE).getFullPathName());
        ASSERT_EQ (types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());

        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        }

        return editor;
    }

    static juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& instance, int from, int to, const juce::String& name)
    {
        const auto& parameters = instance.getParameters();

        for (int i = from; i < juce::jmin (to, parameters.size()); ++i)
            if (parameters[i]->getName (64) == name)
                return *parameters[i];

        ADD_FAILURE() << "no parameter named " << name;
        return *parameters[0];
    }

    /** Band 0's twelve note toggles, in order from C. */
    static std::array<juce::AudioProcessorParameter*, 12> noteToggles (juce::AudioPluginInstance& instance)
    {
        static constexpr const char* names[] { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
        std::array<juce::AudioProcessorParameter*, 12> toggles {};

        for (std::size_t n = 0; n < toggles.size(); ++n)
            toggles[n] = &parameterNamed (instance, firstBandParameter, firstBandParameter + parametersPerBand, names[n]);

        return toggles;
    }

    juce::AudioPluginFormatManager formatManager;
    juce::OwnedArray<juce::PluginDescription> types;
};

/** Band 0's note toggles as the processor's state holds them (IComponent::getState): the
    processor changes them itself in a slot switch, without telling the host. */
NotePattern processorNotes (juce::AudioPluginInstance& instance)
{
    static constexpr const char* names[] { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    NotePattern notes {};
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock componentState;
            componentState.fromBase64Encoding (component->getAllSubText());
            const auto tree = juce::ValueTree::readFromData (componentState.getData(), componentState.getSize());

            for (std::size_t n = 0; n < notes.size(); ++n)
                notes[n] = (float) tree.getChildWithProperty ("id", juce::String (names[n]) + "_id_0").getProperty ("value", 0.0f) > 0.5f;
        }
    }

    return notes;
}

std::string describe (const NotePattern& notes)
{
    std::string text;

    for (const auto on : notes)
        text += on ? '1' : '0';

    return text;
}

void set (const std::array<juce::AudioProcessorParameter*, 12>& toggles, const NotePattern& pattern)
{
    for (std::size_t n = 0; n < toggles.size(); ++n)
        toggles[n]->setValueNotifyingHost (pattern[n] ? 1.0f : 0.0f);
}
} // namespace

TEST_P (Vst3EditorReload, AHiddenEditorOfALaterLoadStillRunsTheSlotSwitchesAndParameterChangesOfTheHost)
{
    const auto handler = GetParam().handler;

    if (handler == LayeredHandler::beforeTheFirstEditor)
        layerAHandler (handler);

    // The first load: its editor closed while its frames tick, the instance released at once.
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        AudioThread audio (*instance);
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        pumpMessages (400);

        if (handler == LayeredHandler::overTheFirstEditor)
            layerAHandler (handler);

        // JUCE's host runs what its embedding component posted about the editor's window before
        // the component goes (it posts with a bare pointer to itself).
        pumpMessages (80);
        editor.reset();
    }

    for (int loadNumber = 2; loadNumber <= loads; ++loadNumber)
    {
        SCOPED_TRACE ("load " + std::to_string (loadNumber));
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        AudioThread audio (*instance);
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        pumpMessages (400);

        // Two slots with different scales, set up while the window is seen.
        auto& scaleSwitch = parameterNamed (*instance, 0, instance->getParameters().size(), "Scale Switch");
        const auto toggles = noteToggles (*instance);
        const auto slot = [&] (int index) { scaleSwitch.setValueNotifyingHost (static_cast<float> (index) / 2.0f); };

        // The processor keeps a slot's scale once it has been entered: slot 0 entered first.
        slot (1);
        pumpMessages (300);
        slot (0);
        pumpMessages (300);
        set (toggles, slotZeroNotes);
        pumpMessages (100);
        slot (1);
        pumpMessages (300);
        set (toggles, slotOneNotes);
        pumpMessages (100);
        slot (0);
        ASSERT_GE (pumpUntil ([&] { return processorNotes (*instance) == slotZeroNotes; }, 3000), 0)
            << "with the window seen, the switch to slot 0 never arrived: " << describe (processorNotes (*instance));

        // The host hides its window around the editor.
        editor->setVisible (false);
        pumpMessages (600);

        slot (1);
        const auto switchMs = pumpUntil ([&] { return processorNotes (*instance) == slotOneNotes; }, deliveryLimitMs);
        EXPECT_GE (switchMs, 0) << "the hidden editor's processor did not switch to slot 1 within " << deliveryLimitMs
                                << " ms: " << describe (processorNotes (*instance));

        // A toggle the host changes meanwhile is what the processor keeps in slot 1 when it leaves it.
        auto changed = slotOneNotes;
        changed[11] = true;
        toggles[11]->setValueNotifyingHost (1.0f);
        pumpMessages (50);
        slot (0);
        EXPECT_GE (pumpUntil ([&] { return processorNotes (*instance) == slotZeroNotes; }, deliveryLimitMs), 0)
            << "the hidden editor's processor did not switch back to slot 0: " << describe (processorNotes (*instance));
        slot (1);
        EXPECT_GE (pumpUntil ([&] { return processorNotes (*instance) == changed; }, deliveryLimitMs), 0)
            << "the host's change of a toggle did not reach the processor's slot 1: " << describe (processorNotes (*instance));

        editor->setVisible (true);
        pumpMessages (400);
        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (Handlers, Vst3EditorReload,
                          ::testing::Values (ReloadCase { "no_handler_over_ours", LayeredHandler::none },
                                             ReloadCase { "a_handler_installed_before_the_first_editor", LayeredHandler::beforeTheFirstEditor },
                                             ReloadCase { "a_handler_installed_over_the_first_editors", LayeredHandler::overTheFirstEditor }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
