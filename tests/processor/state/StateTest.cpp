/*
 * Checks how the EQ processor saves, restores and rejects its state, what its embedded default
 * preset holds, how its three scale slots keep and copy note toggles, what a preset load keeps
 * from the running instance, and how a detected key becomes toggles and per-band properties. Most
 * tests build a RunningProcessor, change parameters or root-tree properties, and then save or
 * restore. After any change that hands a scale-slot switch to the message thread, they call
 * processBlocks and then settle, in that order, before reading values back. Scales are handled as
 * 12-bit masks in which bit n is pitch class n of one band's toggles.
 */
#include "processor/PluginProcessor.h"
#include "processor/state/StateBlob.h"
#include "tests/support/AllocationCounter.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the JUCE message loop on the calling thread for the given time, so that calls the processor
// posted to the message thread are delivered inside the test.
void pumpMessages (int milliseconds = 100)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A processor that has run its first blocks, so every parameter reached the audio side and
    the first scale-slot switch has happened.
*/
struct RunningProcessor
{
    // The rate and block size must be set and prepareToPlay called before processBlock. Two silent
    // blocks are processed and the message queue is then drained, so every test starts with no
    // slot switch still pending.
    RunningProcessor()
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
        processBlocks (2);
        settle();
    }

    /** Runs the message loop until the scale-slot switch that blocks and restores hand over has
        happened; a fixed wait is not enough on a loaded machine. */
    void settle()
    {
        // The first short pump lets posted work arrive. The loop then keeps pumping for up to 500
        // tries of 10 ms, about five seconds, and stops early once no work is pending.
        pumpMessages (20);

        for (int attempt = 0; attempt < 500 && processor.hasPendingMessageThreadWork(); ++attempt)
            pumpMessages (10);

        // A fatal assertion here only returns from settle. The calling test still continues, but
        // the failure is recorded.
        ASSERT_FALSE (processor.hasPendingMessageThreadWork());
    }

    // Each block is cleared before it is filled, so a level of zero gives silence. Any other level
    // fills both channels of all 512 samples with that constant value.
    void processBlocks (int count, float level = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < count; ++block)
        {
            buffer.clear();

            if (level != 0.0f)
                for (int channel = 0; channel < 2; ++channel)
                    for (int sample = 0; sample < 512; ++sample)
                        buffer.setSample (channel, sample, level);

            processor.processBlock (buffer, midi);
        }
    }

    // Returns the blob exactly as a host would receive it from getStateInformation.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // Gives direct access to the live root tree, so tests can set view and band properties with no
    // undo manager.
    juce::ValueTree& state() { return processor.getParameterManager().getValueTreeState().state; }
    float value (const juce::String& id) { return processor.getParameterManager().getParameterValue (id); }
    void set (const juce::String& id, float plain) { processor.getParameterManager().setParameterValue (id, plain, true); }

    ZelvarEQAudioProcessor processor;
};

// Builds the toggle parameter id by joining the note name of the pitch class, "_id_" and the band
// number, such as "C#/Db_id_0" as used further down.
juce::String toggleId (int pitchClass, int band)
{
    return BandParameterSet::getNoteNames()[pitchClass] + "_id_" + juce::String (band);
}

// Reads the twelve toggles of a band into a mask. A toggle counts as on above 0.5 and sets bit
// pitchClass, so the result can be compared with cMajor or dMajor.
int togglesOf (RunningProcessor& p, int band)
{
    int bits = 0;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (p.value (toggleId (pitchClass, band)) > 0.5f)
            bits |= 1 << pitchClass;
    return bits;
}

// The reverse of togglesOf: bit n of the mask sets pitch class n to 1.0, and a clear bit sets it
// to 0.0, so all twelve toggles of the band are written.
void setToggles (RunningProcessor& p, int band, int bits)
{
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        p.set (toggleId (pitchClass, band), ((bits >> pitchClass) & 1) != 0 ? 1.0f : 0.0f);
}

constexpr int cMajor = 0xAB5;
constexpr int dMajor = 0xAD6; // C#, D, E, F#, G, A, B
} // namespace

