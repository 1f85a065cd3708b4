// What the format wrappers hear from the processor, and so what reaches a host: every wrapper
// learns of edits, gestures and changes through juce::AudioProcessorListener.

#include "processor/PluginProcessor.h"
#include "processor/parameters/FloatParameter.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
// runDispatchLoopUntil takes milliseconds; deferred updates and notices posted by the processor
// are delivered during this time.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Counts each callback a format wrapper would receive; the counters are atomic because one test
// restores state on a separate thread.
struct HostSpy : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++edits;
        lastEditedIndex = index;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        ++changes;

        // Only changes that report parameterInfoChanged count as value notices; every call still
        // counts in changes.
        if (details.parameterInfoChanged)
            ++valueNotices;
    }

    // valueNotices is left out, since each one is already counted in changes.
    int total() const { return edits + gestureBegins + gestureEnds + changes; }

    std::string describe() const
    {
        return std::to_string (edits.load()) + " edits (last index " + std::to_string (lastEditedIndex.load()) + "), "
               + std::to_string (gestureBegins.load()) + "/" + std::to_string (gestureEnds.load()) + " gestures, "
               + std::to_string (changes.load()) + " changes";
    }

    // lastEditedIndex starts at -1 so describe shows when no edit arrived.
    std::atomic<int> edits { 0 }, gestureBegins { 0 }, gestureEnds { 0 }, changes { 0 }, valueNotices { 0 }, lastEditedIndex { -1 };
};

struct RunningProcessor
{
    // The processor is prepared and run for two blocks before any listener is added, so setup work
    // never reaches the spy.
    RunningProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processBlocks (2);
        settle();
    }

    // The destructor body runs before the spy member is destroyed, so the processor no longer
    // holds the spy when it goes.
    ~RunningProcessor() { processor.removeListener (&spy); }

    // Tests call this after their setup, so only the actions under test are counted.
    void listen() { processor.addListener (&spy); }

    // A first pump, then short pumps while the processor reports pending message-thread work, then
    // a last pump for the notice that follows a slot switch.
    void settle()
    {
        pumpMessages (30);

        // Bounded at 500 pumps of 10 ms, about five seconds, in case the work never clears.
        for (int attempt = 0; attempt < 500 && processor.hasPendingMessageThreadWork(); ++attempt)
            pumpMessages (10);

        // The host's notice goes out one message after the slot switch.
        pumpMessages (30);
    }

    void processBlocks (int count)
    {
        // A stereo block of 512 samples, cleared each time so every block processes silence.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < count; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    ParameterManager& manager() { return processor.getParameterManager(); }
    float value (const juce::String& id) { return manager().getParameterValue (id); }

    /** A host's write, as the wrappers make it: setValueNotifyingHost of the normalised value. */
    void hostWrite (const juce::String& id, float normalised) { manager().getParameter (id)->setValueNotifyingHost (normalised); }

    ZelvarEQAudioProcessor processor;
    HostSpy spy;
};

/** A session's values: every float parameter at an odd position of its range, so that logarithmic
    and skewed ranges hold plain values that no normalised value converts back to exactly. */
void setSessionValues (RunningProcessor& p)
{
    // Only FloatParameter instances are moved; other parameters keep their values.
    auto& manager = p.manager();
    int n = 0;

    for (const auto& id : manager.getParameterIds())
        if (dynamic_cast<FloatParameter*> (manager.getParameter (id)) != nullptr)
            p.hostWrite (id, std::fmod (0.1234567f + 0.0731f * static_cast<float> (n++), 1.0f));

    // One block lets the processing side take up the writes before settling.
    p.processBlocks (1);
    p.settle();
}

// Values follow getParameterIds order, so vectors from two processors line up index by index.
std::vector<float> plainValues (RunningProcessor& p)
{
    std::vector<float> values;

    for (const auto& id : p.manager().getParameterIds())
        values.push_back (p.value (id));

    return values;
}

// Note name of the pitch class, then _id_, then the band number; pitch class 1 of band 0 gives the
// second note name followed by _id_0.
juce::String toggleId (int pitchClass, int band)
{
    return BandParameterSet::getNoteNames()[pitchClass] + "_id_" + juce::String (band);
}
} // namespace

