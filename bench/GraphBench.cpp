#include "editor/graph/EQGraph.h"
#include "bench/ThreadCpuTime.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

// The EQ graph's figures at the size the editor gives it (1318 x 764, a plot of 1312 columns):
// one full update (parameter sync, band configuration, curves, keyboard, nodes, paths) for the
// defaults, six Peak bands and six Harmonic Peak +/- bands with 5-octave windows, each once with
// nothing changed and once with one band's gain moved as a node drag does; one dynamic update with
// six dynamic harmonic bands; one analyser pass; one paint of the whole graph. GraphIdle/* opens
// the graph in a window (it needs a display, e.g. xvfb-run) with the audio running in real time
// and reports the CPU share of everything but the audio thread.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;
constexpr int graphWidth = 1318;
constexpr int graphHeight = 764;

struct GraphRig
{
    GraphRig()
    {
        processor = std::make_unique<ZelvarEQAudioProcessor>();
        processor->setRateAndBufferSizeDetails (benchRate, blockSize);
        processor->prepareToPlay (benchRate, blockSize);
        process (2, 0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    ~GraphRig()
    {
        graph.reset();
        processor.reset();
    }

    void openGraph()
    {
        graph = std::make_unique<EQGraph> (*processor);
        graph->setSize (graphWidth, graphHeight);
        graph->runFullUpdate();
    }

    void set (const juce::String& id, float plain)  { processor->getParameterManager().setParameterValue (id, plain, true); }
    void setBand (int band, const char* prefix, float plain) { set (juce::String (prefix) + juce::String (band), plain); }

    void process (int blocks, float level)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; n < blocks; ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));

            processor->processBlock (buffer, midi);
        }
    }

    void sixPeaks()
    {
        for (int b = 0; b < 6; ++b)
        {
            setBand (b, "filter_mode_", 6.0f);
            setBand (b, "node_center_", 60.0f * std::pow (2.5f, (float) b));
            setBand (b, "gain_", b % 2 == 0 ? 9.0f : -6.0f);
            setBand (b, "q_fact_", 40.0f);
            setBand (b, "power_", 1.0f);
        }
    }

    void sixHarmonicPlusMinus()
    {
        for (int b = 0; b < 6; ++b)
        {
            setBand (b, "filter_mode_", 8.0f);
            setBand (b, "node_center_", 100.0f * std::pow (2.0f, (float) b));
            setBand (b, "window_width_", 5.0f);
            setBand (b, "gain_", b % 2 == 0 ? 9.0f : -6.0f);
            setBand (b, "power_", 1.0f);
        }
    }

    std::unique_ptr<ZelvarEQAudioProcessor> processor;
    std::unique_ptr<EQGraph> graph;
    juce::Random random { 11 };
};

enum class Bands { defaults, sixPeaks, sixHarmonicPlusMinus };

void fullUpdate (benchmark::State& state, Bands bands, bool moveANode)
{
    GraphRig rig;

    if (bands == Bands::sixPeaks)
        rig.sixPeaks();
    else if (bands == Bands::sixHarmonicPlusMinus)
        rig.sixHarmonicPlusMinus();

    rig.openGraph();

    // The band that moves is a harmonic one in the harmonic case, so its notes are redesigned.
    auto* gain = rig.processor->getParameterManager().getParameter ("gain_2");
    float step = 0.0f;

    for (auto _ : state)
    {
        if (moveANode)
        {
            step = step > 0.5f ? 0.0f : step + 0.01f;
            gain->setValue (0.55f + step * 0.2f);   // no listener traffic: the update itself is timed
        }

        rig.graph->runFullUpdate();
        benchmark::DoNotOptimize (rig.graph->getCurveColumn().data());
    }

    state.counters["columns"] = (double) rig.graph->getColumnFrequencies().size();
}

void dynamicUpdate (benchmark::State& state)
{
    GraphRig rig;
    rig.sixHarmonicPlusMinus();

    for (int b = 0; b < 6; ++b)
    {
        rig.setBand (b, "dynamic_", 1.0f);
        rig.setBand (b, "threshold_", -40.0f);
        rig.setBand (b, "release_", 50.0f);
    }

    rig.openGraph();
    rig.graph->runDynamicUpdate();          // brings the snapshot rings into being
    rig.process (40, 0.3f);
    std::this_thread::sleep_for (std::chrono::milliseconds (35));
    rig.graph->runDynamicUpdate();          // every note now has a moving snapshot

    int reads = 0;

    for (auto _ : state)
    {
        // Snapshots keep arriving between frames, as they do while audio plays.
        if (++reads % 8 == 0)
        {
            state.PauseTiming();
            rig.process (3, 0.3f);
            state.ResumeTiming();
        }

        rig.graph->runDynamicUpdate();
        benchmark::DoNotOptimize (rig.graph->getDynamicColumn().data());
    }
}

