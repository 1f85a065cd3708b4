#include "bench/ThreadCpuTime.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <thread>

// The editor's figures at scale 1 (1439 x 1022). EditorOpen: building the editor with every
// widget, putting it in a window and drawing its first whole frame (the drawing work of the first
// frame, whichever renderer then shows it), and the heap one open editor holds. EditorIdle: the
// editor open in a window (it needs a display, e.g. xvfb-run with openbox) with a signal playing
// in real time, so the analyser views run; it reports the CPU share of everything but the audio
// thread, and of the message thread and the OpenGL renderer alone.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::unique_ptr<ZelvarEQAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<ZelvarEQAudioProcessor>();
    processor->getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, 1.0, nullptr);
    processor->setRateAndBufferSizeDetails (benchRate, blockSize);
    processor->prepareToPlay (benchRate, blockSize);
    return processor;
}

void processBlocks (ZelvarEQAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int& phase, int blocks)
{
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++phase)
        {
            const auto sample = 0.2f * std::sin (0.06f * static_cast<float> (phase)) + 0.1f * std::sin (0.0071f * static_cast<float> (phase));
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }

        processor.processBlock (buffer, midi);
    }
}

void constructAndShow (benchmark::State& state)
{
    auto processor = makeProcessor();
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

    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer (2, blockSize);
    int phase = 0;
    processBlocks (*processor, buffer, phase, 4);

    auto editor = std::make_unique<ZelvarEQPluginEditor> (*processor);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    const std::string audioName = "bench audio";
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        pthread_setname_np (pthread_self(), audioName.c_str());
        const auto blockTime = std::chrono::duration<double> (blockSize / benchRate);
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            processBlocks (*processor, buffer, phase, 1);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    });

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

    running.store (false);
    audio.join();
    editor.reset();
}
} // namespace

BENCHMARK (constructAndShow)->Name ("EditorOpen/ConstructShowAndFirstFrame")->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (idleCpuShare)->Name ("EditorIdle/AnalyserRunning")->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
