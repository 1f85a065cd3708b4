#include "tests/hosts/support/NeutralPassthrough.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
using namespace ZelvarHostTest;

constexpr int expectedParameterCount = 192;
constexpr int firstBandParameter = 8;
constexpr int parametersPerBand = 30;
constexpr int noteToggleOffset = 18;

juce::File getBundle()
{
    return juce::File (ZELVAR_VST3_BUNDLE);
}

class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getBundle().isDirectory()) << "no VST3 bundle at " << getBundle().getFullPathName();
        formatManager.addFormat (new juce::VST3PluginFormat());
        format.findAllTypesForFile (types, getBundle().getFullPathName());
        ASSERT_EQ (types.size(), 1) << "the bundle must hold exactly one plug-in";
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;

        return nullptr;
    }

    /** Runs the whole signal through in blocks and returns what came out on the main output. */
    static juce::AudioBuffer<float> processSignal (juce::AudioPluginInstance& instance, int numMainChannels,
                                                   double sampleRate, int blockSize, int totalSamples)
    {
        instance.prepareToPlay (sampleRate, blockSize);

        const auto bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (bufferChannels, blockSize);
        juce::AudioBuffer<float> output (numMainChannels, totalSamples);
        juce::MidiBuffer midi;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, totalSamples - start);
            block.setSize (bufferChannels, length, false, false, true);
            block.clear();

            for (int channel = 0; channel < numMainChannels; ++channel)
                for (int i = 0; i < length; ++i)
                    block.setSample (channel, i, testSignal (channel, start + i, sampleRate));

            instance.processBlock (block, midi);

            for (int channel = 0; channel < numMainChannels; ++channel)
                output.copyFrom (channel, start, block, channel, 0, length);
        }

        instance.releaseResources();
        return output;
    }

    static void expectFiniteAndPassthrough (const juce::AudioBuffer<float>& output, int latency, double sampleRate)
    {
        PassthroughCheck check (sampleRate, latency);
        ASSERT_GT (output.getNumSamples(), check.firstComparedSample()) << "too short to compare after settling";

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                check.add (channel, i, output.getSample (channel, i));

        check.expectPassedThrough();
    }

    juce::AudioPluginFormatManager formatManager;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

//==============================================================================
TEST_F (Vst3HostTest, DescribesItselfAsAStereoEffect)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Zelvar EQ");
    EXPECT_EQ (description.manufacturerName, "Orvane Audio");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Zelvar EQ");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

//==============================================================================
struct NamedPosition
{
    int index;
    juce::String name;
};

/** The globals around the bands, then each band's 30 parameters: power first, centre frequency
    fifth, the twelve note toggles from C to B last.
*/
std::vector<NamedPosition> expectedNamesInHostOrder()
{
    std::vector<NamedPosition> positions { { 0, "Bypass" },
                                           { 1, "Host Bypass" },
                                           { 2, "Input Gain" },
                                           { 3, "Output Gain" },
                                           { 7, "Stereo Enhance" },
                                           { 188, "Filter Solo" },
                                           { 191, "Scale Switch" } };

    for (int band = 0; band < 6; ++band)
    {
        const auto base = firstBandParameter + band * parametersPerBand;
        positions.push_back ({ base, "Power " + juce::String (band) });
        positions.push_back ({ base + 4, "Band Frequency" + juce::String (band) });
        positions.push_back ({ base + noteToggleOffset, "C" });
        positions.push_back ({ base + noteToggleOffset + 1, "C#/Db" });
        positions.push_back ({ base + noteToggleOffset + 11, "B" });
    }

    return positions;
}

TEST_F (Vst3HostTest, ShowsAllParametersWithTheirNamesInHostOrder)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), expectedParameterCount);

    for (const auto& position : expectedNamesInHostOrder())
        EXPECT_EQ (parameters[position.index]->getName (1024), position.name) << "at index " << position.index;

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getParameterIndex(), i);
}

TEST_F (Vst3HostTest, OffersHostBypassAsItsBypassParameter)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "without a flagged bypass the host adds its own";
    EXPECT_EQ (bypass->getName (1024), "Host Bypass");
    EXPECT_EQ (bypass->getParameterIndex(), 1);
}

//==============================================================================
struct TextCase
{
    const char* parameterName;
    double normalisedValue;
    const char* expectedText;
};

