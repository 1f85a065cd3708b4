#include "bench/ThreadCpuTime.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

// What an open, visible editor costs the message thread while the analyser runs: the editor at the
// size it opens at for a new user on this display (80 % of the display's height over the layout's),
// in a real window (it needs a display: xvfb-run with openbox), with white noise or silence played
// in real time. It reports the message thread's share of one core over six seconds, then the gaps
// between the calls of a 10 ms timer on the same thread over six more, whose 99th percentile shows
// how late a frame can come.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpMs = 2000;
constexpr int measureMs = 6000;
constexpr int probeIntervalMs = 10;
constexpr float noiseLevel = 0.25f;
constexpr float openingShareOfDisplay = 0.8f;

juce::ScopedJuceInitialiser_GUI& juceInitialiser()
{
    // Made once and kept to the end of the process, as JUCE's shutdown needs (see GraphBench).
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    return *initialiser;
}

/** Records the gaps between its own calls. */
class GapProbe : public juce::Timer
{
public:
    void timerCallback() override
    {
        const auto now = std::chrono::steady_clock::now();

        if (started)
            gapsMs.push_back (std::chrono::duration<double, std::milli> (now - last).count());

        last = now;
        started = true;
    }

    double percentile (double fraction)
    {
        if (gapsMs.empty())
            return 0.0;

        auto sorted = gapsMs;
        std::sort (sorted.begin(), sorted.end());
        const auto index = std::min (sorted.size() - 1, (size_t) (fraction * (double) (sorted.size() - 1) + 0.5));
        return sorted[index];
    }

    std::vector<double> gapsMs;

private:
    std::chrono::steady_clock::time_point last;
    bool started = false;
};

void visibleFrameCost (benchmark::State& state, bool noise)
{
    juceInitialiser();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    auto processor = std::make_unique<ZelvarEQAudioProcessor>();
    const auto openingScale = openingShareOfDisplay * (float) display->totalArea.getHeight() / (float) ZelvarEQPluginEditor::layoutHeight;
    processor->getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, (double) openingScale, nullptr);
    processor->setRateAndBufferSizeDetails (benchRate, blockSize);
    processor->prepareToPlay (benchRate, blockSize);

    auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    const std::string audioName = "bench audio";
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        pthread_setname_np (pthread_self(), audioName.c_str());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const auto blockTime = std::chrono::duration<double> (blockSize / benchRate);
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, noise ? (random.nextFloat() * 2.0f - 1.0f) * noiseLevel : 0.0f);

            processor->processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    });

    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->runDispatchLoopUntil (warmUpMs);

    GapProbe probe;

    for (auto _ : state)
    {
        // The share first, with nothing else running, then the gaps of a probe timer on top.
        using ZelvarBench::threadCpuSeconds;
        const auto messageBefore = threadCpuSeconds (audioName, "zelvar_bench");
        const auto wallBefore = std::chrono::steady_clock::now();
        messageManager->runDispatchLoopUntil (measureMs);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        const auto messageSeconds = threadCpuSeconds (audioName, "zelvar_bench") - messageBefore;
        state.counters["message_thread_percent"] = messageSeconds / wall * 100.0;
        state.SetIterationTime (wall);

        probe.startTimer (probeIntervalMs);
        messageManager->runDispatchLoopUntil (measureMs);
        probe.stopTimer();
    }

    state.counters["timer_gap_p99_ms"] = probe.percentile (0.99);
    state.counters["timer_gap_max_ms"] = probe.percentile (1.0);
    state.counters["scale"] = editor->getCurrentScale();
    state.counters["opengl"] = editor->isUsingOpenGL() ? 1.0 : 0.0;

    running.store (false);
    audio.join();
    editor.reset();
    messageManager->runDispatchLoopUntil (50);
}
} // namespace

BENCHMARK_CAPTURE (visibleFrameCost, noise, true)->Name ("EditorFrame/VisibleNoise")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (visibleFrameCost, silence, false)->Name ("EditorFrame/VisibleSilence")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
