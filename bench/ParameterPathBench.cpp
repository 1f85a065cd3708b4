#include "bench/MessageLoop.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The audio thread's time in the parameter path while the editor drags a knob and the host
// automates every parameter. An editor is open (not on screen: every widget listens as it does in
// a window), a host listener stands for the host's edit controller, and the message thread drags
// band 1's gain as the knob's attachment does, a step every 5 ms. An audio thread runs 64-sample
// blocks at the real-time pace of 48 kHz; at the start of each block it changes every parameter
// but the bypass through setValueNotifyingHost, as JUCE's VST3 and VST 2.4 wrappers apply a
// host's automation, and runs the block's parameter hand-off. The figures are that part's
// wall-clock time per block (JUCE's locks included): its worst, its 99.9th and 99th percentiles
// and its median over the blocks of three drags of 2 s each (about 4500 blocks). On a busy
// machine the worst is mostly the audio thread losing its core; a wait for a lock is told apart by
// the thread's voluntary context switches inside the path (a contended lock puts the thread to
// sleep, a preemption is involuntary): blocked_blocks counts the blocks whose path slept, and
// worst_blocked_path_us is the longest of those.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 64;
constexpr int dragMilliseconds = 2000;

/** The host's side of the parameters: it hears every change, as an edit controller does. */
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> edits { 0 };
};

long voluntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto position = static_cast<std::size_t> (fraction * static_cast<double> (values.size() - 1));
    return values[position];
}
} // namespace

static void ParameterPath_EditorDragWhileHostAutomatesEverything (benchmark::State& state)
{
    std::vector<double> pathMicroseconds, blockedPathMicroseconds;
    pathMicroseconds.reserve (8192);
    blockedPathMicroseconds.reserve (8192);

    for (auto _ : state)
    {
        ZelvarEQAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (benchRate, benchBlock);
        processor.prepareToPlay (benchRate, benchBlock);
        HostListener host;
        processor.addListener (&host);

        auto& manager = processor.getParameterManager();
        std::vector<juce::AudioProcessorParameter*> automated;

        for (const auto& id : manager.getParameterIds())
            if (auto* parameter = manager.getParameter (id); parameter != processor.getBypassParameter())
                automated.push_back (parameter);

        auto editor = std::make_unique<ZelvarEQPluginEditor> (processor);
        ZelvarBench::runMessageLoopAsleepBetweenEvents (200);

        std::atomic<bool> running { true };

        std::thread audio ([&]
        {
            using clock = std::chrono::steady_clock;
            const auto blockPeriod = std::chrono::nanoseconds (static_cast<std::int64_t> (1.0e9 * benchBlock / benchRate));
            juce::AudioBuffer<float> buffer (2, benchBlock);
            juce::MidiBuffer midi;
            juce::Random random (9);
            auto next = clock::now();

            while (running.load())
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int sample = 0; sample < benchBlock; ++sample)
                        buffer.setSample (channel, sample, 0.1f * (random.nextFloat() - 0.5f));

                const auto switchesBefore = voluntarySwitches();
                const auto start = clock::now();

                for (auto* parameter : automated)
                    parameter->setValueNotifyingHost (random.nextFloat());

                manager.processPendingChanges();
                const auto spent = std::chrono::duration<double, std::micro> (clock::now() - start).count();
                pathMicroseconds.push_back (spent);

                if (voluntarySwitches() != switchesBefore)
                    blockedPathMicroseconds.push_back (spent);
                processor.processBlock (buffer, midi);

                next += blockPeriod;
                std::this_thread::sleep_until (next);
            }
        });

        const auto draggedId = processor.bandParameters[1]->gain.id;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (dragMilliseconds);
        manager.beginChangeGesture (draggedId);

        for (int step = 0; std::chrono::steady_clock::now() < end; ++step)
        {
            manager.setParameterValue (draggedId, -12.0f + static_cast<float> (step % 240) * 0.1f, true);
            ZelvarBench::runMessageLoopAsleepBetweenEvents (5);
        }

        manager.endChangeGesture (draggedId);
        running = false;
        audio.join();
        editor.reset();
        processor.removeListener (&host);
    }

    state.counters["blocks"] = static_cast<double> (pathMicroseconds.size());
    state.counters["worst_path_us"] = percentile (pathMicroseconds, 1.0);
    state.counters["p999_path_us"] = percentile (pathMicroseconds, 0.999);
    state.counters["p99_path_us"] = percentile (pathMicroseconds, 0.99);
    state.counters["median_path_us"] = percentile (pathMicroseconds, 0.5);
    state.counters["blocked_blocks"] = static_cast<double> (blockedPathMicroseconds.size());
    state.counters["worst_blocked_path_us"] = percentile (blockedPathMicroseconds, 1.0);
}

BENCHMARK (ParameterPath_EditorDragWhileHostAutomatesEverything)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