// Saves from an instance that was never prepared or processed. The blob has to be a readable tree
// holding the default root properties, the default per-band root and key, and three scale slots
// that hold the toggle masks.
TEST (ProcessorState, AFreshInstanceSavesItsDefaults)
{
    ZelvarEQAudioProcessor processor;
    const auto liveTreeBefore = processor.getParameterManager().getValueTreeState().state.createCopy();
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 10u);
    // The blob is the bare tree stream: its first ten bytes are the type name and its terminating
    // zero, which is why readFromData below can parse the blob directly.
    EXPECT_EQ (std::memcmp (blob.getData(), "ZELVAR_EQ\0", 10), 0);

    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_EQ ((int) tree.getProperty (StateKeys::version), 65792);
    EXPECT_EQ ((int) tree.getProperty (StateKeys::selectedBankIndex), 3);
    EXPECT_TRUE ((bool) tree.getProperty (StateKeys::useSharpNotes));
    EXPECT_EQ ((int) tree.getProperty (StateKeys::fftPosition), 2);
    EXPECT_TRUE ((bool) tree.getProperty (StateKeys::scaleGlobalState));
    EXPECT_TRUE ((bool) tree.getProperty (StateKeys::scaleLockOn));
    EXPECT_TRUE ((bool) tree.getProperty (StateKeys::panelsShowing));
    // The default preset does carry scaleFactor (see the next test), but a saved state must not
    // contain it.
    EXPECT_FALSE (tree.hasProperty (StateKeys::scaleFactor));
    EXPECT_EQ (processor.getSelectedBankIndex(), 3);

    for (int band = 0; band < 6; ++band)
    {
        // Every one of the six bands defaults to root 9 and key selection 1. Later tests rely on
        // these values as "untouched".
        EXPECT_EQ ((int) tree.getProperty (StateKeys::rootNoteSelection (band)), 9);
        EXPECT_EQ ((int) tree.getProperty (StateKeys::keySelection (band)), 1);
    }

    // The default preset stores "smart_q" on, but it does not travel with presets.
    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty (StateKeys::parameterId, "smart_q").getProperty (StateKeys::parameterValue), 0.0);
    EXPECT_NEAR ((double) tree.getChildWithProperty (StateKeys::parameterId, "q_fact_2").getProperty (StateKeys::parameterValue), 50.0, 1.0e-4);
    EXPECT_NEAR ((double) tree.getChildWithProperty (StateKeys::parameterId, "node_center_3").getProperty (StateKeys::parameterValue), 1035.895, 0.01);

    for (int slot = 0; slot < 3; ++slot)
    {
        const auto slotTree = tree.getChildWithName (StateKeys::scaleSlot (slot));
        ASSERT_TRUE (slotTree.isValid()) << slot;
        // Each slot holds 84 properties, among them the 72 toggles (six bands by twelve pitch
        // classes) and the six root notes checked below.
        EXPECT_EQ (slotTree.getNumProperties(), 84) << slot;

        for (int band = 0; band < 6; ++band)
        {
            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
                EXPECT_EQ ((bool) slotTree.getProperty (toggleId (pitchClass, band)), ((cMajor >> pitchClass) & 1) != 0);

            EXPECT_EQ ((int) slotTree.getProperty (StateKeys::rootNoteSelection (band)), 9);
        }
    }

    // Saving left the live tree as it was.
    EXPECT_TRUE (processor.getParameterManager().getValueTreeState().state.isEquivalentTo (liveTreeBefore));
}

