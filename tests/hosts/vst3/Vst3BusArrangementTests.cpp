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

class Vst3BusArrangementTest : public ::testing::TestWithParam<HostRequest>
{
protected:
    void SetUp() override
    {
        const juce::File bundle (ZELVAR_VST3_BUNDLE);
        ASSERT_TRUE (bundle.isDirectory()) << "no VST3 bundle at " << bundle.getFullPathName();
        formatManager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = formatManager.createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;

        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Vst::IComponent* found = nullptr;
        } finder;

        instance->getExtensions (finder);
        component = finder.found;
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->release();
    }

    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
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
} // namespace
