#include "editor/main/ZelvarEQEditorComponent.h"
#include "tests/editor/EditorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

// A host may prepare the plug-in again (a new rate, a new block size) from a thread of its own
// while the editor is open: the graph and both analyser threads keep reading the chain's rate.
TEST (HostReprepare, AnOpenEditorFollowsEveryNewRate)
{
    ZelvarEQAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // A dynamic band: the graph then also traces the dynamic curve from the chain's snapshots.
    ZelvarTest::setBandValue (processor, 3, &BandParameterSet::dynamic, 1.0f);

    ZelvarEQEditorComponent view (processor);
    view.setBounds (0, 0, ZelvarEQEditorComponent::layoutWidth, ZelvarEQEditorComponent::layoutHeight);
    ZelvarTest::TestWindow window (view);
    auto& analyser = view.getGraph().getInputAnalyser();
    ASSERT_TRUE (analyser.isAnalysisThreadRunning());

    const double rates[] { 44100.0, 96000.0, 48000.0, 88200.0 };
    std::atomic<int> preparations { 0 };
    std::atomic<bool> hostRunning { true };

    std::thread host ([&]
    {
        juce::AudioBuffer<float> block (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        for (int round = 0; round < 40; ++round)
        {
            processor.prepareToPlay (rates[round % 4], 256 + 64 * (round % 3));

            for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
            {
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    for (int sample = 0; sample < block.getNumSamples(); ++sample)
                        block.setSample (channel, sample, random.nextFloat() * 0.5f - 0.25f);

                processor.processBlock (block, midi);
            }

            ++preparations;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        hostRunning = false;
    });

    // A thread of its own reads the rate as the analyser's does, with no lock on the way.
    std::atomic<int> readsOfAnotherRate { 0 };
    std::thread reader ([&]
    {
        while (hostRunning.load())
        {
            const auto rate = processor.getEffect().getSampleRate();

            if (std::find (std::begin (rates), std::end (rates), rate) == std::end (rates) && rate != 48000.0)
                ++readsOfAnotherRate;
        }
    });

    // The message thread draws the graph meanwhile, as a real window does.
    while (hostRunning.load())
    {
        view.getGraph().runFullUpdate();
        ZelvarTest::render (view.getGraph());
        ZelvarTest::pumpFor (10);
    }

    host.join();
    reader.join();
    EXPECT_EQ (preparations.load(), 40);
    EXPECT_EQ (readsOfAnotherRate.load(), 0) << "every rate read was one the host prepared";
    EXPECT_FLOAT_EQ (analyser.getBinWidthHz(), static_cast<float> (88200.0 * 0.5 / FFTComponent::numBins))
        << "the analyser reads the rate of the last preparation";
}