// Reads the preset blob that is built into the processor and checks it against the live parameter
// layout, so that every parameter id has a child with that id whose stored plain value equals the
// parameter's default.
TEST (ProcessorState, TheEmbeddedDefaultPresetHoldsEveryParameterDefaultAndTheRootProperties)
{
    const auto blob = ZelvarEQAudioProcessor::getDefaultPresetBlob();
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    ASSERT_TRUE (tree.hasType (StateKeys::treeType));

    EXPECT_DOUBLE_EQ ((double) tree.getProperty (StateKeys::scaleFactor), 1.1272015571594238);
    EXPECT_EQ ((int) tree.getProperty (StateKeys::version), 65792);
    EXPECT_EQ ((int) tree.getProperty (StateKeys::selectedBankIndex), 3);
    EXPECT_TRUE ((bool) tree.getProperty (StateKeys::panelsShowing));

    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();

    for (const auto& id : manager.getParameterIds())
    {
        const auto child = tree.getChildWithProperty (StateKeys::parameterId, id);
        ASSERT_TRUE (child.isValid()) << id;
        auto* parameter = manager.getParameter (id);
        // The default is stored normalised, so it is converted to the plain range before
        // comparison with the stored plain value.
        auto expected = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

        // The preset stores smart_q as on (1.0) even though its parameter default differs, so the
        // expectation is overridden for this one id.
        if (id == "smart_q")
            expected = 1.0;

        EXPECT_NEAR ((double) child.getProperty (StateKeys::parameterValue), expected, 1.0e-5) << id;
    }

    // These ids are checked on their own, in addition to the loop above, and must be present as
    // parameter children in the preset.
    for (const auto* id : { "linear_phase_0", "linear_phase_5", "dynamic_auto_rel0", "dynamic_auto_rel5" })
        EXPECT_TRUE (tree.getChildWithProperty (StateKeys::parameterId, id).isValid()) << id;

    EXPECT_EQ (tree.getChildWithName (StateKeys::currentPresetType).getProperty (StateKeys::currentPresetCategory).toString(), "User");
    EXPECT_EQ (tree.getChildWithName (StateKeys::scaleSlot (2)).getNumProperties(), 84);
}

// Restores a modified state into a second running instance. It then compares every parameter, the
// band-1 toggles and root, the selected band and the view flags, and checks that saving again
// gives an equivalent tree.
TEST (ProcessorState, AHostRestoreIntoANewInstanceRestoresEverything)
{
    RunningProcessor source;
    source.set ("gain_2", 5.0f);
    source.set ("filter_mode_3", 6.0f);
    source.set ("node_center_1", 440.0f);
    source.set ("smart_q", 1.0f);
    source.set ("in_limiter", 1.0f);
    setToggles (source, 1, dMajor);
    source.state().setProperty (StateKeys::selectedBankIndex, 4, nullptr);
    source.state().setProperty (StateKeys::scaleGlobalState, false, nullptr);
    source.state().setProperty (StateKeys::rootNoteSelection (1), 2, nullptr);
    source.state().setProperty (StateKeys::keySelection (1), 0, nullptr);
    source.state().setProperty (StateKeys::useSharpNotes, false, nullptr);
    const auto blob = source.save();

    RunningProcessor target;
    // The restore may hand a slot switch to the message thread, so a block and a settle have to
    // follow before the toggles can be read.
    target.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    target.processBlocks (1);
    target.settle();

    for (const auto& id : source.processor.getParameterManager().getParameterIds())
        EXPECT_FLOAT_EQ (target.value (id), source.value (id)) << id;

    EXPECT_EQ (togglesOf (target, 1), dMajor);
    EXPECT_EQ (target.processor.getSelectedBankIndex(), 4);
    EXPECT_FALSE ((bool) target.state().getProperty (StateKeys::scaleGlobalState));
    EXPECT_EQ ((int) target.state().getProperty (StateKeys::rootNoteSelection (1)), 2);
    EXPECT_FALSE ((bool) target.state().getProperty (StateKeys::useSharpNotes));

    // Saving the restored instance gives the same state again.
    const auto again = target.save();
    // The trees are compared rather than the raw bytes, so property order inside the stream does
    // not matter.
    const auto first = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    const auto second = juce::ValueTree::readFromData (again.getData(), again.getSize());
    EXPECT_TRUE (first.isEquivalentTo (second));
}

