#pragma once

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

// What the editor's benchmarks share: a prepared processor at a chosen editor scale, and a
// thread that plays blocks through it in real time, as a host's audio thread does. (JUCE itself
// is set up once for the whole program, in BenchMain.)

namespace ZelvarBench
{
constexpr double editorBenchRate = 48000.0;
constexpr int editorBenchBlockSize = 512;

inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A processor prepared at 48 kHz in 512-sample blocks whose editor opens at this scale. */
inline std::unique_ptr<ZelvarEQAudioProcessor> makeEditorBenchProcessor (double editorScale = 1.0)
{
    auto processor = std::make_unique<ZelvarEQAudioProcessor>();
    processor->getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, editorScale, nullptr);
    processor->setRateAndBufferSizeDetails (editorBenchRate, editorBenchBlockSize);
    processor->prepareToPlay (editorBenchRate, editorBenchBlockSize);
    return processor;
}

/** Plays blocks through a processor in real time on a thread named "bench audio" (which the
    CPU shares leave out), each block first filled by the given function. */
class RealTimePlayer
{
public:
    static inline const std::string threadName = "bench audio";

    using BlockFiller = std::function<void (juce::AudioBuffer<float>&)>;

    RealTimePlayer (ZelvarEQAudioProcessor& processorToPlay, BlockFiller fillerToUse)
        : processor (processorToPlay), filler (std::move (fillerToUse))
    {
        thread = std::thread ([this] { run(); });
    }

    ~RealTimePlayer()
    {
        running = false;
        thread.join();
    }

    /** Uniform white noise at this peak level in every channel. */
    static BlockFiller noise (float level, int seed)
    {
        return [level, random = juce::Random (seed)] (juce::AudioBuffer<float>& buffer) mutable
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));
        };
    }

    static BlockFiller silence()
    {
        return [] (juce::AudioBuffer<float>& buffer) { buffer.clear(); };
    }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), threadName.c_str());
        juce::AudioBuffer<float> buffer (2, editorBenchBlockSize);
        juce::MidiBuffer midi;
        const auto blockTime = std::chrono::duration<double> (editorBenchBlockSize / editorBenchRate);
        auto next = std::chrono::steady_clock::now();

        while (running.load())
        {
            filler (buffer);
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    }

    ZelvarEQAudioProcessor& processor;
    BlockFiller filler;
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace ZelvarBench
