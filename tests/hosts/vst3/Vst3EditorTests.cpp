#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int editorOpenings = 50;
constexpr int warmUpOpenings = 5;
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr int firstBandParameter = 8;
constexpr int parametersPerBand = 30;

/** Host parameter indices the automation moves: the plug-in's power, solo and scale-slot switches,
    and band 3's power, Q, gain, frequency, filter mode, order and its first note toggle. Every one
    of them is shown somewhere in the editor.
*/
std::vector<int> automatedParameters()
{
    const auto band = firstBandParameter + 3 * parametersPerBand;
    return { 0, 188, 191, band, band + 1, band + 2, band + 4, band + 16, band + 17, band + 18 };
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void pumpMessages (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < deadline)
        messageManager->runDispatchLoopUntil (5);
}

/** Processes blocks on a thread of its own, as a host's audio thread does, moving parameters
    before each block, and records the most allocations any one block made.
*/
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRun)
        : instance (instanceToRun),
          parameters (automatedParameters())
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

    /** Starts a new measurement; returns the largest per-block count since the last one. */
    std::size_t takeLargestBlockAllocations() { return largest.exchange (0); }
    int getBlocksProcessed() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int step = 0;

        while (running)
        {
            auto* parameter = instance.getParameters()[parameters[static_cast<size_t> (step++) % parameters.size()]];
            parameter->setValueNotifyingHost (random.nextFloat());

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.25f * std::sin (static_cast<float> (i) * 0.05f));

            std::size_t count = 0;
            {
                ZelvarTest::AllocationScope scope;
                instance.processBlock (buffer, midi);
                count = scope.getAllocationCount();
            }

            auto current = largest.load();
            while (count > current && ! largest.compare_exchange_weak (current, count)) {}

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& instance;
    std::vector<int> parameters;
    std::atomic<bool> running { true };
    std::atomic<std::size_t> largest { 0 };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (Vst3EditorTest, OpensAndClosesItsEditorWhileAudioRunsWithoutLeakingOrAllocatingInProcessing)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through the host tests' xvfb wrapper";

    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    juce::AudioPluginFormatManager formatManager;
    formatManager.addFormat (new juce::VST3PluginFormat());
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (ZELVAR_VST3_BUNDLE).getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    AudioThread audio (*instance);
    pumpMessages (300);

    // JUCE's own VST3 wrapper copies a vector on every block; whatever it allocates with the
    // editor closed is the baseline, and an open editor must not add to it.
    audio.takeLargestBlockAllocations();
    pumpMessages (300);
    const auto closedEditorAllocations = audio.takeLargestBlockAllocations();

    std::size_t openEditorAllocations = 0;
    std::size_t heapAfterWarmUp = 0;
    std::size_t editorFootprint = 0;

    for (int opening = 0; opening < editorOpenings; ++opening)
    {
        const auto heapClosed = heapInUse();
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
            ASSERT_NE (editor, nullptr);
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            pumpMessages (120);
            editorFootprint = juce::jmax (editorFootprint, heapInUse() - juce::jmin (heapInUse(), heapClosed));
            openEditorAllocations = juce::jmax (openEditorAllocations, audio.takeLargestBlockAllocations());
        }
        pumpMessages (30);

        if (opening + 1 == warmUpOpenings)
            heapAfterWarmUp = heapInUse();
    }

    pumpMessages (200);
    const auto heapAtEnd = heapInUse();

    EXPECT_GT (audio.getBlocksProcessed(), editorOpenings * 20) << "audio kept running";
    EXPECT_LE (openEditorAllocations, closedEditorAllocations)
        << "an open editor made the plug-in allocate while processing";

    ASSERT_GT (editorFootprint, 0u);
    const auto growth = heapAtEnd > heapAfterWarmUp ? heapAtEnd - heapAfterWarmUp : 0;
    EXPECT_LT (growth, editorFootprint / 2)
        << "the heap grew by " << growth << " bytes over " << (editorOpenings - warmUpOpenings)
        << " openings; one open editor takes " << editorFootprint;
}

namespace
{
/** The names of this process's threads now. */
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;

    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.push_back (entry.getChildFile ("comm").loadFileAsString().trim().toStdString());

    return names;
}

int countNamed (const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<int> (std::count (names.begin(), names.end(), name));
}

/** The VST3 bundle loaded through JUCE's own VST3 host. */
class Vst3EditorHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' xvfb wrapper";

        formatManager.addFormat (new juce::VST3PluginFormat());
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (ZELVAR_VST3_BUNDLE).getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());

        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        }

        return editor;
    }

    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (Vst3EditorHost, TwentyOpeningsAndClosingsLeaveNoThreadBehind)
{
    AudioThread audio (*instance);
    pumpMessages (300);

    // One opening first: whatever JUCE starts once per process (its X event thread, timers) stays.
    openEditor().reset();
    pumpMessages (300);
    const auto before = threadNames();
    ASSERT_EQ (countNamed (before, "FFT Thread"), 0);

    for (int opening = 0; opening < 20; ++opening)
    {
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        pumpMessages (100);
        EXPECT_EQ (countNamed (threadNames(), "FFT Thread"), 2) << "opening " << opening;
    }

    // A closed editor's threads have been joined by then; the kernel may take a moment to reap them.
    auto after = threadNames();
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (after.size() > before.size() && juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessages (20);
        after = threadNames();
    }

    EXPECT_EQ (countNamed (after, "FFT Thread"), 0);
    EXPECT_LE (after.size(), before.size()) << "threads before: " << before.size() << ", after twenty openings: " << after.size();
}

TEST_F (Vst3EditorHost, TheHostAsksForSizesAndGetsOnlyThoseOfTheEditorsAspectAndScales)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    pumpMessages (200);

    // JUCE's host window asks the view (checkSizeConstraint) for every size it is given.
    struct Case { int width, height, expectedWidth, expectedHeight; };

    for (const auto& [width, height, expectedWidth, expectedHeight] : { Case { 1439, 1022, 1439, 1022 },
                                                                        Case { 1000, 1000, 1000, 710 },
                                                                        Case { 1600, 800, 1126, 800 },
                                                                        Case { 300, 200, 719, 511 },
                                                                        Case { 3000, 2000, 1798, 1277 } })
    {
        editor->setSize (width, height);
        pumpMessages (50);
        EXPECT_NEAR (editor->getWidth(), expectedWidth, 1) << "asked for " << width << " x " << height;
        EXPECT_NEAR (editor->getHeight(), expectedHeight, 1) << "asked for " << width << " x " << height;
    }
}