// Runs once for each of three normalised values. Each parameter is set as a host would set it, and
// the value the parameter reports at once is recorded. A restore into a fresh instance must
// reproduce that recorded value.
TEST (ProcessorState, EveryParameterReadsBackWhatARestoreGivesIt)
{
    // Hosts set switches and choices to any normalised value; what they then read back must be
    // what the saved state brings back, or a validator's save and restore check fails.
    for (const auto setValue : { 0.382f, 0.618f, 0.07f })
    {
        RunningProcessor source;
        std::vector<float> readBack;

        for (auto* parameter : source.processor.getParameters())
        {
            parameter->setValue (setValue);
            // The listener message follows setValue, as with a host automation change, so the
            // processor's parameter manager sees the change before the save.
            parameter->sendValueChangedMessageToListeners (setValue);
            // readBack is filled in getParameters() order and looked up later through
            // getParameterIndex. This relies on each index equalling the parameter's position in
            // that list.
            readBack.push_back (parameter->getValue());
        }

        const auto blob = source.save();
        RunningProcessor target;
        target.processor.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* parameter : target.processor.getParameters())
        {
            const auto index = (size_t) parameter->getParameterIndex();
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

            // Discrete parameters must match exactly. Continuous ones may differ by float rounding
            // through the plain range and back.
            if (parameter->isDiscrete())
                EXPECT_EQ (parameter->getValue(), readBack[index]) << id << " set to " << setValue;
            else
                EXPECT_NEAR (parameter->getValue(), readBack[index], 1.0e-5f) << id << " set to " << setValue;
        }
    }
}

TEST (ProcessorState, SwitchesHoldExactlyOffOrOn)
{
    ZelvarEQAudioProcessor processor;
    auto* bypass = processor.getParameterManager().getParameter ("int_bypass");

    struct Case { float set; float readBack; };
    // These cases show where the switch flips: 0.382 reads back as off, and 0.5 and above read
    // back as on. 0.0 and 1.0 stay as they are.
    for (const auto c : { Case { 0.382f, 0.0f }, Case { 0.5f, 1.0f }, Case { 0.618f, 1.0f }, Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f } })
    {
        bypass->setValue (c.set);
        EXPECT_EQ (bypass->getValue(), c.readBack) << c.set;
        // getText is given the set value, not the snapped one, so the text has to snap the same
        // way that setValue does.
        EXPECT_EQ (bypass->getText (c.set, 1024), c.readBack != 0.0f ? "On" : "Off") << c.set;
    }

    EXPECT_TRUE (bypass->isBoolean());
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (bypass->getValueForText ("On"), 1.0f);
    EXPECT_EQ (bypass->getValueForText ("Off"), 0.0f);
}

// A blob whose selected band is -1 has to leave the processor reporting band 0 after restore.
TEST (ProcessorState, SelectedBandMinusOneRestoresAsBandZero)
{
    RunningProcessor p;
    auto tree = juce::ValueTree::readFromData (p.save().getData(), p.save().getSize());
    tree.setProperty (StateKeys::selectedBankIndex, -1, nullptr);
    const auto blob = ZelvarEQ::StateBlob::toBlob (tree);
    p.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.processor.getSelectedBankIndex(), 0);
}

