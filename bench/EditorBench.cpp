#include "bench/EditorBenchSupport.h"
#include "bench/ThreadCpuTime.h"
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <malloc.h>
#include <memory>

// The editor's figures at scale 1 (1439 x 1022). EditorOpen: building the editor with every
// widget, putting it in a window and drawing its first whole frame (the drawing work of the first
// frame, whichever renderer then shows it), and the heap one open editor holds. EditorIdle: the
// editor open in a window (it needs a display, e.g. xvfb-run with openbox) with a signal playing
// in real time, so the analyser views run; it reports the CPU share of everything but the audio
// thread, and of the message thread and the OpenGL renderer alone.

namespace
{
using ZelvarBench::hasDisplay;
using ZelvarBench::RealTimePlayer;

/** Two sines, continuing from block to block. */
RealTimePlayer::BlockFiller twoSines()
{
    return [phase = 0] (juce::AudioBuffer<float>& buffer) mutable
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        {
            const auto sample = 0.2f * std::sin (0.06f * static_cast<float> (phase)) + 0.1f * std::sin (0.0071f * static_cast<float> (phase));

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }
    };
}

void constructAndShow (benchmark::State& state)
{
    auto processor = ZelvarBench::makeEditorBenchProcessor();
    const auto display = hasDisplay();
    std::size_t heapOfOneEditor = 0;

    for (auto _ : state)
    {
        const auto heapBefore = mallinfo2().uordblks;
        auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);

        if (display)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }

        juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, false);
        }

        benchmark::DoNotOptimize (frame.getPixelAt (700, 500));
        state.PauseTiming();
        heapOfOneEditor = juce::jmax (heapOfOneEditor, mallinfo2().uordblks - juce::jmin (mallinfo2().uordblks, heapBefore));
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        state.ResumeTiming();
    }

    state.counters["editor_heap_MB"] = static_cast<double> (heapOfOneEditor) / (1024.0 * 1024.0);
    state.counters["window"] = display ? 1.0 : 0.0;
}

void idleCpuShare (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    auto processor = ZelvarBench::makeEditorBenchProcessor();
    auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    const auto& audioName = RealTimePlayer::threadName;
    const RealTimePlayer player (*processor, twoSines());

    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    double share = 0.0;

    for (auto _ : state)
    {
        using ZelvarBench::threadCpuSeconds;
        const auto allBefore = threadCpuSeconds (audioName);
        const auto messageBefore = threadCpuSeconds (audioName, "zelvar_bench");
        const auto openGLBefore = threadCpuSeconds (audioName, "OpenGL Renderer");
        const auto wallBefore = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10000);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        share = (threadCpuSeconds (audioName) - allBefore) / wall;
        state.counters["message_thread_percent"] = (threadCpuSeconds (audioName, "zelvar_bench") - messageBefore) / wall * 100.0;
        state.counters["opengl_renderer_percent"] = (threadCpuSeconds (audioName, "OpenGL Renderer") - openGLBefore) / wall * 100.0;
        state.SetIterationTime (wall);
    }

    state.counters["cpu_share_percent"] = share * 100.0;
    state.counters["opengl"] = editor->isUsingOpenGL() ? 1.0 : 0.0;

    editor.reset();
}
} // namespace

BENCHMARK (constructAndShow)->Name ("EditorOpen/ConstructShowAndFirstFrame")->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (idleCpuShare)->Name ("EditorIdle/AnalyserRunning")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