//==============================================================================
TEST (HostNotices, AHostRestoreOnTheMessageThreadOrAHostThreadTellsTheHostNothing)
{
    RunningProcessor session;
    setSessionValues (session);
    // The saved state includes a moved scale_switch, so restoring it also switches slots.
    session.hostWrite ("scale_switch", 1.0f);
    session.processBlocks (1);
    session.settle();
    const auto blob = session.save();
    const auto expected = plainValues (session);

    // The same blob is restored once on the message thread and once on another thread, each time
    // into a fresh processor with the spy listening.
    for (const auto onHostThread : { false, true })
    {
        RunningProcessor loaded;
        loaded.listen();

        if (onHostThread)
            std::thread ([&] { loaded.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize())); }).join();
        else
            loaded.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

        // Twenty blocks and a settle give deferred work time to surface as notices before the spy
        // is read.
        loaded.processBlocks (20);
        loaded.settle();

        EXPECT_EQ (loaded.spy.total(), 0) << (onHostThread ? "host thread: " : "message thread: ") << loaded.spy.describe();
        EXPECT_EQ (plainValues (loaded), expected) << "every plain value exactly as saved";
    }
}

TEST (HostNotices, PreparingAgainTellsTheHostNothing)
{
    RunningProcessor p;
    setSessionValues (p);
    p.listen();

    // A new rate and block size force a full re-prepare, which must stay invisible to the host.
    p.processor.releaseResources();
    p.processor.prepareToPlay (44100.0, 256);
    p.processBlocks (4);
    p.settle();
    EXPECT_EQ (p.spy.total(), 0) << p.spy.describe();
}

TEST (HostNotices, TheUsersEditReachesTheHostWithItsGesture)
{
    RunningProcessor p;
    p.listen();

    // A drag of band 2's gain, as the editor's controls make it.
    p.manager().beginChangeGesture ("gain_2");

    for (const auto gain : { 1.0f, 2.5f, 4.0f })
        p.manager().setParameterValue ("gain_2", gain, true);

    p.manager().endChangeGesture ("gain_2");

    EXPECT_EQ (p.spy.gestureBegins, 1);
    EXPECT_EQ (p.spy.gestureEnds, 1);
    EXPECT_EQ (p.spy.edits, 3);
    EXPECT_FLOAT_EQ (p.value ("gain_2"), 4.0f) << "the value as the control gave it";
}

TEST (HostNotices, APresetLoadedInTheBrowserReachesTheHostAsEdits)
{
    RunningProcessor p;
    // These values are saved as the preset, then moved away, so loading it has to change them
    // back.
    p.manager().setParameterValue ("gain_1", 5.0f, true);
    p.manager().setParameterValue ("node_center_1", 321.0f, true);
    const auto preset = p.save();
    p.manager().setParameterValue ("gain_1", -2.0f, true);
    p.manager().setParameterValue ("node_center_1", 4000.0f, true);
    // Listening starts after the edits above, so only the load is counted.
    p.listen();

    const auto file = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("Host Notice Test.zeq");
    // The state blob itself serves as the preset file.
    ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));
    auto* presets = p.processor.getPresetManager();
    ASSERT_TRUE (presets->loadPreset (presets->createPresetInfo (file)));
    p.processBlocks (1);
    p.settle();

    // At least two, because other values that differ from the preset may also report edits.
    EXPECT_GE (p.spy.edits, 2) << "the two changed values reach the host";
    EXPECT_FLOAT_EQ (p.value ("gain_1"), 5.0f);
    EXPECT_FLOAT_EQ (p.value ("node_center_1"), 321.0f);
    file.deleteFile();
}

//==============================================================================
TEST (HostNotices, ASlotSwitchThatChangesTogglesTellsTheHostOnceAndEditsNothing)
{
    RunningProcessor p;

    // Band 0's C# on and C off: slot 1 still holds the scale every slot starts with.
    p.manager().setParameterValue (toggleId (1, 0), 1.0f, true);
    p.manager().setParameterValue (toggleId (0, 0), 0.0f, true);
    p.listen();

    // Normalised 0.5 selects slot 1, as the later check of plain value 1.0 confirms.
    p.hostWrite ("scale_switch", 0.5f);
    ASSERT_EQ (p.spy.edits, 1) << "the host's own write, as every wrapper hears it";
    // Reset so only what the switch causes is counted.
    p.spy.edits = 0;

    // The switch is applied during processing and announced later on the message thread, so both a
    // block and a settle are needed.
    p.processBlocks (1);
    p.settle();

    EXPECT_EQ (p.value (toggleId (1, 0)), 0.0f) << "the slot was loaded";
    EXPECT_EQ (p.spy.edits + p.spy.gestureBegins + p.spy.gestureEnds, 0) << p.spy.describe();
    EXPECT_EQ (p.spy.valueNotices, 1) << "one notice that values changed, for all 72 toggles";

    // Switching back loads the toggles saved in slot 0: changed again, one notice again.
    p.hostWrite ("scale_switch", 0.0f);
    // Reset after the host's write, so only the switch back is counted.
    p.spy.edits = 0;
    p.processBlocks (1);
    p.settle();
    EXPECT_EQ (p.value (toggleId (1, 0)), 1.0f);
    EXPECT_EQ (p.spy.valueNotices, 2);
    EXPECT_EQ (p.spy.edits, 0);
}

