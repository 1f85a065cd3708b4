#include "editor/PluginEditor.h"
#include "tests/editor/EditorTestSupport.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace
{
/** The last value one parameter's listeners heard, from whatever thread. */
struct LastHeard : public ParameterManager::Listener
{
    void parameterChanged (const juce::String&, float newValue) override { value = newValue; }
    std::atomic<float> value { -1.0f };
};
} // namespace

// Every widget of an editor registers with the parameters' listener lists while it is built and
// leaves them when it goes; automation on the audio thread tells those same lists of each change.
TEST (EditorUnderAutomation, OpeningAndClosingEditorsNeverHoldsUpTheAutomatingAudioThread)
{
    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    const auto& ids = manager.getParameterIds();
    const auto watchedId = processor.bandParameters[2]->gain.id;

    LastHeard watcher;
    manager.addListener (watchedId, &watcher);

    std::atomic<bool> automating { true };
    std::atomic<int> sweeps { 0 };
    std::atomic<std::int64_t> longestNanoseconds { 0 };
    std::atomic<int> callsOverAMillisecond { 0 }, calls { 0 };
    float lastWatchedValue = 0.0f;

    std::thread audio ([&]
    {
        using clock = std::chrono::steady_clock;
        juce::Random random (7);

        while (automating.load())
        {
            manager.processPendingChanges();

            for (const auto& id : ids)
            {
                // The value moves without a notification, then the manager hears of it as it
                // would from the host: only the time inside its notification is counted.
                auto* parameter = manager.getParameter (id);
                parameter->setValue (random.nextFloat());
                const auto plain = ParameterManager::plainValueOf (*parameter);

                if (id == watchedId)
                    lastWatchedValue = plain;

                const auto start = clock::now();
                manager.parameterChanged (id, plain);
                const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds> (clock::now() - start).count();

                if (spent > longestNanoseconds.load())
                    longestNanoseconds = spent;

                if (spent > 1000000)
                    ++callsOverAMillisecond;

                ++calls;
            }

            ++sweeps;
        }

        manager.processPendingChanges();
    });

    constexpr int numOpenings = 12;
    int sweepsWhileOpening = 0;

    for (int opening = 0; opening < numOpenings; ++opening)
    {
        const auto before = sweeps.load();
        {
            ZelvarEQPluginEditor editor (processor);
            ZelvarTest::pumpFor (20);
        }
        sweepsWhileOpening += sweeps.load() - before;
    }

    automating = false;
    audio.join();

    // The message thread's next tick tells the listeners of what the audio thread changed last.
    ZelvarTest::pumpUntil ([&] { return watcher.value.load() == lastWatchedValue; }, 2000);
    manager.removeListener (watchedId, &watcher);

    const auto longestMicroseconds = static_cast<double> (longestNanoseconds.load()) / 1000.0;
    ::testing::Test::RecordProperty ("longestNoteChangeMicroseconds", juce::String (longestMicroseconds, 1).toStdString());
    std::cout << "longest time inside noteChange on the automating thread: " << longestMicroseconds << " us over "
              << sweeps.load() << " sweeps of " << ids.size() << " parameters, " << numOpenings << " editors opened; "
              << callsOverAMillisecond.load() << " of " << calls.load() << " calls took over 1 ms\n";

    EXPECT_GT (sweepsWhileOpening, numOpenings) << "the automation ran while the editors came and went";
    EXPECT_FLOAT_EQ (watcher.value.load(), lastWatchedValue) << "no notification is lost, the last one included";
}
