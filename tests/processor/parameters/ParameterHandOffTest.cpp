#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/attachments/SliderAttachment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

// The whole processor's parameters between the host's threads, the audio thread and the message
// thread: what one of them does inside a parameter change never holds up the audio thread, and
// every change reaches the widgets, also with no block after it.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** A widget whose first change heard on the message thread keeps the message thread inside its
    callback until released (or three seconds pass), as a slow repaint would. */
struct HoldingWidget : public ParameterManager::Listener
{
    void parameterChanged (const juce::String&, float value) override
    {
        lastHeard = value;

        if (juce::MessageManager::existsAndIsCurrentThread() && ! held.exchange (true))
        {
            holding.signal();
            releasedInTime = release.wait (3000);
            letGo = true;
        }
    }

    juce::WaitableEvent holding, release;
    std::atomic<bool> held { false }, releasedInTime { false }, letGo { false };
    std::atomic<float> lastHeard { -1.0f };
};

struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** One block of quiet noise, as the host's audio thread runs it. */
    void runBlock()
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
                buffer.setSample (channel, sample, 0.1f * (random.nextFloat() - 0.5f));

        processor.processBlock (buffer, midi);
    }

    void pumpUntil (const std::function<bool()>& done, int milliseconds = 2000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    ZelvarEQAudioProcessor processor;
    ParameterManager& manager = processor.getParameterManager();
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::Random random { 11 };
};
} // namespace

// The key found by the detector sets the note toggles from the audio thread while the user clicks
// one of them in the editor: the detected key must not wait for the editor's widgets.
TEST (ParameterHandOff, ADetectedKeyNeverWaitsForAWidgetTheEditorsNoteClickIsTelling)
{
    PreparedProcessor rig;
    rig.manager.getValueTreeState().state.setProperty (StateKeys::scaleGlobalState, true, nullptr);
    const auto noteId = rig.processor.bandParameters[0]->noteParameters.getReference (1).id;

    HoldingWidget widget;
    rig.manager.addListener (noteId, &widget);
    std::atomic<bool> keyApplied { false };
    constexpr int cMajor = 0;

    std::thread audio ([&]
    {
        rig.runBlock();

        if (! widget.holding.wait (3000))
            return;

        rig.processor.applyDetectedKey (cMajor);
        keyApplied = true;
        widget.release.signal();
        rig.runBlock();
    });

    // The click turns C# on; C major turns it off again.
    rig.manager.beginChangeGesture (noteId);
    rig.manager.setParameterValue (noteId, 1.0f, true);
    rig.manager.endChangeGesture (noteId);
    audio.join();
    rig.manager.removeListener (noteId, &widget);

    EXPECT_TRUE (keyApplied.load());
    EXPECT_TRUE (widget.releasedInTime.load()) << "the detected key waited for the editor's widget";
    EXPECT_FLOAT_EQ (rig.manager.getParameterValue (noteId), 0.0f);
}

// A VST3 host flushes parameter changes with a process call of no audio: JUCE's wrapper applies
// them and calls no processBlock. The message thread's own tick brings the change to the editor.
TEST (ParameterHandOff, AFlushWithNoAudioReachesTheEditorsSliderWithNoLaterBlock)
{
    PreparedProcessor rig;
    const auto gainId = rig.processor.bandParameters[2]->gain.id;
    juce::Slider slider;
    SliderAttachment attachment (rig.manager, gainId, slider);
    auto* gain = rig.manager.getParameter (gainId);
    const auto flushed = gain->convertFrom0to1 (0.8f);
    ASSERT_NE (static_cast<float> (slider.getValue()), flushed);

    std::thread audio ([&]
    {
        rig.runBlock();
        gain->setValueNotifyingHost (0.8f);
    });
    audio.join();

    rig.pumpUntil ([&] { return std::abs (static_cast<float> (slider.getValue()) - flushed) < 1.0e-4f; });
    EXPECT_NEAR (static_cast<float> (slider.getValue()), flushed, 1.0e-4f);
}

// While the editor drags a knob and one of its widgets holds the message thread inside its
// callback, the host automates every parameter at the start of each block and runs the block: the
// audio thread must finish its blocks before the widget lets go. It also prints the longest time a
// block spent in the parameter path (the host's 192 changes and the block's hand-off).
TEST (ParameterHandOff, EveryParameterAutomatedWhileADraggedKnobsWidgetHoldsTheMessageThreadFinishesItsBlocks)
{
    PreparedProcessor rig;
    const auto& ids = rig.manager.getParameterIds();
    const auto draggedId = rig.processor.bandParameters[1]->gain.id;
    juce::Slider knob;
    SliderAttachment attachment (rig.manager, draggedId, knob);
    HoldingWidget widget;
    rig.manager.addListener (draggedId, &widget);

    std::vector<juce::AudioProcessorParameter*> parameters;
    for (const auto& id : ids)
        parameters.push_back (rig.manager.getParameter (id));

    constexpr int numBlocks = 50;
    std::atomic<int> blocksWhileHeld { 0 };
    std::int64_t longestNanoseconds = 0;

    std::thread audio ([&]
    {
        using clock = std::chrono::steady_clock;
        rig.runBlock();

        if (! widget.holding.wait (3000))
            return;

        juce::Random random (5);

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto start = clock::now();

            for (auto* parameter : parameters)
                if (parameter != rig.processor.getBypassParameter())
                    parameter->setValueNotifyingHost (random.nextFloat());

            rig.manager.processPendingChanges();
            longestNanoseconds = std::max<std::int64_t> (longestNanoseconds, (clock::now() - start).count());
            rig.runBlock();

            if (widget.letGo.load())
                break;

            ++blocksWhileHeld;
        }

        widget.release.signal();
    });

    // One step of the drag, as the knob's attachment makes it.
    rig.manager.beginChangeGesture (draggedId);
    rig.manager.setParameterValue (draggedId, 3.0f, true);
    audio.join();
    rig.manager.endChangeGesture (draggedId);
    rig.manager.removeListener (draggedId, &widget);

    std::cout << "longest time in the parameter path of one block (192 automated parameters): "
              << static_cast<double> (longestNanoseconds) / 1000.0 << " us\n";
    EXPECT_EQ (blocksWhileHeld.load(), numBlocks) << "the audio thread waited for the editor's widget";
    EXPECT_TRUE (widget.releasedInTime.load());
}