// Collects blobs that must all be refused. The state from the good save has to survive each of
// them, with gain_1 at -7 and the selected band at 2, and it must come back unchanged in the final
// save.
TEST (ProcessorState, BadBlobsNeverBecomeTheState)
{
    RunningProcessor p;
    p.set ("gain_1", -7.0f);
    p.state().setProperty (StateKeys::selectedBankIndex, 2, nullptr);
    const auto good = p.save();

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();
    bad.emplace_back ("Z", 1);

    // A fixed seed makes the three noise blobs the same on every run.
    juce::Random random (42);
    for (int length : { 16, 1000, 13000 })
    {
        juce::MemoryBlock noise ((size_t) length);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        bad.push_back (noise);
    }

    // Truncations of the valid blob at 1, 998, 1995 and so on, every 997 bytes, up to its length.
    for (size_t cut = 1; cut < good.getSize(); cut += 997)
        bad.emplace_back (good.getData(), cut);

    juce::ValueTree foreign ("SOMETHING_ELSE");
    foreign.setProperty (StateKeys::selectedBankIndex, 5, nullptr);
    bad.push_back (ZelvarEQ::StateBlob::toBlob (foreign));

    // A type name followed by an absurd property count.
    juce::MemoryOutputStream huge;
    huge.writeString ("ZELVAR_EQ");
    // The valid type name followed by a property count of 0x7fffffff, which a reader has to refuse
    // instead of trying to read that many properties.
    huge.writeCompressedInt (0x7fffffff);
    bad.push_back (huge.getMemoryBlock());

    for (const auto& blob : bad)
    {
        p.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (p.value ("gain_1"), -7.0f) << "blob of " << blob.getSize() << " bytes";
        EXPECT_EQ (p.processor.getSelectedBankIndex(), 2);
    }

    const auto after = p.save();
    EXPECT_TRUE (juce::ValueTree::readFromData (good.getData(), good.getSize())
                     .isEquivalentTo (juce::ValueTree::readFromData (after.getData(), after.getSize())));
}

// A blob that claims detection is on does not turn detection on. After the restore the live flag
// reads false, or is absent with false as its default.
TEST (ProcessorState, DetectionFlagOfABlobFollowsTheProcessor)
{
    RunningProcessor p;
    auto tree = juce::ValueTree::readFromData (p.save().getData(), p.save().getSize());
    tree.setProperty (StateKeys::detectionEnabled, true, nullptr);
    const auto blob = ZelvarEQ::StateBlob::toBlob (tree);

    p.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FALSE ((bool) p.state().getProperty (StateKeys::detectionEnabled, false));
}

// Slot 1 starts out with the default mask, so switching to it shows cMajor on band 0. Switching
// back must bring back the dMajor edit made in slot 0 and leave band 1 as it was.
TEST (ScaleSlots, SwitchingSlotsKeepsEachScale)
{
    RunningProcessor p;
    ASSERT_EQ (p.processor.getActiveScaleSlot(), 0);
    setToggles (p, 0, dMajor);

    // The switch only takes effect after a block has run and the message thread has settled, which
    // is why both calls follow each set.
    p.set ("scale_switch", 1.0f);
    p.processBlocks (1);
    p.settle();
    ASSERT_EQ (p.processor.getActiveScaleSlot(), 1);
    EXPECT_EQ (togglesOf (p, 0), cMajor);

    p.set ("scale_switch", 0.0f);
    p.processBlocks (1);
    p.settle();
    EXPECT_EQ (togglesOf (p, 0), dMajor);
    EXPECT_EQ (togglesOf (p, 1), cMajor);
}

// Copying into the inactive slot 2 leaves the live toggles alone. Copying into the active slot 0
// replaces the live toggles at once, with no block or settle in between.
TEST (ScaleSlots, CopyIntoTheActiveSlotIsAudibleAtOnce)
{
    RunningProcessor p;
    setToggles (p, 2, dMajor);
    p.processor.saveScaleSlot (1);
    setToggles (p, 2, cMajor);

    p.processor.copyScaleSlot (1, 2);
    EXPECT_EQ (togglesOf (p, 2), cMajor);

    p.processor.copyScaleSlot (1, 0);
    EXPECT_EQ (togglesOf (p, 2), dMajor);
}

// The copy is taken from the live toggles and root of slot 0 at the time of the copy. It is not
// taken from what slot 0 held at the last switch, which was cMajor and root 9.
TEST (ScaleSlots, CopyFromTheActiveSlotTakesTheTogglesAsTheyAreNow)
{
    RunningProcessor p;
    ASSERT_EQ (p.processor.getActiveScaleSlot(), 0);
    setToggles (p, 0, dMajor);
    p.state().setProperty (StateKeys::rootNoteSelection (0), 2, nullptr);

    p.processor.copyScaleSlot (0, 1);

    p.set ("scale_switch", 1.0f);
    p.processBlocks (1);
    p.settle();
    ASSERT_EQ (p.processor.getActiveScaleSlot(), 1);
    EXPECT_EQ (togglesOf (p, 0), dMajor) << "the copy holds the notes as edited, not as of the last switch";
    EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (0)), 2);
    EXPECT_EQ (togglesOf (p, 1), cMajor);
}

