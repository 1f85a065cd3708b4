#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>
#include <vector>

/*  A host restores states, some of them damaged, on a thread of its own, runs a few blocks and
    releases the instance on that thread, while JUCE's message thread goes on with its timers and
    posted calls and the file watcher finds the presets folder changing. Nothing may then touch
    the state tree while or after the instance is taken down: a race here crashes the host as it
    closes (and ThreadSanitizer reports it).
*/
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr float restoredGain = 5.5f;

juce::MemoryBlock validBlob()
{
    // Saved with slot 2 selected, so that every restore of it hands a slot switch to the message thread.
    ZelvarEQAudioProcessor source;
    source.getParameterManager().setParameterValue ("gain_2", restoredGain, true);
    source.getParameterManager().setParameterValue ("scale_switch", 2.0f, true);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}

struct Blob
{
    juce::MemoryBlock data;
    bool mustBeRejected;
};

/** The valid blob first, then damaged ones: cut short, bytes overwritten (which a reader may or
    may not notice), noise, a tree of another type, nothing at all. */
std::vector<Blob> blobs()
{
    const auto valid = validBlob();
    std::vector<Blob> all { { valid, false } };

    all.push_back ({ juce::MemoryBlock (valid.getData(), valid.getSize() / 2), true });

    for (const auto position : { (size_t) 1, valid.getSize() / 3, valid.getSize() - 5 })
    {
        auto overwritten = valid;
        for (size_t offset = 0; offset < 4 && position + offset < overwritten.getSize(); ++offset)
            overwritten[(int) (position + offset)] = (char) 0xff;
        all.push_back ({ overwritten, false });
    }

    juce::Random random (38);
    juce::MemoryBlock noise (valid.getSize());
    for (size_t index = 0; index < noise.getSize(); ++index)
        noise[(int) index] = (char) random.nextInt (256);
    all.push_back ({ noise, true });

    juce::MemoryBlock otherType;
    {
        juce::MemoryOutputStream stream (otherType, false);
        juce::ValueTree ("SomethingElse").writeToStream (stream);
    }
    all.push_back ({ otherType, true });
    all.push_back ({ juce::MemoryBlock(), true });
    return all;
}

struct HostResult
{
    std::atomic<bool> released { false };
    std::atomic<int> restoresWithTheValidGain { 0 };
    std::atomic<int> damagedRestoresThatChangedTheGain { 0 };
};
} // namespace

TEST (TeardownRace, RestoresOfDamagedAndValidStatesThenARelease_OnAHostThreadWhileTheMessageThreadAndWatcherRun)
{
    const auto states = blobs();
    const auto presets = ZelvarEQAudioProcessor::getUserPresetsFolder();
    constexpr int rounds = 10;

    for (int round = 0; round < rounds; ++round)
    {
        auto* processor = new ZelvarEQAudioProcessor();
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);

        HostResult result;
        // The presets folder's watcher first looks after a second: instances live about that long,
        // so that its scans, and what they post to the message thread, meet the restores and the release.
        const auto lifetime = std::chrono::milliseconds (900 + 40 * round);

        std::thread host ([&, processor]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto end = std::chrono::steady_clock::now() + lifetime;
            auto& manager = processor->getParameterManager();

            for (size_t index = (size_t) round; std::chrono::steady_clock::now() < end; ++index)
            {
                const auto& blob = states[index % states.size()];
                const auto before = manager.getParameterValue ("gain_2");
                processor->setStateInformation (blob.data.getData(), (int) blob.data.getSize());
                const auto after = manager.getParameterValue ("gain_2");

                if (index % states.size() == 0)
                    result.restoresWithTheValidGain += std::abs (after - restoredGain) < 0.01f ? 1 : 0;
                else if (blob.mustBeRejected && after != before)
                    ++result.damagedRestoresThatChangedTheGain;

                for (int block = 0; block < 2; ++block)
                {
                    buffer.clear();
                    processor->processBlock (buffer, midi);
                }
            }

            delete processor;
            result.released = true;
        });

        // The message thread stays busy meanwhile: its loop runs and the presets folder changes.
        const auto giveUp = std::chrono::steady_clock::now() + lifetime + std::chrono::seconds (30);

        for (int step = 0; ! result.released && std::chrono::steady_clock::now() < giveUp; ++step)
        {
            const auto preset = presets.getChildFile ("Race " + juce::String (step % 3) + ".zeq");

            if (preset.existsAsFile())
                preset.deleteFile();
            else
                preset.replaceWithData (states.front().data.getData(), states.front().data.getSize());

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        ASSERT_TRUE (result.released) << "round " << round << ": the release never finished";
        host.join();

        // Calls posted by the instance's watcher arrive after it has gone, and must find nothing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_GT (result.restoresWithTheValidGain.load(), 0) << "round " << round;
        EXPECT_EQ (result.damagedRestoresThatChangedTheGain.load(), 0) << "round " << round;
    }

    for (int index = 0; index < 3; ++index)
        presets.getChildFile ("Race " + juce::String (index) + ".zeq").deleteFile();
}