void analyserPass (benchmark::State& state)
{
    Effect effect;
    FloatFifo fifo;
    FFTComponent view (effect, fifo, 30);
    view.setBounds (0, 58, graphWidth, graphHeight - 58);
    view.setFrequencyAxis (3.0f, 1312.0f);
    view.stopAnalysisThread();

    juce::Random random (5);
    std::vector<float> due (1600);

    for (auto _ : state)
    {
        state.PauseTiming();

        for (auto& sample : due)
            sample = 0.3f * (random.nextFloat() * 2.0f - 1.0f) + 0.5f * std::sin ((float) (&sample - due.data()) * 0.07f);

        fifo.addToFifo (due.data(), (int) due.size());
        state.ResumeTiming();

        view.pullIntoRing ((int) due.size());
        view.analyseRing();
    }
}

void paintGraph (benchmark::State& state)
{
    GraphRig rig;
    rig.sixPeaks();
    rig.openGraph();
    juce::Image image (juce::Image::ARGB, graphWidth, graphHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.graph->paintEntireComponent (g, false);
    }
}

//==============================================================================
void openGraphCpuShare (benchmark::State& state, float level, bool withGraph)
{
    GraphRig rig;
    rig.openGraph();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs a display (run under xvfb-run)");
        return;
    }

    // The baseline is an empty window of the same size: what JUCE's window costs by itself.
    juce::Component empty;
    empty.setSize (graphWidth, graphHeight);
    auto& window = withGraph ? static_cast<juce::Component&> (*rig.graph) : empty;
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);

    const std::string audioName = "bench audio";
    std::atomic<bool> running { true };
    std::thread audio ([&rig, &running, level, audioName]
    {
        pthread_setname_np (pthread_self(), audioName.c_str());
        const auto blockTime = std::chrono::duration<double> (blockSize / benchRate);
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            rig.process (1, level);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    });

    // The spectrum settles first, then one measured stretch.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    double share = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = ZelvarBench::threadCpuSeconds (audioName);
        const auto fftBefore = ZelvarBench::threadCpuSeconds (audioName, "FFT Thread");
        const auto messageBefore = ZelvarBench::threadCpuSeconds (audioName, "zelvar_bench");
        const auto wallBefore = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5000);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        share = (ZelvarBench::threadCpuSeconds (audioName) - cpuBefore) / wall;
        state.counters["fft_threads_percent"] = (ZelvarBench::threadCpuSeconds (audioName, "FFT Thread") - fftBefore) / wall * 100.0;
        state.counters["message_thread_percent"] = (ZelvarBench::threadCpuSeconds (audioName, "zelvar_bench") - messageBefore) / wall * 100.0;
        state.SetIterationTime (wall);
    }

    running.store (false);
    audio.join();
    window.removeFromDesktop();
    state.counters["cpu_share_percent"] = share * 100.0;
}
} // namespace

BENCHMARK_CAPTURE (fullUpdate, Defaults, Bands::defaults, false)->Name ("GraphFullUpdate/Defaults")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fullUpdate, DefaultsDragged, Bands::defaults, true)->Name ("GraphFullUpdate/DefaultsNodeDragged")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fullUpdate, SixPeaks, Bands::sixPeaks, false)->Name ("GraphFullUpdate/SixPeaks")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fullUpdate, SixPeaksDragged, Bands::sixPeaks, true)->Name ("GraphFullUpdate/SixPeaksNodeDragged")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fullUpdate, SixHarmonic, Bands::sixHarmonicPlusMinus, false)->Name ("GraphFullUpdate/SixHarmonicPlusMinus5Oct")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (fullUpdate, SixHarmonicDragged, Bands::sixHarmonicPlusMinus, true)->Name ("GraphFullUpdate/SixHarmonicPlusMinus5OctNodeDragged")->Unit (benchmark::kMicrosecond);
BENCHMARK (dynamicUpdate)->Name ("GraphDynamicUpdate/SixDynamicHarmonicBands")->Unit (benchmark::kMicrosecond);
BENCHMARK (analyserPass)->Name ("AnalyserPass/TransformSmoothingPath")->Unit (benchmark::kMicrosecond);
BENCHMARK (paintGraph)->Name ("GraphPaint/SixPeaksSoftwareRenderer")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (openGraphCpuShare, Baseline, 0.0f, false)->Name ("GraphIdle/EmptyWindowBaseline")->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (openGraphCpuShare, Idle, 0.0f, true)->Name ("GraphIdle/SilenceBothAnalysers")->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (openGraphCpuShare, Playing, 0.2f, true)->Name ("GraphIdle/NoisePlayingBothAnalysers")->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
