#include "tests/hosts/support/NeutralPassthrough.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

/*  A host's side of the VST3 interface, driven by hand: the buses it activates, the arrangement it
    asks for and the buffers it then hands over, whatever the plug-in answered. Ardour 7.3 asks for
    an arrangement from the pins it connects but always hands over every channel of the plug-in's
    default layout: two main inputs, two sidechain inputs, two outputs. Through JUCE's VST3 wrapper
    a plug-in whose layout no longer matches those buffers returns silence.
*/
namespace
{
using namespace Steinberg;
using namespace ZelvarHostTest;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int totalSamples = 9600;

struct HostRequest
{
    const char* description;
    Vst::SpeakerArrangement mainInput;
    Vst::SpeakerArrangement sidechain;
    Vst::SpeakerArrangement output;
    // The channels the host then hands over on each bus.
    int mainChannels;
    int sidechainChannels;
    int outputChannels;
};

void PrintTo (const HostRequest& request, std::ostream* stream) { *stream << request.description; }

const HostRequest hostRequests[] {
    // What Ardour 7.3 asks for on its tracks (read from its calls), and hands over.
    { "mono track with strict I/O", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, 2, 2, 2 },
    { "mono track with strict I/O and a sidechain", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, 2, 2, 2 },
    { "mono track without strict I/O", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2, 2 },
    { "stereo track", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::kStereo, 2, 2, 2 },
    // A host that hands over what it asked for still gets mono processing.
    { "mono host keeping to its request", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::kMono, 1, 0, 1 },
};

/** The built VST3 loaded through JUCE's host, with its component and audio processor interfaces. */
struct HostedPlugin
{
    ::testing::AssertionResult load()
    {
        const juce::File bundle (ZELVAR_VST3_BUNDLE);

        if (! bundle.isDirectory())
            return ::testing::AssertionFailure() << "no VST3 bundle at " << bundle.getFullPathName();

        formatManager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());

        if (types.size() != 1)
            return ::testing::AssertionFailure() << types.size() << " plug-in types in the bundle";

        juce::String error;
        instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);

        if (instance == nullptr)
            return ::testing::AssertionFailure() << error;

        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Vst::IComponent* found = nullptr;
        } finder;

        instance->getExtensions (finder);
        component = finder.found;

        if (component == nullptr
            || component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            return ::testing::AssertionFailure() << "no IComponent with an IAudioProcessor";

        return ::testing::AssertionSuccess();
    }

    ~HostedPlugin()
    {
        if (processor != nullptr)
            processor->release();
    }

    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

class Vst3BusArrangementTest : public ::testing::TestWithParam<HostRequest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.load());
        component = plugin.component;
        processor = plugin.processor;
    }

    HostedPlugin plugin;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

TEST_P (Vst3BusArrangementTest, TheToneComesBackOnTheBuffersTheHostHandsOver)
{
    const auto& request = GetParam();

    // The order Ardour uses: buses first, then the arrangement, then activation.
    component->setActive (false);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kInput, 1, request.sidechain != Vst::SpeakerArr::kEmpty);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    std::array<Vst::SpeakerArrangement, 2> inputArrangements { request.mainInput, request.sidechain };
    auto outputArrangement = request.output;
    processor->setBusArrangements (inputArrangements.data(), 2, &outputArrangement, 1);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    std::vector<std::vector<float>> mainIn (static_cast<std::size_t> (request.mainChannels), std::vector<float> (blockSize));
    std::vector<std::vector<float>> sidechainIn (static_cast<std::size_t> (request.sidechainChannels), std::vector<float> (blockSize, 0.0f));
    std::vector<std::vector<float>> out (static_cast<std::size_t> (request.outputChannels), std::vector<float> (blockSize));
    const auto pointersTo = [] (std::vector<std::vector<float>>& channels)
    {
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        return pointers;
    };
    auto mainPointers = pointersTo (mainIn);
    auto sidechainPointers = pointersTo (sidechainIn);
    auto outPointers = pointersTo (out);

    std::array<Vst::AudioBusBuffers, 2> inputs {};
    inputs[0].numChannels = request.mainChannels;
    inputs[0].channelBuffers32 = mainPointers.data();
    inputs[1].numChannels = request.sidechainChannels;
    inputs[1].channelBuffers32 = sidechainPointers.empty() ? nullptr : sidechainPointers.data();
    Vst::AudioBusBuffers outputs {};
    outputs.numChannels = request.outputChannels;
    outputs.channelBuffers32 = outPointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = request.sidechainChannels > 0 ? 2 : 1;
    data.numOutputs = 1;
    data.inputs = inputs.data();
    data.outputs = &outputs;

    // Every channel the host hands over carries the test signal of its own index; only the first
    // output reaches a mono track.
    const auto tolerance = passthroughTolerance();
    const auto settleSamples = static_cast<int> (settleSeconds * sampleRate);
    const auto checkedChannels = request.output == Vst::SpeakerArr::kMono ? 1 : request.outputChannels;
    double largestDifference = 0.0;
    double energy = 0.0;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        for (int channel = 0; channel < request.mainChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                mainIn[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)] = testSignal (channel, start + i, sampleRate);

        ASSERT_EQ (processor->process (data), kResultOk);

        for (int channel = 0; channel < checkedChannels; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = out[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)];
                energy += static_cast<double> (sample) * sample;

                if (start + i >= settleSamples)
                    largestDifference = std::max (largestDifference, std::abs (static_cast<double> (sample - testSignal (channel, start + i, sampleRate))));
            }
        }
    }

    processor->setProcessing (false);
    component->setActive (false);

    EXPECT_GT (energy, 0.0) << "the output is silent";
    EXPECT_LE (largestDifference, tolerance) << "a neutral instance must pass its input through";
}

