/*
 * Tests ZelvarEQAudioProcessor's identity, bus layouts, bypass, clearing of spare channels,
 * allocation-free processing and transparency from the first sample. Layout tests build requests
 * with the bus order main input, sidechain input, main output. They replay the calls JUCE's VST3
 * wrapper makes for setBusArrangements and activateBus, to show that a mono main pair is never
 * left with the sidechain on. Allocation tests count only inside an AllocationScope placed around
 * processBlock, so parameter changes and buffer filling before it may allocate. Noise is seeded,
 * so every run feeds the same samples.
 */
#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Set = juce::AudioChannelSet;

// Input 0 is the main bus and input 1 the sidechain, as in the processor. The sidechain defaults
// to disabled, so two-argument calls describe a request with the sidechain off.
juce::AudioProcessor::BusesLayout makeLayout (Set input, Set output, Set sidechain = Set::disabled())
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (output);
    return layout;
}

// A fixed seed gives the same samples in [-1, 1) on every run: nextFloat is in [0, 1), doubled and
// shifted down by 1.
void fillWithNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    juce::Random random (seed);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);
}
} // namespace

TEST (AudioProcessor, IdentityAndBuses)
{
    ZelvarEQAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Zelvar EQ");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default") << "hosts list the one program by this name";

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    // Channel names are numbers counted from 1, so index 1 is "2".
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (1), "2");
}

TEST (AudioProcessor, LayoutsAcceptedAndRefused)
{
    // Whether the sidechain bus is on now: a VST3 host's request carries the sidechain's channel
    // set whether or not the host has switched the bus on.
    ZelvarEQAudioProcessor sidechainOff;
    ZelvarEQAudioProcessor sidechainOn;
    // Unless this succeeds, the busOn cases would quietly test the off state.
    ASSERT_TRUE (sidechainOn.enableAllBuses());
    ASSERT_TRUE (sidechainOn.getBus (true, 1)->isEnabled());

    // busOn picks which processor answers, and accepted is the expected result of
    // checkBusesLayoutSupported. Across the table, input and output must match and be mono or
    // stereo. With the bus off, mono is accepted whatever sidechain set comes with it.
    struct Case { Set input; Set output; Set sidechain; bool busOn; bool accepted; };
    const Case cases[] {
        { Set::mono(), Set::mono(), Set::disabled(), false, true },
        { Set::stereo(), Set::stereo(), Set::disabled(), false, true },
        { Set::stereo(), Set::stereo(), Set::stereo(), false, true },
        { Set::mono(), Set::mono(), Set::stereo(), false, true },
        { Set::stereo(), Set::stereo(), Set::mono(), false, true },
        { Set::stereo(), Set::mono(), Set::disabled(), false, false },
        { Set::mono(), Set::stereo(), Set::disabled(), false, false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false, false },
        { Set::quadraphonic(), Set::quadraphonic(), Set::disabled(), false, false },
        // With the sidechain on, a host may ask for mono yet hand over stereo buffers (Ardour
        // does): the plug-in stays stereo, unless the request switches the sidechain off.
        { Set::stereo(), Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::mono(), Set::stereo(), true, false },
        { Set::mono(), Set::mono(), Set::mono(), true, false },
        { Set::mono(), Set::mono(), Set::disabled(), true, true },
        { Set::stereo(), Set::mono(), Set::stereo(), true, false },
    };

    // Each failure prints the request and the bus state, so the failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ ((c.busOn ? sidechainOn : sidechainOff).checkBusesLayoutSupported (makeLayout (c.input, c.output, c.sidechain)), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription() << " sc " << c.sidechain.getDescription()
            << (c.busOn ? " (sidechain bus on)" : " (sidechain bus off)");
}

namespace
{
/** What JUCE's VST3 wrapper does when a host asks for an arrangement (setBusArrangements): the
    request carries the sidechain's set also for a bus the host keeps off; true when accepted. */
bool arrange (ZelvarEQAudioProcessor& processor, Set main, Set sidechain)
{
    // The main set is used for both input and output. setBusesLayoutWithoutEnabling, unlike
    // setBusesLayout, does not switch on a bus that is off, so a sidechain kept off stays off
    // though its set is in the request.
    const auto layout = makeLayout (main, main, sidechain);
    return processor.checkBusesLayoutSupported (layout) && processor.setBusesLayoutWithoutEnabling (layout);
}

/** What the wrapper does when a host switches the sidechain bus (activateBus): it asks for the
    layout of the buses the host has on, each in its last arrangement, and falls back on every bus on. */
void switchSidechain (ZelvarEQAudioProcessor& processor, bool on)
{
    // Each bus is asked for in its last enabled layout, so mains arranged mono are asked for as
    // mono again. Switching off puts a disabled sidechain in the request.
    const auto layout = makeLayout (processor.getBus (true, 0)->getLastEnabledLayout(), processor.getBus (false, 0)->getLastEnabledLayout(),
                                    on ? processor.getBus (true, 1)->getLastEnabledLayout() : Set::disabled());

    // A refused layout falls back on enableAllBuses. The cases below check that this fallback
    // cannot itself join mono mains to the sidechain.
    if (processor.checkBusesLayoutSupported (layout))
        processor.setBusesLayout (layout);
    else
        processor.enableAllBuses();
}
} // namespace

