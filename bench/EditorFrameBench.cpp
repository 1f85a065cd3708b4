#include "bench/EditorBenchSupport.h"
#include "bench/MessageLoop.h"
#include "bench/ThreadCpuTime.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// What an open, visible editor costs the message thread while the analyser runs: the editor at the
// size it opens at for a new user on this display (80 % of the display's height over the layout's),
// in a real window (it needs a display: xvfb-run with openbox), with white noise or silence played
// in real time. It reports the message thread's share of one core over six seconds and how often
// it woke in them, with the message loop asleep between events as a host's is, then the gaps
// between the calls of a 10 ms timer on the same thread over six more, whose 99th percentile shows
// how late a frame can come.

namespace
{
constexpr int warmUpMs = 2000;
constexpr int measureMs = 6000;
constexpr int probeIntervalMs = 10;
constexpr float noiseLevel = 0.25f;
constexpr float openingShareOfDisplay = 0.8f;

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
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    const auto openingScale = openingShareOfDisplay * (float) display->totalArea.getHeight() / (float) ZelvarEQPluginEditor::layoutHeight;
    auto processor = ZelvarBench::makeEditorBenchProcessor (openingScale);

    auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    using ZelvarBench::RealTimePlayer;
    const auto& audioName = RealTimePlayer::threadName;
    RealTimePlayer player (*processor, noise ? RealTimePlayer::noise (noiseLevel, 1) : RealTimePlayer::silence());

    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->runDispatchLoopUntil (warmUpMs);

    GapProbe probe;

    for (auto _ : state)
    {
        // The share first, with nothing else running, then the gaps of a probe timer on top.
        using ZelvarBench::threadCpuSeconds;
        const auto messageBefore = threadCpuSeconds (audioName, "zelvar_bench");
        const auto wakeUpsBefore = ZelvarBench::threadWakeUps ("zelvar_bench");
        const auto wallBefore = std::chrono::steady_clock::now();
        ZelvarBench::runMessageLoopAsleepBetweenEvents (measureMs);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        const auto messageSeconds = threadCpuSeconds (audioName, "zelvar_bench") - messageBefore;
        state.counters["message_thread_percent"] = messageSeconds / wall * 100.0;
        state.counters["message_thread_wakeups_per_s"] = (double) (ZelvarBench::threadWakeUps ("zelvar_bench") - wakeUpsBefore) / wall;
        state.SetIterationTime (wall);

        probe.startTimer (probeIntervalMs);
        ZelvarBench::runMessageLoopAsleepBetweenEvents (measureMs);
        probe.stopTimer();
    }

    state.counters["timer_gap_p99_ms"] = probe.percentile (0.99);
    state.counters["timer_gap_max_ms"] = probe.percentile (1.0);
    state.counters["scale"] = editor->getCurrentScale();
    state.counters["opengl"] = editor->isUsingOpenGL() ? 1.0 : 0.0;

    editor.reset();
    messageManager->runDispatchLoopUntil (50);
}
} // namespace

BENCHMARK_CAPTURE (visibleFrameCost, noise, true)->Name ("EditorFrame/VisibleNoise")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (visibleFrameCost, silence, false)->Name ("EditorFrame/VisibleSilence")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