// With no prepareToPlay and no block, a save still writes the live toggle into slot 0.
TEST (ScaleSlots, SavedSlotMatchesTheTogglesBeforeAudioStarts)
{
    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    manager.setParameterValue ("C#/Db_id_0", 1.0f, true);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_TRUE ((bool) tree.getChildWithName (StateKeys::scaleSlot (0)).getProperty ("C#/Db_id_0"));
}

namespace
{
/** Saves the running state as a preset file, changes the instance, and loads it back. */
void loadAsPreset (RunningProcessor& p, const juce::MemoryBlock& blob)
{
    // The file is written into the real user presets folder under a fixed name, and the same file
    // is overwritten on each call. A block and a settle then let any slot switch from the load
    // finish.
    const auto file = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("State Test.zeq");
    ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    auto* presets = p.processor.getPresetManager();
    ASSERT_TRUE (presets->loadPreset (presets->createPresetInfo (file)));
    p.processBlocks (1);
    p.settle();
}
} // namespace

// The preset is saved with gain_0 at 3, flat note names, FFT position 3 and band 1. The instance
// is then changed before the load. The load must take the gain and the selected band from the
// preset, while smart_q and the three view properties keep their current values.
TEST (PresetLoad, KeepsTheViewPropertiesAndSmartQButTakesTheBandAndParameters)
{
    RunningProcessor p;
    p.set ("gain_0", 3.0f);
    p.state().setProperty (StateKeys::useSharpNotes, false, nullptr);
    p.state().setProperty (StateKeys::fftPosition, 3, nullptr);
    p.state().setProperty (StateKeys::selectedBankIndex, 1, nullptr);
    const auto preset = p.save();

    p.set ("gain_0", -4.0f);
    p.set ("smart_q", 1.0f);
    p.state().setProperty (StateKeys::useSharpNotes, true, nullptr);
    p.state().setProperty (StateKeys::fftPosition, 0, nullptr);
    p.state().setProperty (StateKeys::panelsShowing, false, nullptr);
    p.state().setProperty (StateKeys::selectedBankIndex, 5, nullptr);

    loadAsPreset (p, preset);

    EXPECT_FLOAT_EQ (p.value ("gain_0"), 3.0f);
    EXPECT_FLOAT_EQ (p.value ("smart_q"), 1.0f);
    EXPECT_TRUE ((bool) p.state().getProperty (StateKeys::useSharpNotes));
    EXPECT_EQ ((int) p.state().getProperty (StateKeys::fftPosition), 0);
    EXPECT_FALSE ((bool) p.state().getProperty (StateKeys::panelsShowing));
    EXPECT_EQ (p.processor.getSelectedBankIndex(), 1);
}

// With scaleLockOn true, the current band-0 scale (cMajor, root 9) survives the load. With it
// false, the preset's dMajor and root 2 come in. In both cases the lock flag itself keeps the
// instance's value.
TEST (PresetLoad, KeepCurrentScaleOnAndOff)
{
    struct Case { bool keepScale; int expectedBand0; int expectedRoot0; };

    for (const auto& c : { Case { true, cMajor, 9 }, Case { false, dMajor, 2 } })
    {
        RunningProcessor p;
        setToggles (p, 0, dMajor);
        p.state().setProperty (StateKeys::rootNoteSelection (0), 2, nullptr);
        const auto preset = p.save();

        setToggles (p, 0, cMajor);
        p.state().setProperty (StateKeys::rootNoteSelection (0), 9, nullptr);
        p.state().setProperty (StateKeys::scaleLockOn, c.keepScale, nullptr);

        loadAsPreset (p, preset);

        EXPECT_EQ (togglesOf (p, 0), c.expectedBand0) << "keep scale " << c.keepScale;
        EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (0)), c.expectedRoot0) << "keep scale " << c.keepScale;
        EXPECT_EQ ((bool) p.state().getProperty (StateKeys::scaleLockOn), c.keepScale);
    }
}