TEST (AudioProcessor, AMonoPairNeverComesWithTheSidechainWhicheverTheHostDoesFirst)
{
    // expectedMain is checked on both the main input and the main output. expectedSidechain is
    // whether the sidechain bus ends enabled.
    struct Case
    {
        const char* description;
        std::function<void (ZelvarEQAudioProcessor&)> host;
        Set expectedMain;
        bool expectedSidechain;
    };

    // Trace of the second case. Mono is accepted with the bus off. Switching on asks for mono,
    // mono and stereo with the bus on, which the table refuses. enableAllBuses then fails too, so
    // the mains stay mono and the sidechain stays off. In the first case the order is reversed:
    // stereo plus the sidechain is accepted first, and the mono arrangement is then refused.
    const Case cases[] {
        { "sidechain on, then a mono arrangement",
          [] (auto& p) { switchSidechain (p, true); EXPECT_FALSE (arrange (p, Set::mono(), Set::stereo())); }, Set::stereo(), true },
        { "a mono arrangement, then the sidechain on",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); switchSidechain (p, true); }, Set::mono(), false },
        { "a mono arrangement with a mono sidechain, then the sidechain on",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::mono(), Set::mono())); switchSidechain (p, true); }, Set::mono(), false },
        { "a mono arrangement, then the sidechain bus enabled",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); EXPECT_FALSE (p.getBus (true, 1)->enable (true)); }, Set::mono(), false },
        { "a mono arrangement, then every bus enabled",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); EXPECT_FALSE (p.enableAllBuses()); }, Set::mono(), false },
        // With the sidechain off, mono is there in either order.
        { "sidechain off, then a mono arrangement",
          [] (auto& p) { switchSidechain (p, false); EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); }, Set::mono(), false },
        { "a mono arrangement, then the sidechain off",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); switchSidechain (p, false); }, Set::mono(), false },
        { "sidechain on, off, then a mono arrangement",
          [] (auto& p) { switchSidechain (p, true); switchSidechain (p, false); EXPECT_TRUE (arrange (p, Set::mono(), Set::stereo())); }, Set::mono(), false },
        { "a stereo arrangement, then the sidechain on",
          [] (auto& p) { EXPECT_TRUE (arrange (p, Set::stereo(), Set::stereo())); switchSidechain (p, true); }, Set::stereo(), true },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case keeps one host sequence from leaking into the next.
        ZelvarEQAudioProcessor processor;
        c.host (processor);
        EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), c.expectedMain) << c.description;
        EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), c.expectedMain) << c.description;
        EXPECT_EQ (processor.getBus (true, 1)->isEnabled(), c.expectedSidechain) << c.description;
    }
}

TEST (AudioProcessor, BypassedAudioPassesBitExactAfterTheFade)
{
    ZelvarEQAudioProcessor processor;
    // The rate is set before prepareToPlay, so the processor reports 48 kHz as well as being
    // prepared for it.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.getParameterManager().setParameterValue ("int_bypass", 1.0f, true);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // 35 ms at 48 kHz is 1680 samples: four blocks are past the fade.
    for (int block = 0; block < 4; ++block)
    {
        fillWithNoise (buffer, block);
        processor.processBlock (buffer, midi);
    }

    for (int block = 0; block < 8; ++block)
    {
        fillWithNoise (buffer, 100 + block);
        // The copy is taken before processBlock, which works in place on buffer.
        const juce::AudioBuffer<float> input (buffer);
        processor.processBlock (buffer, midi);

        // Equality is exact, with no tolerance: past the fade, bypass hands the input through
        // untouched.
        for (int channel = 0; channel < 2; ++channel)
            for (int sample = 0; sample < 512; ++sample)
                ASSERT_EQ (buffer.getSample (channel, sample), input.getSample (channel, sample)) << channel << ":" << sample;
    }
}

TEST (AudioProcessor, OutputChannelsBeyondTheInputsAreCleared)
{
    ZelvarEQAudioProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (Set::mono(), Set::mono())));
    processor.prepareToPlay (44100.0, 256);

    // A host buffer with a spare channel: the processor owns one in and one out.
    juce::AudioBuffer<float> buffer (2, 256);
    // Both channels carry noise, so a zero magnitude on channel 1 afterwards can only come from
    // the processor clearing it.
    fillWithNoise (buffer, 7);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 256), 0.0f) << "the spare channel still holds the host's input";

    // The owned channel carries the signal on.
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.1f);
    for (int sample = 0; sample < 256; ++sample)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, sample))) << sample;
}

