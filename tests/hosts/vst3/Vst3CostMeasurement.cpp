#include "tests/hosts/vst3/Vst3CostMeasurement.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// The cost of the built VST3 plug-in's processing as a host sees it: JUCE's VST3 hosting at
// 48 kHz in stereo, white noise in. The figure is the calling thread's CPU time over all blocks
// (copying each block's noise in is the only other work), so time the thread spends waiting for
// a core on a busy machine does not count. A measurement, not a test: it prints its figures and
// judges nothing.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double secondsPerCase = 3.0;

/** The k-th parameter whose name starts with the prefix: band k's, as the bands list them in order. */
juce::AudioProcessorParameter* findBandParameter (juce::AudioPluginInstance& instance, const juce::String& prefix, int band)
{
    int seen = 0;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024).startsWith (prefix) && seen++ == band)
            return parameter;

    return nullptr;
}

bool setFromText (juce::AudioPluginInstance& instance, const juce::String& prefix, int band, const juce::String& text)
{
    auto* parameter = findBandParameter (instance, prefix, band);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    return true;
}

bool setNormalised (juce::AudioPluginInstance& instance, const juce::String& prefix, int band, float value)
{
    auto* parameter = findBandParameter (instance, prefix, band);

    if (parameter == nullptr)
        return false;

    parameter->setValueNotifyingHost (value);
    return true;
}

/** Six peaking bands at +6 dB with a Q of 1 at 100 Hz to 10 kHz. */
bool setSixBells (juce::AudioPluginInstance& instance)
{
    const char* frequencies[] { "100", "300", "1000", "3000", "6000", "10000" };

    // The "Q" percentage whose peak filter has a Q of 1, and the peak's place among the nine modes.
    constexpr float qForOne = 0.2436166f;
    constexpr float peakMode = 6.0f / 8.0f;
    auto ok = true;

    for (int band = 0; band < 6; ++band)
    {
        ok = ok && setNormalised (instance, "Power ", band, 1.0f);
        ok = ok && setNormalised (instance, "Filter Mode ", band, peakMode);
        ok = ok && setFromText (instance, "Band Frequency", band, frequencies[band]);
        ok = ok && setFromText (instance, "Gain ", band, "6");
        ok = ok && setNormalised (instance, "Q ", band, qForOne);
    }

    // What the plug-in made of the settings, for the reader to check.
    for (const auto* prefix : { "Filter Mode ", "Band Frequency", "Gain ", "Q " })
        if (auto* parameter = findBandParameter (instance, prefix, 2))
            std::printf ("  band 3 %s: %s\n", prefix, parameter->getCurrentValueAsText().toRawUTF8());

    return ok;
}

double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

double nanosecondsPerFrame (juce::AudioPluginInstance& instance, int blockSize)
{
    instance.prepareToPlay (sampleRate, blockSize);

    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // A second of noise, fed round and round.
    juce::AudioBuffer<float> noise (2, (int) sampleRate);
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    const auto blocksPerNoise = noise.getNumSamples() / blockSize;
    const auto blocks = (int) (secondsPerCase * sampleRate / blockSize);

    auto run = [&] (int count)
    {
        for (int n = 0; n < count; ++n)
        {
            buffer.clear();

            for (int c = 0; c < juce::jmin (2, channels); ++c)
                buffer.copyFrom (c, 0, noise, c, (n % blocksPerNoise) * blockSize, blockSize);

            instance.processBlock (buffer, midi);
        }
    };

    // The first blocks take the settings and finish the fades.
    run (50);

    const auto start = threadCpuNanoseconds();
    run (blocks);
    const auto total = threadCpuNanoseconds() - start;

    instance.releaseResources();
    return total / ((double) blocks * blockSize);
}
} // namespace

int ZelvarHostTest::measureProcessingCost (const juce::File& bundle)
{
    juce::AudioPluginFormatManager formatManager;
    formatManager.addFormat (new juce::VST3PluginFormat());
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.size() != 1)
    {
        std::fprintf (stderr, "no single plug-in in %s\n", bundle.getFullPathName().toRawUTF8());
        return 1;
    }

    struct Case
    {
        const char* name;
        std::function<bool (juce::AudioPluginInstance&)> setup;
    };

    const Case cases[] { { "defaults", [] (juce::AudioPluginInstance&) { return true; } },
                         { "six bells", setSixBells } };

    std::printf ("%-12s %6s %14s %12s\n", "case", "block", "ns per frame", "core share");

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 512, 64 })
        {
            juce::String error;
            auto instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);

            if (instance == nullptr || ! c.setup (*instance))
            {
                std::fprintf (stderr, "could not set up \"%s\": %s\n", c.name, error.toRawUTF8());
                return 1;
            }

            const auto nanoseconds = nanosecondsPerFrame (*instance, blockSize);
            std::printf ("%-12s %6d %14.2f %11.3f%%\n", c.name, blockSize, nanoseconds, nanoseconds * sampleRate * 1.0e-9 * 100.0);
        }
    }

    return 0;
}