/** Normalised positions worked out from the ranges: gains are linear (-24..24 dB, and -18..18 dB
    whose skew for a centre of 0 is 1), band frequencies are logarithmic from 20 Hz to 20 kHz.
*/
const TextCase textCases[] {
    { "Input Gain", (0.0 + 24.0) / 48.0, "0.0dB" },
    { "Input Gain", (6.0 + 24.0) / 48.0, "+6.0dB" },
    { "Output Gain", (-12.0 + 24.0) / 48.0, "-12.0dB" },
    { "Gain 0", (1.5 + 18.0) / 36.0, "+1.5dB" },
    { "Gain 4", (-3.0 + 18.0) / 36.0, "-3.0dB" },
    { "Band Frequency3", std::log (1000.0) / std::log (1000.0), "20.0 kHz" },
    { "Band Frequency3", std::log (440.0 / 20.0) / std::log (1000.0), "440 Hz" },
    { "Mono Frequency", 0.0, "Off" },
};

TEST_F (Vst3HostTest, ShowsParameterTextsThroughTheHost)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& testCase : textCases)
    {
        auto* parameter = findParameter (*instance, testCase.parameterName);
        ASSERT_NE (parameter, nullptr) << testCase.parameterName;
        EXPECT_EQ (parameter->getText (static_cast<float> (testCase.normalisedValue), 1024), testCase.expectedText)
            << testCase.parameterName << " at " << testCase.normalisedValue;
    }
}

TEST_F (Vst3HostTest, StartsAtTheDefaultValuesAndTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // 20 Hz * 1000^(4/7) sits at 4/7 of the logarithmic range: about 1035.9 Hz.
    auto* centre = findParameter (*instance, "Band Frequency3");
    ASSERT_NE (centre, nullptr);
    EXPECT_NEAR (centre->getValue(), 4.0 / 7.0, 1.0e-4);
    EXPECT_EQ (centre->getCurrentValueAsText(), "1.0 kHz");

    auto* inputGain = findParameter (*instance, "Input Gain");
    ASSERT_NE (inputGain, nullptr);
    EXPECT_NEAR (inputGain->getValue(), 0.5, 1.0e-6);
    EXPECT_EQ (inputGain->getCurrentValueAsText(), "0.0dB");

    auto* bypass = findParameter (*instance, "Bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

//==============================================================================
class Vst3ProcessingTest : public Vst3HostTest,
                           public ::testing::WithParamInterface<ProcessCase>
{
};

TEST_P (Vst3ProcessingTest, ProcessesStereoAudioAndPassesANeutralSettingThrough)
{
    const auto [sampleRate, blockSize] = GetParam();
    auto instance = createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    // A whole number of blocks plus a ragged tail: hosts do send short blocks.
    const auto totalSamples = static_cast<int> (sampleRate / 4.0) + blockSize / 3;
    const auto output = processSignal (*instance, 2, sampleRate, blockSize, totalSamples);

    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), totalSamples);
    expectFiniteAndPassthrough (output, instance->getLatencySamples(), sampleRate);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Vst3ProcessingTest,
                          processCases(), processCaseName);

//==============================================================================
struct LayoutCase
{
    const char* description;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool sidechain;
    bool supported;
};

TEST_F (Vst3HostTest, AcceptsMatchingMonoAndStereoLayoutsOnly)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // A mono pair only with the sidechain off: a host that switches it on may hand over the
    // buffers of the whole stereo layout, so the plug-in stays stereo there.
    const LayoutCase cases[] {
        { "stereo in, stereo out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false, true },
        { "stereo in, stereo out, sidechain", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, true },
        { "mono in, mono out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false, true },
        { "mono in, mono out, sidechain", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true, false },
        { "stereo in, mono out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false, false },
        { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false, false },
    };

    for (const auto& testCase : cases)
    {
        auto layout = instance->getBusesLayout();
        ASSERT_EQ (layout.inputBuses.size(), 2);
        ASSERT_GE (layout.outputBuses.size(), 1);
        layout.getChannelSet (true, 0) = testCase.input;
        layout.getChannelSet (true, 1) = testCase.sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        layout.getChannelSet (false, 0) = testCase.output;
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), testCase.supported) << testCase.description;
    }
}

TEST_F (Vst3HostTest, ProcessesMonoAudioInAMonoLayout)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    auto layout = instance->getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::mono();
    layout.getChannelSet (true, 1) = juce::AudioChannelSet::disabled();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (instance->setBusesLayout (layout));
    ASSERT_EQ (instance->getMainBusNumInputChannels(), 1);
    ASSERT_EQ (instance->getMainBusNumOutputChannels(), 1);

    const auto output = processSignal (*instance, 1, sampleRate, blockSize, 12000);
    ASSERT_EQ (output.getNumChannels(), 1);
    expectFiniteAndPassthrough (output, instance->getLatencySamples(), sampleRate);
}

//==============================================================================
struct StoredValue
{
    const char* parameterName;
    float normalisedValue;
    const char* expectedText;
};

