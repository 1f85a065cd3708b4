#include "bench/EditorBenchSupport.h"
#include "bench/MessageLoop.h"
#include "bench/ThreadCpuTime.h"
#include "editor/FreedMemoryRelease.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

// The editor's life in a host, at scale 1, in real windows (run under xvfb-run with openbox):
// - EditorHidden/MusicPlaying: the editor's window inside a host window that the host has hidden
//   (unmapped), as a DAW "closes" a plug-in window, with noise playing in real time; the CPU share
//   of the message thread, of JUCE's timer thread and of the analyser threads, how often the timer
//   thread wakes, and (added_*) how much of that the hidden editor adds to the same plug-in before
//   its editor was ever opened.
// - EditorOpen/CreateEditorToFirstPaint: from createEditor to the first frame painted into the
//   window, as a host opens the editor.
// - EditorOpen/TwentyReopenings: the resident size the process grows by over twenty openings and
//   closings, after a first one. Run it alone (--benchmark_filter): after the other editor
//   benchmarks the heap already holds what they left, and the figure comes out lower.

namespace
{
using ZelvarBench::hasDisplay;
using ZelvarBench::RealTimePlayer;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A see-through child over the whole editor that notes when the first frame is painted. */
struct FirstPaint : public juce::Component
{
    FirstPaint() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override
    {
        if (! painted)
            paintedAt = std::chrono::steady_clock::now();

        painted = true;
    }

    bool painted = false;
    std::chrono::steady_clock::time_point paintedAt;
};

std::unique_ptr<juce::AudioProcessorEditor> openEditor (ZelvarEQAudioProcessor& processor, void* parentWindow = nullptr)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);
    editor->addToDesktop (parentWindow != nullptr ? 0 : juce::ComponentPeer::windowHasTitleBar, parentWindow);
    return editor;
}

/** The CPU shares of the message thread, JUCE's timer thread and the analyser threads over some
    seconds of the message loop as a host runs it, and how often the timer thread woke per second. */
struct ThreadShares
{
    double message = 0.0, timer = 0.0, analyser = 0.0, timerWakeUpsPerSecond = 0.0;

    static ThreadShares measure (int milliseconds)
    {
        using namespace ZelvarBench;
        const auto& skip = RealTimePlayer::threadName;
        const auto messageBefore = threadCpuSeconds (skip, "zelvar_bench");
        const auto timerBefore = threadCpuSeconds (skip, timerThreadName);
        const auto analyserBefore = threadCpuSeconds (skip, "FFT Thread");
        const auto wakeUpsBefore = threadWakeUps (timerThreadName);
        const auto wallBefore = std::chrono::steady_clock::now();
        runMessageLoopAsleepBetweenEvents (milliseconds);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();

        ThreadShares shares;
        shares.message = (threadCpuSeconds (skip, "zelvar_bench") - messageBefore) / wall * 100.0;
        shares.timer = (threadCpuSeconds (skip, timerThreadName) - timerBefore) / wall * 100.0;
        shares.analyser = (threadCpuSeconds (skip, "FFT Thread") - analyserBefore) / wall * 100.0;
        shares.timerWakeUpsPerSecond = static_cast<double> (threadWakeUps (timerThreadName) - wakeUpsBefore) / wall;
        return shares;
    }

    static inline const std::string timerThreadName = "JUCE Timer";
};

void hiddenEditorCpuShare (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    constexpr int measureMs = 5000;
    auto processor = ZelvarBench::makeEditorBenchProcessor();

    // The host's window: the editor's native window goes inside it, as a VST3 host embeds a view.
    juce::Component hostWindow;
    hostWindow.setSize (1500, 1100);
    hostWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    hostWindow.setVisible (true);
    pump (300);

    const RealTimePlayer noise (*processor, RealTimePlayer::noise (0.5f, 5));
    pump (500);

    // What the plug-in costs before its editor was ever opened: what a hidden editor adds is
    // measured against it.
    const auto neverOpened = ThreadShares::measure (measureMs);

    auto editor = openEditor (*processor, hostWindow.getPeer()->getNativeHandle());
    pump (2000);

    // The host "closes" the plug-in window: it only hides its own, and the editor lives on.
    hostWindow.setVisible (false);
    pump (1000);

    for (auto _ : state)
    {
        const auto hidden = ThreadShares::measure (measureMs);
        state.counters["message_thread_percent"] = hidden.message;
        state.counters["fft_threads_percent"] = hidden.analyser;
        state.counters["timer_thread_percent"] = hidden.timer;
        state.counters["timer_wakeups_per_s"] = hidden.timerWakeUpsPerSecond;
        state.counters["added_message_percent"] = hidden.message - neverOpened.message;
        state.counters["added_timer_percent"] = hidden.timer - neverOpened.timer;
        state.counters["added_timer_wakeups_per_s"] = hidden.timerWakeUpsPerSecond - neverOpened.timerWakeUpsPerSecond;
        state.SetIterationTime (measureMs / 1000.0);
    }

    editor.reset();
}

void createEditorToFirstPaint (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    auto processor = ZelvarBench::makeEditorBenchProcessor();
    double worstMs = 0.0, createMs = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        const auto created = std::chrono::steady_clock::now();
        FirstPaint firstPaint;
        editor->addAndMakeVisible (firstPaint);
        firstPaint.setBounds (editor->getLocalBounds());
        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);

        while (! firstPaint.painted)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto ms = std::chrono::duration<double, std::milli> (firstPaint.paintedAt - start).count();
        state.SetIterationTime (ms / 1000.0);
        worstMs = juce::jmax (worstMs, ms);
        createMs = juce::jmax (createMs, std::chrono::duration<double, std::milli> (created - start).count());

        editor->removeChildComponent (&firstPaint);
        editor.reset();
        pump (200);
    }

    state.counters["worst_first_paint_ms"] = worstMs;
    state.counters["worst_create_ms"] = createMs;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** What the process's heap holds in use (small blocks and mapped large ones), in MB. */
double heapInUseMegabytes()
{
    const auto info = mallinfo2();
    return static_cast<double> (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void twentyReopenings (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    auto processor = ZelvarBench::makeEditorBenchProcessor();
    const RealTimePlayer noise (*processor, RealTimePlayer::noise (0.5f, 5));

    // What the first opening makes once per process (typefaces, artwork, JUCE's caches) stays.
    openEditor (*processor).reset();
    pump (500);

    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        const auto heapBefore = heapInUseMegabytes();

        for (int opening = 0; opening < 20; ++opening)
        {
            auto editor = openEditor (*processor);
            pump (150);
            editor.reset();
            pump (50);
        }

        pump (500);
        state.counters["rss_growth_MB"] = residentMegabytes() - before;
        // Apart from the resident size: what the editors left allocated, not what the allocator
        // kept of the pages they freed.
        state.counters["heap_growth_MB"] = heapInUseMegabytes() - heapBefore;
        state.counters["trim_ms"] = FreedMemoryRelease::getLastTrimMilliseconds();
        state.counters["rss_MB"] = residentMegabytes();
    }
}
} // namespace

BENCHMARK (hiddenEditorCpuShare)->Name ("EditorHidden/MusicPlaying")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (createEditorToFirstPaint)->Name ("EditorOpen/CreateEditorToFirstPaint")->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);
BENCHMARK (twentyReopenings)->Name ("EditorOpen/TwentyReopenings")->Iterations (1)->Unit (benchmark::kSecond);