TEST (HostNotices, ASlotSwitchInTheEditorIsOneEditOfTheSwitchAndOneNoticeForTheToggles)
{
    RunningProcessor p;
    p.manager().setParameterValue (toggleId (1, 2), 1.0f, true);
    p.listen();

    // As the editor's slot buttons make the switch: one gesture around one edit.
    p.manager().beginChangeGesture ("scale_switch");
    // Plain value 2.0 selects slot 2, set through the manager as the editor does.
    p.manager().setParameterValue ("scale_switch", 2.0f, true);
    p.manager().endChangeGesture ("scale_switch");
    p.processBlocks (1);
    p.settle();

    EXPECT_EQ (p.value (toggleId (1, 2)), 0.0f) << "the slot was loaded";
    // The only edit is of scale_switch itself; the toggles it changed reach the host as a single
    // value notice.
    EXPECT_EQ (p.spy.edits, 1) << p.spy.describe();
    EXPECT_EQ (p.spy.lastEditedIndex, p.manager().getParameter ("scale_switch")->getParameterIndex());
    EXPECT_EQ (p.spy.gestureBegins, 1);
    EXPECT_EQ (p.spy.gestureEnds, 1);
    EXPECT_EQ (p.spy.valueNotices, 1);
}

TEST (HostNotices, OpeningResizingAndClosingTheEditorTellsTheHostNothing)
{
    RunningProcessor p;
    setSessionValues (p);
    p.listen();

    // The caller owns the editor returned by createEditorIfNeeded; resetting the pointer deletes
    // it, which closes the editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    const auto width = editor->getWidth(), height = editor->getHeight();

    // Twenty steps of four blocks and 50 ms of messages keep both sides running while the editor
    // is open; it is shrunk to three quarters at step 6 and restored at step 12.
    for (int step = 0; step < 20; ++step)
    {
        p.processBlocks (4);
        pumpMessages (50);

        if (step == 6)
            editor->setSize (width * 3 / 4, height * 3 / 4);
        else if (step == 12)
            editor->setSize (width, height);
    }

    editor.reset();
    p.processBlocks (4);
    pumpMessages (100);

    EXPECT_EQ (p.spy.total(), 0) << p.spy.describe();
}

TEST (HostNotices, ASlotSwitchThatChangesNoToggleTellsTheHostNothing)
{
    RunningProcessor p;
    p.listen();

    // Normalised 1.0 selects the last slot; since no slot was ever edited, its toggles match the
    // current ones.
    p.hostWrite ("scale_switch", 1.0f);
    p.spy.edits = 0;
    p.processBlocks (1);
    p.settle();

    EXPECT_EQ (p.spy.total(), 0) << "every slot holds the same scale: " << p.spy.describe();
}

//==============================================================================
/** A host that stores normalised values to six digits writes them back after restoring. */
TEST (HostPrecision, AWriteWithinSixDigitsOfTheValueLeavesEveryParameterAsItIs)
{
    RunningProcessor p;
    setSessionValues (p);
    const auto before = plainValues (p);
    const auto blobBefore = p.save();
    p.listen();

    // Each normalised value is printed to six decimals, then to six significant digits, parsed
    // back and written; 0.1965567 becomes 0.196557 under either, while 0.0006567 becomes 0.000657
    // under %.6f.
    for (const auto* format : { "%.6f", "%.6g" })
    {
        for (const auto& id : p.manager().getParameterIds())
        {
            char text[32];
            std::snprintf (text, sizeof (text), format, static_cast<double> (p.manager().getParameter (id)->getValue()));
            p.hostWrite (id, std::strtof (text, nullptr));
        }
    }

    p.processBlocks (1);
    p.settle();

    const auto after = plainValues (p);

    for (std::size_t index = 0; index < before.size(); ++index)
        EXPECT_EQ (after[index], before[index]) << p.manager().getParameterIds()[(int) index];

    // The saved blob must be byte for byte the same, not just the plain values.
    EXPECT_TRUE (p.save() == blobBefore) << "the saved state moved";
    EXPECT_EQ (p.spy.valueNotices, 0);
}