INSTANTIATE_TEST_SUITE_P (HostRequests, Vst3BusArrangementTest, ::testing::ValuesIn (hostRequests),
                          [] (const ::testing::TestParamInfo<HostRequest>& testInfo)
                          {
                              std::string name;

                              for (const auto* c = testInfo.param.description; *c != '\0'; ++c)
                                  name += std::isalnum (static_cast<unsigned char> (*c)) ? *c : '_';

                              return name;
                          });

/*  The order of a host's calls: Ardour switches the buses first and asks for the arrangement after;
    VST3's own call sequence asks for the arrangement first. Either way a mono plug-in never takes a
    sidechain: with the sidechain switched on first a mono request is refused and the plug-in stays
    stereo; with a mono arrangement accepted first, the plug-in stays mono and leaves the sidechain
    off when the host switches it on. This host follows what the plug-in answered: it reads back the
    arrangement and hands over buffers of that size.
*/
enum class CallOrder
{
    sidechainFirst,
    arrangementFirst
};

struct SidechainCase
{
    const char* description;
    CallOrder order;
    Vst::SpeakerArrangement mainRequest;
    int expectedMainChannels;
};

void PrintTo (const SidechainCase& sidechainCase, std::ostream* stream) { *stream << sidechainCase.description; }

const SidechainCase sidechainCases[] {
    { "sidechain first then mono", CallOrder::sidechainFirst, Vst::SpeakerArr::kMono, 2 },
    { "mono first then sidechain", CallOrder::arrangementFirst, Vst::SpeakerArr::kMono, 1 },
    { "sidechain first then stereo", CallOrder::sidechainFirst, Vst::SpeakerArr::kStereo, 2 },
    { "stereo first then sidechain", CallOrder::arrangementFirst, Vst::SpeakerArr::kStereo, 2 },
};

class Vst3SidechainOrderTest : public ::testing::TestWithParam<SidechainCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.load()); }

    /** Sets a parameter (found by its host index) from its text, before processing starts: JUCE's
        host hands the value to the plug-in's controller on its message thread. */
    ::testing::AssertionResult setFromText (int index, const juce::String& text)
    {
        auto* parameter = plugin.instance->getParameters()[index];

        if (parameter == nullptr)
            return ::testing::AssertionFailure() << "no parameter at " << index;

        parameter->setValue (parameter->getValueForText (text));
        return ::testing::AssertionSuccess() << parameter->getName (64) << " = " << parameter->getCurrentValueAsText();
    }

    HostedPlugin plugin;
};