TEST_F (Vst3HostTest, RestoresSavedParametersIntoASecondInstance)
{
    const StoredValue changes[] {
        { "Gain 2", static_cast<float> ((6.0 + 18.0) / 36.0), "+6.0dB" },
        { "Output Gain", static_cast<float> ((-3.0 + 24.0) / 48.0), "-3.0dB" },
        { "Power 4", 0.0f, nullptr },
        { "Band Frequency1", static_cast<float> (std::log (250.0 / 20.0) / std::log (1000.0)), "250 Hz" },
    };

    juce::MemoryBlock saved;
    {
        auto first = createInstance();
        ASSERT_NE (first, nullptr);

        for (const auto& change : changes)
        {
            auto* parameter = findParameter (*first, change.parameterName);
            ASSERT_NE (parameter, nullptr) << change.parameterName;
            ASSERT_GT (std::abs (parameter->getValue() - change.normalisedValue), 0.01f)
                << change.parameterName << " must start away from the value it is set to";
            parameter->setValueNotifyingHost (change.normalisedValue);
        }

        first->getStateInformation (saved);
    }

    ASSERT_GT (saved.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    for (const auto& change : changes)
    {
        auto* parameter = findParameter (*second, change.parameterName);
        ASSERT_NE (parameter, nullptr) << change.parameterName;
        EXPECT_NEAR (parameter->getValue(), change.normalisedValue, 1.0e-3) << change.parameterName;

        if (change.expectedText != nullptr)
        {
            EXPECT_EQ (parameter->getCurrentValueAsText(), change.expectedText) << change.parameterName;
        }
    }

    auto* untouched = findParameter (*second, "Gain 3");
    ASSERT_NE (untouched, nullptr);
    EXPECT_NEAR (untouched->getValue(), 0.5, 1.0e-4) << "a parameter left alone keeps its default";
}

TEST_F (Vst3HostTest, RestoringAStateUndoesLaterChanges)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    auto* gain = findParameter (*instance, "Gain 1");
    ASSERT_NE (gain, nullptr);
    const auto before = gain->getValue();

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    gain->setValueNotifyingHost (0.9f);
    ASSERT_NEAR (gain->getValue(), 0.9f, 1.0e-3);

    instance->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (gain->getValue(), before, 1.0e-4);
}

//==============================================================================
/** JUCE 7.0.5's VST3 wrapper copies the channel map of each of the plug-in's input buses (main
    and sidechain, the latter also while the host leaves it inactive), a std::vector of one int
    per channel, on every process call (ClientBufferMapperData::setUpInputChannels). These copies
    are the one heap call a process call may make; anything else is a fault.
*/
std::vector<std::size_t> channelMapCopies (const juce::AudioPluginInstance& instance)
{
    std::vector<std::size_t> sizes;

    for (int bus = 0; bus < instance.getBusCount (true); ++bus)
        if (const auto* input = instance.getBus (true, bus); input != nullptr)
            sizes.push_back (sizeof (int) * static_cast<std::size_t> (input->getLastEnabledLayout().size()));

    return sizes;
}

TEST_F (Vst3HostTest, AProcessCallAllocatesOnlyTheWrappersChannelMapCopiesWhileEveryParameterIsAutomated)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto instance = createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    auto expected = channelMapCopies (*instance);
    std::sort (expected.begin(), expected.end());
    ASSERT_FALSE (expected.empty());

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto& parameters = instance->getParameters();

    for (int block = 0; block < 48; ++block)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, testSignal (channel % 2, block * blockSize + i, sampleRate));

        // Automation of every parameter between blocks: the host hands all of it to the next
        // process call, whose parameter changes the plug-in then applies.
        if (block > 0)
            for (int index = 0; index < parameters.size(); ++index)
                parameters[index]->setValueNotifyingHost (static_cast<float> ((block * 7 + index * 3) % 11) / 10.0f);

        // The scope's own bookkeeping must not allocate: the sizes go to storage made before.
        std::array<std::size_t, 16> recorded {};
        std::size_t count = 0;
        {
            const ZelvarTest::AllocationScope scope;
            instance->processBlock (buffer, midi);
            count = scope.getAllocationCount();

            for (std::size_t n = 0; n < std::min (count, recorded.size()); ++n)
                recorded[n] = scope.getAllocationSize (n);
        }

        // On the first call after prepare JUCE finishes setting itself up on both sides of the
        // interface (eight small allocations in 7.0.5); the plug-in's own processBlock allocates
        // nothing from its first block on (see the AudioProcessor tests).
        if (block == 0)
            continue;

        std::vector<std::size_t> sizes (recorded.begin(), recorded.begin() + static_cast<std::ptrdiff_t> (std::min (count, recorded.size())));
        std::sort (sizes.begin(), sizes.end());
        EXPECT_EQ (sizes, expected) << "block " << block << ": the only heap calls are the channel-map copies";
    }

    instance->releaseResources();
}
} // namespace