// Covers a load into an instance that has never been prepared or processed, so smart_q must be
// kept without any audio-thread step.
TEST (PresetLoad, SmartQIsKeptAlsoWhenNoBlockRuns)
{
    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    juce::MemoryBlock preset;
    processor.getStateInformation (preset);

    manager.setParameterValue ("smart_q", 1.0f, true);
    const auto file = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("Stopped Engine.zeq");
    ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));
    auto* presets = processor.getPresetManager();
    ASSERT_TRUE (presets->loadPreset (presets->createPresetInfo (file)));
    EXPECT_FLOAT_EQ (manager.getParameterValue ("smart_q"), 1.0f);
}

TEST (DetectedKeys, TogglesAndPropertiesForTheSelectedBandOrAllBands)
{
    // As these cases expect, a key from 12 up gives scaleType 1 with root key minus 12, and a
    // lower key gives type 0 with the key as root. For example, 21 gives root 9 and type 1.
    struct Case { bool global; int key; int expectedBits; int root; int type; };
    const Case cases[] {
        { true, 21, cMajor, 9, 1 },        // A minor
        { true, 2, dMajor, 2, 0 },         // D major
        { false, 12 + 3, 0xD6A, 3, 1 },    // D#/Eb minor: C#, D#, F, F#, G#, A#, B
    };

    for (const auto& c : cases)
    {
        RunningProcessor p;
        // A mask with only bit 0 set matches none of the expected scales, so any band left
        // untouched can be recognised.
        for (int band = 0; band < 6; ++band)
            setToggles (p, band, 0x001);

        p.state().setProperty (StateKeys::scaleGlobalState, c.global, nullptr);
        p.state().setProperty (StateKeys::selectedBankIndex, 2, nullptr);

        const auto selection = p.processor.applyDetectedKey (c.key);
        EXPECT_EQ (selection.root, c.root);
        EXPECT_EQ (selection.scaleType, c.type);
        p.processor.storeDetectedScale (selection);

        for (int band = 0; band < 6; ++band)
        {
            // The selected band is 2, so with scaleGlobalState false only band 2 may change. Every
            // other band must keep the marker mask, root 9 and key 1.
            const auto touched = c.global || band == 2;
            EXPECT_EQ (togglesOf (p, band), touched ? c.expectedBits : 0x001) << "key " << c.key << " band " << band;
            EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (band)), touched ? c.root : 9);
            EXPECT_EQ ((int) p.state().getProperty (StateKeys::keySelection (band)), touched ? c.type : 1);
        }
    }
}

// A key of -1 gives a selection with no key, and storing it must leave the saved tree equivalent
// to the one before.
TEST (DetectedKeys, NoKeyChangesNothing)
{
    RunningProcessor p;
    const auto before = p.save();
    const auto selection = p.processor.applyDetectedKey (-1);
    EXPECT_FALSE (selection.hasKey());
    p.processor.storeDetectedScale (selection);
    const auto after = p.save();
    EXPECT_TRUE (juce::ValueTree::readFromData (before.getData(), before.getSize())
                     .isEquivalentTo (juce::ValueTree::readFromData (after.getData(), after.getSize())));
}

// With scaleGlobalState off and selected band -1, storing a detected key changes no band. It must
// also not create properties for band -1, which is checked through both the keys and the property
// count.
TEST (DetectedKeys, WithNoBandSelectedNoBandIsTouchedAndNoPropertyIsMadeUp)
{
    RunningProcessor p;
    for (int band = 0; band < 6; ++band)
        setToggles (p, band, 0x001);

    p.state().setProperty (StateKeys::scaleGlobalState, false, nullptr);
    p.state().setProperty (StateKeys::selectedBankIndex, -1, nullptr);
    const auto propertiesBefore = p.state().getNumProperties();

    p.processor.storeDetectedScale (p.processor.applyDetectedKey (21));

    EXPECT_FALSE (p.state().hasProperty (StateKeys::keySelection (-1)));
    EXPECT_FALSE (p.state().hasProperty (StateKeys::rootNoteSelection (-1)));
    EXPECT_EQ (p.state().getNumProperties(), propertiesBefore);

    for (int band = 0; band < 6; ++band)
    {
        EXPECT_EQ (togglesOf (p, band), 0x001) << band;
        EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (band)), 9) << band;
        EXPECT_EQ ((int) p.state().getProperty (StateKeys::keySelection (band)), 1) << band;
    }
}