TEST (AudioProcessor, ProcessBlockAllocatesNothingAfterPrepare)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    ZelvarEQAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto& manager = processor.getParameterManager();
    // The IDs are copied before the loop, outside any scope, so that allocation is not counted.
    const auto ids = manager.getParameterIds();

    // The first block applies all 192 parameters.
    for (int block = 0; block < 40; ++block)
    {
        fillWithNoise (buffer, block);

        // Every fourth block from block 1 sets every fifth parameter to a value from 0.0 to 0.9.
        // For block 1 and index 5, (13 + 5) % 10 = 8 gives 0.8.
        if (block % 4 == 1)
            for (int index = 0; index < ids.size(); index += 5)
                manager.setParameterValueNormalised (ids[index], (float) ((block * 13 + index) % 10) / 10.0f, true);

        // The scope opens after the parameter changes, so only processBlock's own allocations are
        // counted.
        const ZelvarTest::AllocationScope scope;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (scope.getAllocationCount(), 0u) << "block " << block;
    }
}

TEST (AudioProcessor, AHostsScaleSlotSwitchesAllocateNothingOnTheAudioThread)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();

    // Slot 1 holds other toggles than slot 0, so that each switch loads some.
    for (const auto* note : { "C_id_0", "D_id_2", "E_id_5" })
        manager.setParameterValue (note, 0.0f, true);

    processor.saveScaleSlot (1);

    for (const auto* note : { "C_id_0", "D_id_2", "E_id_5" })
        manager.setParameterValue (note, 1.0f, true);

    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto* scaleSwitch = manager.getParameter ("scale_switch");

    // Switches followed by the message thread between the blocks, and switches back and forth
    // before it runs.
    for (int block = 0; block < 40; ++block)
    {
        fillWithNoise (buffer, block);

        // (block / 3) % 2 picks slot 0 for blocks 0 to 2, slot 1 for blocks 3 to 5, and so on,
        // while blocks 2, 5, 8 and so on switch nothing. Switches therefore go 0, 0, 1, 1, 0, 0,
        // and so on.
        if (block % 3 != 2)
            scaleSwitch->setValueNotifyingHost (scaleSwitch->convertTo0to1 ((float) ((block / 3) % 2)));

        const ZelvarTest::AllocationScope scope;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (scope.getAllocationCount(), 0u) << "block " << block;

        // Ticks come after blocks 0, 6, 12 and so on, so several switches pile up between them.
        // After the tick at block 36, block 37 asks for slot 0 and block 39 for slot 1.
        if (block % 6 == 0)
            processor.runMessageThreadTick();
    }

    processor.runMessageThreadTick();
    // The last switch, at block 39, asked for slot 1 because 39 / 3 = 13 is odd. The final tick
    // applies it.
    EXPECT_EQ (processor.getActiveScaleSlot(), 1);
    EXPECT_FLOAT_EQ (manager.getParameterValue ("D_id_2"), 0.0f) << "slot 1 was never loaded";
}

TEST (AudioProcessor, TheBypassParameterIsFoundWithoutAllocating)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    // Plug-in wrappers ask for it on the audio thread, once per block.
    ZelvarEQAudioProcessor processor;
    // The scope opens before the call, so the lookup itself is counted.
    const ZelvarTest::AllocationScope scope;
    auto* bypass = processor.getBypassParameter();
    EXPECT_EQ (scope.getAllocationCount(), 0u);
    ASSERT_NE (bypass, nullptr);
    // The wrappers get host_bypass, a different ID from the int_bypass that the fade test sets.
    EXPECT_EQ (bypass, processor.getParameterManager().getParameter ("host_bypass"));
}

TEST (AudioProcessor, ANewInstanceDoesNotFadeIn)
{
    // With every band at 0 dB the default state is transparent, from the very first sample.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        ZelvarEQAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        float worstDifference = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            fillWithNoise (buffer, 50 + block);
            // The noise is scaled to within ±0.25.
            buffer.applyGain (0.25f);
            const juce::AudioBuffer<float> input (buffer);
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < 512; ++sample)
                    worstDifference = juce::jmax (worstDifference, std::abs (buffer.getSample (channel, sample) - input.getSample (channel, sample)));
        }

        // The difference is taken over every sample of all eight blocks, the first included. A
        // fade-in from silence would differ by about the input's own size there, far above 1e-5.
        EXPECT_LT (worstDifference, 1.0e-5f) << rate;
    }
}