TEST (HostPrecision, AWriteBeyondTheHostsPrecisionStillMovesTheValue)
{
    RunningProcessor p;
    setSessionValues (p);

    for (const auto& id : p.manager().getParameterIds())
    {
        auto* parameter = dynamic_cast<FloatParameter*> (p.manager().getParameter (id));

        // Ranges with an interval are skipped, since a step this small could snap back to the same
        // legal value.
        if (parameter == nullptr || parameter->getNormalisableRange().interval > 0.0f)
            continue;

        const auto before = parameter->getPlainValue();
        const auto normalised = parameter->getValue();
        // The step points towards the middle of 0..1, up below 0.5 and down otherwise, so the
        // written value stays in range.
        const auto step = normalised < 0.5f ? 2.0e-6f : -2.0e-6f;
        p.hostWrite (id, normalised + step);
        EXPECT_NE (parameter->getPlainValue(), before) << id << ": an automation step of two units of the sixth digit";
    }
}

TEST (HostPrecision, EveryParametersPlainValueSurvivesItsNormalisedForm)
{
    // Each legal plain value of every parameter, converted to the normalised value a host holds
    // and written back exactly: the plain value does not move.
    RunningProcessor p;

    for (const auto& id : p.manager().getParameterIds())
    {
        auto* parameter = p.manager().getParameter (id);
        const auto& range = parameter->getNormalisableRange();

        // Sixty-five evenly spaced points from start to end, snapped to legal values; step 32 is
        // the midpoint of the range before snapping.
        for (int step = 0; step <= 64; ++step)
        {
            const auto plain = range.snapToLegalValue (range.start + (range.end - range.start) * static_cast<float> (step) / 64.0f);
            p.manager().setParameterValue (id, plain, false);
            // held is what the parameter keeps after its own conversion, which may differ from
            // plain, so the checks compare against held.
            const auto held = p.value (id);
            // Written back first as the parameter's own normalised value, then as the range's
            // conversion of held; neither write may move it.
            p.hostWrite (id, parameter->getValue());
            EXPECT_EQ (p.value (id), held) << id << " at " << plain;
            p.hostWrite (id, parameter->convertTo0to1 (held));
            EXPECT_EQ (p.value (id), held) << id << " at " << plain << " through convertTo0to1";
        }
    }
}

TEST (HostPrecision, AStateRestoredAndSavedAgainIsTheSameStateOverTwentyCycles)
{
    RunningProcessor session;
    setSessionValues (session);
    // Each cycle restores the latest blob into a fresh processor and saves again; comparing with
    // the first blob catches drift that builds up over cycles.
    auto blob = session.save();
    const auto first = blob;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        RunningProcessor loaded;
        loaded.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        loaded.processBlocks (1);
        loaded.settle();
        blob = loaded.save();
        ASSERT_TRUE (blob == first) << "cycle " << cycle << ": the saved state moved";
    }
}

namespace
{
/** A VST3 host with its transport stopped, as JUCE's VST3 host and wrapper make one: each value
    the plug-in reports from a block goes to the host's copy in the plug-in's controller, which
    writes it back into the parameter on the message thread some time later when it differs from
    the controller's own copy. The test says when each block's reports come back. */
struct Vst3Controller : public juce::AudioProcessorListener
{
    explicit Vst3Controller (juce::AudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        // The controller's copy starts from each parameter's current normalised value, keyed by
        // parameter index.
        for (auto* parameter : processor.getParameters())
            copy[parameter->getParameterIndex()] = parameter->getValue();

        processor.addListener (this);
    }

    ~Vst3Controller() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Only reports made during processBlock are queued; writes from the message thread are
        // not.
        if (inBlock)
            reported.back()[index] = value;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** One block; its reports are held until writeBack. */
    void processBlock (RunningProcessor& p)
    {
        // Each block gets its own report map, so write-backs can be delayed block by block.
        reported.emplace_back();
        inBlock = true;
        p.processBlocks (1);
        inBlock = false;
    }

    /** The host's own write reaches the controller's copy too. */
    void hostWrite (RunningProcessor& p, const juce::String& id, float normalised)
    {
        // The copy is updated before the write, so a later report of this same value is skipped in
        // writeBackOldest.
        copy[p.manager().getParameter (id)->getParameterIndex()] = normalised;
        p.hostWrite (id, normalised);
    }