// Feeds a six-second chord through processBlock with detection enabled, then turns detection off.
// The detected key must end up in all bands (scaleGlobalState is on) with no heap allocation
// inside any processBlock call.
TEST (DetectedKeys, ADetectionRunOnAnAMinorChordSetsTheScaleWithoutAllocating)
{
    RunningProcessor p;
    p.state().setProperty (StateKeys::scaleGlobalState, true, nullptr);
    p.state().setProperty (StateKeys::detectionEnabled, true, nullptr);
    for (int band = 0; band < 6; ++band)
        setToggles (p, band, 0x001);
    p.processBlocks (1);

    // A, C and E with their octaves, played for six seconds.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const double frequencies[] { 110.0, 220.0, 261.63, 329.63, 440.0, 523.25, 659.26 };
    std::size_t allocations = 0;
    long long position = 0;

    auto render = [&]
    {
        for (int sample = 0; sample < 512; ++sample, ++position)
        {
            double value = 0.0;
            for (const auto frequency : frequencies)
                value += 0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / 44100.0);
            buffer.setSample (0, sample, (float) value);
            buffer.setSample (1, sample, (float) value);
        }
    };

    // 44100 * 6 / 512 comes to 516 blocks, about 5.99 seconds at 44.1 kHz.
    for (int block = 0; block < 44100 * 6 / 512; ++block)
    {
        render();
        // The scope counts only the allocations made during processBlock. render runs before the
        // scope is opened, so its work is not counted.
        const ZelvarTest::AllocationScope scope;
        p.processor.processBlock (buffer, midi);
        allocations += scope.getAllocationCount();
    }

    // The run ends over the blocks after the switch: the transform in progress finishes first.
    p.state().setProperty (StateKeys::detectionEnabled, false, nullptr);
    // Turning detection off does not end the run at once. These 100 blocks, about 1.16 seconds,
    // let the running transform finish before the result is read.
    for (int block = 0; block < 100; ++block)
    {
        render();
        const ZelvarTest::AllocationScope scope;
        p.processor.processBlock (buffer, midi);
        allocations += scope.getAllocationCount();
    }
    p.settle();

    // The allocation count is only checked when the counter works on this build. Otherwise the
    // scale checks still run.
    if (ZelvarTest::AllocationScope::isAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }

    for (int band = 0; band < 6; ++band)
    {
        EXPECT_EQ (togglesOf (p, band), cMajor) << band; // A minor has the notes of C major
        EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (band)), 9);
        EXPECT_EQ ((int) p.state().getProperty (StateKeys::keySelection (band)), 1);
    }
}

// Only three blocks of a constant 0.5, 1536 samples, are given before detection is turned off. The
// band-0 marker mask and root 9 must then stay unchanged, even after 100 more blocks and a settle.
TEST (DetectedKeys, ARunTooShortForAFrameFindsNoKey)
{
    RunningProcessor p;
    setToggles (p, 0, 0x001);
    p.state().setProperty (StateKeys::detectionEnabled, true, nullptr);
    p.processBlocks (3, 0.5f);
    p.state().setProperty (StateKeys::detectionEnabled, false, nullptr);
    p.processBlocks (100, 0.5f);
    p.settle();

    EXPECT_EQ (togglesOf (p, 0), 0x001);
    EXPECT_EQ ((int) p.state().getProperty (StateKeys::rootNoteSelection (0)), 9);
}
