#pragma once

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace ZelvarTest
{
/** Plays a signal through the processor in real time on a thread of its own, as a host's audio
    thread does: 512-sample blocks at 48 kHz, each block's time apart. Noise moves the meters and
    fills the analyser queues; silence leaves the editor idle. */
class RealTimePlayer
{
public:
    enum class Signal { silence, noise };

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    RealTimePlayer (ZelvarEQAudioProcessor& processorToPlay, Signal signalToPlay)
        : processor (processorToPlay), signal (signalToPlay)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~RealTimePlayer()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);
        const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            buffer.clear();

            if (signal == Signal::noise)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
            std::this_thread::sleep_until (next);
        }
    }

    ZelvarEQAudioProcessor& processor;
    const Signal signal;
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace ZelvarTest