TEST_P (Vst3SidechainOrderTest, AMonoPlugInNeverTakesTheSidechain)
{
    const auto& sidechainCase = GetParam();
    auto* component = plugin.component;
    auto* processor = plugin.processor;

    // Band 0 cuts 1 kHz by 18 dB while its detector hears more than -40 dB, and the detector listens
    // to the sidechain: a sidechain that reaches the chain decides whether the tone is cut.
    constexpr int band0 = 8;
    const std::pair<int, juce::String> settings[] {
        { band0 + 16, "Peak" }, { band0 + 4, "1000" }, { band0 + 2, "-18" }, { band0 + 7, "On" },
        { band0 + 8, "-40" }, { band0 + 9, "0" }, { band0 + 13, "10" }, { 190, "On" },
    };

    for (const auto& [index, text] : settings)
        EXPECT_TRUE (setFromText (index, text));

    // JUCE's host hands the values over on its message thread's 60 Hz timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    component->setActive (false);
    std::array<Vst::SpeakerArrangement, 2> inputArrangements { sidechainCase.mainRequest, Vst::SpeakerArr::kStereo };
    auto outputArrangement = sidechainCase.mainRequest;
    const auto activateBuses = [component]
    {
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kInput, 1, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    };

    if (sidechainCase.order == CallOrder::sidechainFirst)
        activateBuses();

    processor->setBusArrangements (inputArrangements.data(), 2, &outputArrangement, 1);

    if (sidechainCase.order == CallOrder::arrangementFirst)
        activateBuses();

    Vst::SpeakerArrangement mainIn = 0, sidechainIn = 0, mainOut = 0;
    ASSERT_EQ (processor->getBusArrangement (Vst::kInput, 0, mainIn), kResultTrue);
    ASSERT_EQ (processor->getBusArrangement (Vst::kInput, 1, sidechainIn), kResultTrue);
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, mainOut), kResultTrue);
    const auto mainChannels = Vst::SpeakerArr::getChannelCount (mainIn);
    const auto sidechainChannels = Vst::SpeakerArr::getChannelCount (sidechainIn);
    ASSERT_EQ (Vst::SpeakerArr::getChannelCount (mainOut), mainChannels);
    EXPECT_EQ (mainChannels, sidechainCase.expectedMainChannels);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    std::vector<std::vector<float>> main (static_cast<std::size_t> (mainChannels), std::vector<float> (blockSize));
    std::vector<std::vector<float>> sidechain (static_cast<std::size_t> (sidechainChannels), std::vector<float> (blockSize));
    std::vector<std::vector<float>> out (static_cast<std::size_t> (mainChannels), std::vector<float> (blockSize));
    std::vector<float*> mainPointers, sidechainPointers, outPointers;

    for (auto& channel : main)
        mainPointers.push_back (channel.data());

    for (auto& channel : sidechain)
        sidechainPointers.push_back (channel.data());

    for (auto& channel : out)
        outPointers.push_back (channel.data());

    std::array<Vst::AudioBusBuffers, 2> inputs {};
    inputs[0].numChannels = mainChannels;
    inputs[0].channelBuffers32 = mainPointers.data();
    inputs[1].numChannels = sidechainChannels;
    inputs[1].channelBuffers32 = sidechainPointers.data();
    Vst::AudioBusBuffers outputs {};
    outputs.numChannels = mainChannels;
    outputs.channelBuffers32 = outPointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs.data();
    data.outputs = &outputs;

    // Half a second with a silent sidechain, then half a second with the 1 kHz tone on it too; the
    // level of each half's last 0.1 s.
    constexpr int blocksPerHalf = static_cast<int> (0.5 * sampleRate) / blockSize;
    constexpr int measuredBlocks = static_cast<int> (0.1 * sampleRate) / blockSize;
    int position = 0;

    const auto playHalf = [&] (bool sidechainSounds)
    {
        double energy = 0.0;

        for (int block = 0; block < blocksPerHalf; ++block)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                for (auto& channel : main)
                    channel[static_cast<std::size_t> (i)] = testSignal (0, position, sampleRate);

                for (auto& channel : sidechain)
                    channel[static_cast<std::size_t> (i)] = sidechainSounds ? testSignal (0, position, sampleRate) : 0.0f;
            }

            EXPECT_EQ (processor->process (data), kResultOk);

            if (block >= blocksPerHalf - measuredBlocks)
                for (const auto sample : out[0])
                    energy += static_cast<double> (sample) * sample;
        }

        return std::sqrt (energy / (measuredBlocks * blockSize));
    };

    const auto levelWithSilentSidechain = playHalf (false);
    const auto levelWithSoundingSidechain = playHalf (true);
    processor->setProcessing (false);
    component->setActive (false);

    // The tone alone (0.5 peak) has a level of 0.35; cut by 18 dB, 0.044. Whichever detector input
    // the band hears, one half is cut: the band's settings reached the plug-in.
    EXPECT_GT (levelWithSoundingSidechain, 0.01) << "the output is silent";
    EXPECT_LT (std::min (levelWithSilentSidechain, levelWithSoundingSidechain), 0.1) << "the band never cut the tone";
    const auto sidechainReachedTheChain = levelWithSoundingSidechain < 0.5 * levelWithSilentSidechain;
    EXPECT_EQ (sidechainReachedTheChain, mainChannels == 2)
        << mainChannels << " main channels; level " << levelWithSilentSidechain << " with a silent sidechain, "
        << levelWithSoundingSidechain << " with a sounding one";
}

INSTANTIATE_TEST_SUITE_P (CallOrders, Vst3SidechainOrderTest, ::testing::ValuesIn (sidechainCases),
                          [] (const ::testing::TestParamInfo<SidechainCase>& testInfo)
                          {
                              std::string name;

                              for (const auto* c = testInfo.param.description; *c != '\0'; ++c)
                                  name += std::isalnum (static_cast<unsigned char> (*c)) ? *c : '_';

                              return name;
                          });
} // namespace
