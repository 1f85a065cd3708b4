#include "bench/EditorBenchSupport.h"
#include "bench/MessageLoop.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

// A resize of an open editor in a real window (run under xvfb-run with openbox): the time from the
// host's new size to the frame painted at it, which includes the frame artwork made for the new
// size. EditorResize/AfterIdle waits 10 s before each resize with the message loop asleep between
// events, as a host's loop is: longer than JUCE's image cache keeps an image nobody holds (5 s,
// looked at every 2 s), so whatever only that cache held is gone, as after a user's pause.
// EditorResize/Consecutive resizes again 300 ms after the last frame. Each resize goes to a size
// the window has not shown last, so the artwork is never ready-made. Beside the time, frame_cpu_ms
// gives the message thread's own CPU time over the same span, which a loaded machine's waits for
// a core do not inflate.

namespace
{
constexpr int idleBeforeResizeMs = 10000;
constexpr int pauseBetweenResizesMs = 300;

/** A see-through child over the whole editor, painted after everything below it in each frame. */
struct FramePainted : public juce::Component
{
    FramePainted() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics&) override
    {
        if (! painted)
        {
            paintedAt = std::chrono::steady_clock::now();
            paintedAtCpuMs = threadCpuMs();
        }

        painted = true;
    }

    static double threadCpuMs()
    {
        timespec time {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double> (time.tv_sec) * 1000.0 + static_cast<double> (time.tv_nsec) / 1.0e6;
    }

    bool painted = false;
    std::chrono::steady_clock::time_point paintedAt;
    double paintedAtCpuMs = 0.0;
};

void resizeFrameTime (benchmark::State& state, int idleMs)
{
    if (! ZelvarBench::hasDisplay())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    auto processor = ZelvarBench::makeEditorBenchProcessor (1.0);
    auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);
    FramePainted probe;
    editor->addAndMakeVisible (probe);
    probe.setBounds (editor->getLocalBounds());
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ZelvarBench::runMessageLoopAsleepBetweenEvents (2000);

    const juce::Point<int> sizes[] { ZelvarEQPluginEditor::sizeForScale (0.9f), ZelvarEQPluginEditor::sizeForScale (0.8f) };
    int next = 0;
    double worstMs = 0.0, cpuMs = 0.0;

    for (auto _ : state)
    {
        ZelvarBench::runMessageLoopAsleepBetweenEvents (idleMs);

        const auto size = sizes[next];
        next = 1 - next;
        probe.painted = false;

        const auto start = std::chrono::steady_clock::now();
        const auto startCpuMs = FramePainted::threadCpuMs();
        editor->setSize (size.x, size.y);
        probe.setBounds (editor->getLocalBounds());

        while (! probe.painted)
            juce::dispatchNextMessageOnSystemQueue (false);

        const auto ms = std::chrono::duration<double, std::milli> (probe.paintedAt - start).count();
        state.SetIterationTime (ms / 1000.0);
        worstMs = juce::jmax (worstMs, ms);
        cpuMs += probe.paintedAtCpuMs - startCpuMs;
    }

    state.counters["worst_frame_ms"] = worstMs;
    state.counters["frame_cpu_ms"] = cpuMs / static_cast<double> (state.iterations());
    editor->removeChildComponent (&probe);
    editor.reset();
}
} // namespace

BENCHMARK_CAPTURE (resizeFrameTime, idle, idleBeforeResizeMs)->Name ("EditorResize/AfterIdle")->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resizeFrameTime, consecutive, pauseBetweenResizesMs)->Name ("EditorResize/Consecutive")->UseManualTime()->Iterations (10)->Unit (benchmark::kMillisecond);
