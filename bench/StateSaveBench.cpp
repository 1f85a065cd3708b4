#include "bench/MessageLoop.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// How long a host waits for a save made on a thread of its own, with the message thread (this
// one) running its loop beside it: idle, or busy with an editor's frames (a callback of a few
// milliseconds every 16 ms). The save waits for the message thread to come between two callbacks.

namespace
{
struct BusyFrames : juce::Timer
{
    explicit BusyFrames (int workMs)
        : work (std::chrono::milliseconds (workMs))
    {}

    void timerCallback() override
    {
        const auto end = std::chrono::steady_clock::now() + work;
        while (std::chrono::steady_clock::now() < end)
        {}
    }

    std::chrono::steady_clock::duration work;
};

void saveOnAHostThread (benchmark::State& state)
{
    ZelvarEQAudioProcessor processor;
    const auto frameWorkMs = (int) state.range (0);
    BusyFrames frames (frameWorkMs);

    if (frameWorkMs > 0)
        frames.startTimer (16);

    // The loop below sees the end of each save by the next event at the latest.
    struct Tick : juce::Timer
    {
        void timerCallback() override {}
    } tick;
    tick.startTimer (5);

    double longest = 0.0;

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        double seconds = 0.0;

        std::thread host ([&] {
            juce::MemoryBlock saved;
            const auto start = std::chrono::steady_clock::now();
            processor.getStateInformation (saved);
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            done = true;
        });

        // Asleep between events as a host's loop is (JUCE's runDispatchLoopUntil would add its own
        // 1 ms naps to the wait); the save's request for the hold is an event that wakes it.
        while (! done)
            juce::dispatchNextMessageOnSystemQueue (false);

        host.join();
        longest = std::max (longest, seconds);
        state.SetIterationTime (seconds);
    }

    frames.stopTimer();
    state.counters["longest_ms"] = longest * 1000.0;
}
} // namespace

BENCHMARK (saveOnAHostThread)->Name ("StateSave/HostThread/MessageThreadFrameWorkMs")->Arg (0)->Arg (4)->UseManualTime()->Iterations (200)->Unit (benchmark::kMicrosecond);