    /** The reports of the oldest block not yet written back reach the controller. */
    void writeBackOldest()
    {
        ASSERT_FALSE (reported.empty());

        // Reports of the oldest block are applied in index order: a value equal to the copy is
        // skipped, one that differs updates the copy and is written into the parameter only if the
        // parameter holds another value.
        for (const auto& [index, value] : reported.front())
        {
            if (copy[index] == value)
                continue;

            copy[index] = value;
            auto* parameter = processor.getParameters()[index];

            if (parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);
        }

        // Drops the front map, so the next call handles the following block.
        reported.erase (reported.begin());
    }

    juce::AudioProcessor& processor;
    std::map<int, float> copy;
    std::vector<std::map<int, float>> reported;
    bool inBlock = false;
};

// Band 0's twelve toggles, each true when its plain value is not 0.
std::array<bool, 12> bandZeroToggles (RunningProcessor& p)
{
    std::array<bool, 12> toggles {};

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        toggles[(size_t) pitchClass] = p.value (toggleId (pitchClass, 0)) != 0.0f;

    return toggles;
}

// One character per toggle; slotZero gives 100010010000.
std::string describe (const std::array<bool, 12>& toggles)
{
    std::string text;

    for (const auto on : toggles)
        text += on ? '1' : '0';

    return text;
}
} // namespace

TEST (HostView, AVst3WriteBackOfTheSlotLeftThatLandsAfterTheNextSwitchLeavesTheNewSlotItsToggles)
{
    // The wrapper type applies only to the next processor built and is reset straight after, so
    // this processor reports itself as VST3.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    RunningProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (p.processor.wrapperType, juce::AudioProcessor::wrapperType_VST3);
    Vst3Controller controller (p.processor);

    // Four blocks, each followed by a settle and the write-back of that block's reports, leave the
    // controller in step with the processor.
    const auto settle = [&]
    {
        for (int block = 0; block < 4; ++block)
        {
            controller.processBlock (p);
            p.settle();
            controller.writeBackOldest();
        }
    };

    const auto setBandZero = [&] (const std::array<bool, 12>& toggles)
    {
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            controller.hostWrite (p, toggleId (pitchClass, 0), toggles[(size_t) pitchClass] ? 1.0f : 0.0f);

        settle();
    };

    constexpr std::array<bool, 12> slotZero { true, false, false, false, true, false, false, true, false, false, false, false };
    constexpr std::array<bool, 12> slotOne { false, false, true, false, false, true, false, false, false, true, false, false };

    // Slot 1 entered once (so it keeps a scale of its own), then each slot given its scale.
    controller.hostWrite (p, "scale_switch", 0.5f);
    settle();
    controller.hostWrite (p, "scale_switch", 0.0f);
    settle();
    setBandZero (slotZero);
    controller.hostWrite (p, "scale_switch", 0.5f);
    settle();
    setBandZero (slotOne);
    ASSERT_EQ (describe (bandZeroToggles (p)), describe (slotOne));

    // The host changes a toggle while slot 1 plays, then switches to slot 0 and straight back:
    // the reports of the switch to slot 0 come back only after the switch to slot 1.
    auto changed = slotOne;
    // Pitch class 11 turned on while slot 1 plays: the toggles slot 1 should keep.
    changed[11] = true;
    controller.hostWrite (p, toggleId (11, 0), 1.0f);
    settle();

    controller.hostWrite (p, "scale_switch", 0.0f);
    controller.processBlock (p); // the switch to slot 0
    controller.processBlock (p);
    // Slot 0 is in effect, but the reports of both its blocks are still queued.
    ASSERT_EQ (describe (bandZeroToggles (p)), describe (slotZero));

    controller.hostWrite (p, "scale_switch", 0.5f);
    controller.processBlock (p); // the switch to slot 1
    // These two write-backs carry slot 0's toggles from the blocks played in slot 0, arriving only
    // after the switch back to slot 1 has run.
    controller.writeBackOldest();
    controller.writeBackOldest();
    controller.processBlock (p);

    // Every remaining report is delivered before the final settle.
    while (! controller.reported.empty())
        controller.writeBackOldest();

    settle();
    EXPECT_EQ (describe (bandZeroToggles (p)), describe (changed)) << "slot 1 plays with the toggles it had when it was left";
    // Plain 1.0 is slot 1, the slot normalised 0.5 selected.
    EXPECT_EQ (p.value ("scale_switch"), 1.0f);

    // Slot 1 keeps them when it is left and entered again.
    controller.hostWrite (p, "scale_switch", 0.0f);
    settle();
    EXPECT_EQ (describe (bandZeroToggles (p)), describe (slotZero));
    controller.hostWrite (p, "scale_switch", 0.5f);
    settle();
    EXPECT_EQ (describe (bandZeroToggles (p)), describe (changed));
}
