#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "tests/processor/PresetTestHelpers.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

/*  The message thread's tick runs what the audio thread handed over (a scale-slot switch, a
    detected scale) while a host thread may restore a state or the user load a preset. Each case
    holds the tick at the point of the race, after it found a request waiting and before it takes
    the lock that restores hold, and runs the restore to its end there; what the restore replaced
    must then never run over the restored state.
*/
namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int cMajor = 0xAB5;
constexpr int dMajor = 0xAD6; // C#, D, E, F#, G, A, B
constexpr int onlyC = 0x001;

juce::String toggleId (int pitchClass, int band)
{
    return BandParameterSet::getNoteNames()[pitchClass] + "_id_" + juce::String (band);
}

/** A processor that has run its first blocks and the first scale-slot switch (slot 0). */
struct Rig
{
    Rig()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processBlocks (2);
        settle();
    }

    ~Rig() { processor.setHandOffDeliveryHook (nullptr); }

    /** Runs the message loop until nothing handed over waits (no block runs meanwhile). */
    void settle() { settled = ZelvarTest::pumpUntil ([this] { return ! processor.hasPendingMessageThreadWork(); }); }

    void processBlocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < count; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    /** Blocks of an A minor chord (A, C and E with octaves) for the key detection. */
    void playAMinorChord (int blocks)
    {
        const double frequencies[] { 110.0, 220.0, 261.63, 329.63, 440.0, 523.25, 659.26 };
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            for (int sample = 0; sample < blockSize; ++sample, ++position)
            {
                double value = 0.0;

                for (const auto frequency : frequencies)
                    value += 0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate);

                buffer.setSample (0, sample, (float) value);
                buffer.setSample (1, sample, (float) value);
            }

            processor.processBlock (buffer, midi);
        }
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::ValueTree& state() { return processor.getParameterManager().getValueTreeState().state; }
    float value (const juce::String& id) { return processor.getParameterManager().getParameterValue (id); }
    void set (const juce::String& id, float plain) { processor.getParameterManager().setParameterValue (id, plain, true); }

    int toggles (int band)
    {
        int bits = 0;

        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            if (value (toggleId (pitchClass, band)) > 0.5f)
                bits |= 1 << pitchClass;

        return bits;
    }

    void setToggles (int band, int bits)
    {
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            set (toggleId (pitchClass, band), ((bits >> pitchClass) & 1) != 0 ? 1.0f : 0.0f);
    }

    void switchSlot (int slot)
    {
        set ("scale_switch", (float) slot);
        processBlocks (1);
        settle();
    }

    ZelvarEQAudioProcessor processor;
    long long position = 0;
    bool settled = false;
};

/** The state of another instance with `slot` active, band 0 holding `band0Toggles` and every band
    showing D major (root 2, type 0); its other slots hold the fresh C major. */
juce::MemoryBlock stateAtSlot (int slot, int band0Toggles)
{
    Rig other;
    other.switchSlot (slot);
    other.setToggles (0, band0Toggles);

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        other.state().setProperty (StateKeys::rootNoteSelection (band), 2, nullptr);
        other.state().setProperty (StateKeys::keySelection (band), 0, nullptr);
    }

    return other.save();
}

int slotToggles (const juce::MemoryBlock& blob, int slot, int band)
{
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize()).getChildWithName (StateKeys::scaleSlot (slot));
    int bits = 0;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if ((bool) tree.getProperty (toggleId (pitchClass, band)))
            bits |= 1 << pitchClass;

    return bits;
}

/** Runs `overtake` to its end the first time the tick holds a request at the point of the race. */
bool overtakeTheFirstDelivery (Rig& rig, std::function<void()> overtake)
{
    auto ran = std::make_shared<bool> (false);

    rig.processor.setHandOffDeliveryHook ([ran, overtake]
    {
        if (! *ran)
        {
            *ran = true;
            overtake();
        }
    });

    rig.settle();
    rig.processor.setHandOffDeliveryHook (nullptr);
    return *ran;
}

/** A host restores on a thread of its own; the tick waits at the point of the race until it is done. */
void restoreOnAHostThread (Rig& rig, const juce::MemoryBlock& blob)
{
    std::thread host ([&] { rig.processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
    host.join();
}
} // namespace

TEST (StaleHandOff, ASlotSwitchARestoreOvertookNeverRunsAndOnePostedAfterItDoes)
{
    Rig rig;
    ASSERT_TRUE (rig.settled);
    const auto restored = stateAtSlot (2, dMajor);

    // Host automation switches to slot 1; the audio thread hands the switch over.
    rig.set ("scale_switch", 1.0f);
    rig.processBlocks (1);
    ASSERT_TRUE (rig.processor.hasPendingMessageThreadWork());

    // No block runs after the restore, as in a host that restores while stopped and reads back.
    ASSERT_TRUE (overtakeTheFirstDelivery (rig, [&] { restoreOnAHostThread (rig, restored); }));
    ASSERT_TRUE (rig.settled);

    EXPECT_FLOAT_EQ (rig.value ("scale_switch"), 2.0f);
    EXPECT_EQ (rig.toggles (0), dMajor) << "slot 1's toggles were loaded over the restored ones";
    const auto saved = rig.save();
    EXPECT_EQ (slotToggles (saved, 2, 0), dMajor);
    EXPECT_EQ (slotToggles (saved, 1, 0), cMajor) << "the restored toggles were stored into slot 1";

    // Switches made after the restore run, and each slot keeps what the restore gave it.
    rig.switchSlot (1);
    EXPECT_EQ (rig.processor.getActiveScaleSlot(), 1);
    EXPECT_EQ (rig.toggles (0), cMajor);
    rig.switchSlot (2);
    EXPECT_EQ (rig.processor.getActiveScaleSlot(), 2);
    EXPECT_EQ (rig.toggles (0), dMajor);
}

TEST (StaleHandOff, ASlotSwitchAPresetLoadOvertookNeverRuns)
{
    struct Case { bool keepCurrentScale; int expectedBand0; };

    // Keeping the current scale, the preset's slot takes the toggles playing when it loads: slot
    // 1's, which the host's switch loaded at its block (the message thread had not followed yet).
    for (const auto& c : { Case { false, dMajor }, Case { true, cMajor } })
    {
        Rig rig;
        ASSERT_TRUE (rig.settled);
        const auto preset = stateAtSlot (2, dMajor);
        const auto file = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("Overtaken Switch.zeq");
        ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));

        rig.setToggles (0, onlyC);
        rig.state().setProperty (StateKeys::scaleLockOn, c.keepCurrentScale, nullptr);
        rig.set ("scale_switch", 1.0f);
        rig.processBlocks (1);
        ASSERT_TRUE (rig.processor.hasPendingMessageThreadWork());

        // The preset browser loads on the message thread, here inside the tick that holds the switch.
        bool loaded = false;
        ASSERT_TRUE (overtakeTheFirstDelivery (rig, [&]
        {
            auto* presets = rig.processor.getPresetManager();
            loaded = presets->loadPreset (presets->createPresetInfo (file));
        }));
        ASSERT_TRUE (loaded);
        ASSERT_TRUE (rig.settled);

        EXPECT_FLOAT_EQ (rig.value ("scale_switch"), 2.0f) << "keep scale " << c.keepCurrentScale;
        EXPECT_EQ (rig.toggles (0), c.expectedBand0) << "keep scale " << c.keepCurrentScale;
        EXPECT_EQ (slotToggles (rig.save(), 1, 0), cMajor) << "keep scale " << c.keepCurrentScale;
    }
}

TEST (StaleHandOff, ADetectedScaleARestoreOvertookNeverShowsAndOneFoundAfterItDoes)
{
    Rig rig;
    ASSERT_TRUE (rig.settled);
    const auto restored = stateAtSlot (0, dMajor);
    rig.state().setProperty (StateKeys::scaleGlobalState, true, nullptr);

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        rig.setToggles (band, onlyC);

    const auto detectAMinor = [&rig]
    {
        rig.state().setProperty (StateKeys::detectionEnabled, true, nullptr);
        rig.playAMinorChord (44100 * 6 / blockSize);
        rig.state().setProperty (StateKeys::detectionEnabled, false, nullptr);
        rig.playAMinorChord (100);
    };

    // The run ends on the audio thread: A minor's toggles are set and its root and type handed over.
    detectAMinor();
    ASSERT_TRUE (rig.processor.hasPendingMessageThreadWork());
    ASSERT_EQ (rig.toggles (0), cMajor);

    ASSERT_TRUE (overtakeTheFirstDelivery (rig, [&] { restoreOnAHostThread (rig, restored); }));
    ASSERT_TRUE (rig.settled);

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        EXPECT_EQ ((int) rig.state().getProperty (StateKeys::rootNoteSelection (band)), 2) << "band " << band;
        EXPECT_EQ ((int) rig.state().getProperty (StateKeys::keySelection (band)), 0) << "band " << band;
    }

    EXPECT_EQ (rig.toggles (0), dMajor);

    // A key found after the restore shows.
    detectAMinor();
    rig.settle();
    ASSERT_TRUE (rig.settled);
    EXPECT_EQ (rig.toggles (0), cMajor);
    EXPECT_EQ ((int) rig.state().getProperty (StateKeys::rootNoteSelection (0)), 9);
    EXPECT_EQ ((int) rig.state().getProperty (StateKeys::keySelection (0)), 1);
}

/*  A host's slot switch plays at its block, and the message thread follows later. Whatever happens
    in between (a toggle the host sets, a save, a paste in the editor, a restore, a switch back)
    leaves the slots and toggles as if the message thread had followed at once. Each case: slot 0
    holds D major on band 0 as the user edited it, slot 2 only C, slot 1 the fresh C major; the
    host switches to slot 1 and a block runs, then the case's step, then the message thread runs.
*/
namespace
{
struct OnItsWayCase
{
    const char* name;
    std::function<void (Rig&)> meanwhile;
    int band0Toggles;
    float scaleSwitch;
    int slot0Band0;
    int slot1Band0;
};

void PrintTo (const OnItsWayCase& c, std::ostream* os) { *os << c.name; }

constexpr int dSharp = 1 << 3; // in neither C major nor D major

class ASlotSwitchOnItsWay : public ::testing::TestWithParam<OnItsWayCase>
{
};

TEST_P (ASlotSwitchOnItsWay, LeavesTheSlotsAsIfTheMessageThreadHadFollowedAtOnce)
{
    const auto& c = GetParam();
    Rig rig;
    ASSERT_TRUE (rig.settled);
    rig.setToggles (0, onlyC);
    rig.processor.saveScaleSlot (2);
    rig.setToggles (0, dMajor);

    rig.set ("scale_switch", 1.0f);
    rig.processBlocks (1);
    ASSERT_TRUE (rig.processor.hasPendingMessageThreadWork());
    EXPECT_EQ (rig.toggles (0), cMajor) << "slot 1 plays from the block of the switch";

    c.meanwhile (rig);
    rig.processBlocks (1);
    rig.settle();
    ASSERT_TRUE (rig.settled);

    EXPECT_EQ (rig.toggles (0), c.band0Toggles);
    EXPECT_FLOAT_EQ (rig.value ("scale_switch"), c.scaleSwitch);
    const auto saved = rig.save();
    EXPECT_EQ (slotToggles (saved, 0, 0), c.slot0Band0) << "slot 0";
    EXPECT_EQ (slotToggles (saved, 1, 0), c.slot1Band0) << "slot 1";

    // From the next block on, the chain plays what the parameters hold.
    rig.processBlocks (1);
    const auto inKey = rig.processor.getEffect().getBandValues (0).inKey;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_EQ (inKey[(size_t) pitchClass], ((c.band0Toggles >> pitchClass) & 1) != 0) << "pitch class " << pitchClass;
}

/** The host changes a toggle and switches slots before one block, in either order: the block
    takes the parameter changes before the switch, so the toggle goes with the slot left. */
TEST (Order, AToggleTheHostChangesInTheBlockOfASwitchStaysWithTheSlotLeft)
{
    for (const auto toggleFirst : { true, false })
    {
        SCOPED_TRACE (toggleFirst ? "toggle written first" : "switch written first");
        Rig rig;
        ASSERT_TRUE (rig.settled);
        rig.setToggles (0, dMajor);
        rig.processBlocks (1);
        rig.settle();

        if (toggleFirst)
            rig.set (toggleId (3, 0), 1.0f);

        rig.set ("scale_switch", 1.0f);

        if (! toggleFirst)
            rig.set (toggleId (3, 0), 1.0f);

        rig.processBlocks (1);
        EXPECT_EQ (rig.toggles (0), cMajor) << "slot 1 plays from the block of the switch";
        rig.processBlocks (1);
        rig.settle();
        EXPECT_EQ (rig.toggles (0), cMajor);
        EXPECT_EQ (slotToggles (rig.save(), 0, 0), dMajor | dSharp) << "slot 0 as it was left";

        rig.set ("scale_switch", 0.0f);
        rig.processBlocks (2);
        rig.settle();
        EXPECT_EQ (rig.toggles (0), dMajor | dSharp) << "slot 0 comes back with the toggle";
        const auto inKey = rig.processor.getEffect().getBandValues (0).inKey;

        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            EXPECT_EQ (inKey[(size_t) pitchClass], (((dMajor | dSharp) >> pitchClass) & 1) != 0) << "pitch class " << pitchClass;
    }
}

/** Saves before the message thread follows, then restores that state once it has. */
void saveAndRestoreIntoTheRig (Rig& rig)
{
    const auto blob = rig.save();
    rig.settle();
    restoreOnAHostThread (rig, blob);
}

INSTANTIATE_TEST_SUITE_P (
    Order,
    ASlotSwitchOnItsWay,
    ::testing::Values (
        OnItsWayCase { "nothing_else", [] (Rig&) {}, cMajor, 1.0f, dMajor, cMajor },
        OnItsWayCase { "the_host_sets_a_toggle", [] (Rig& rig) { rig.set (toggleId (3, 0), 1.0f); }, cMajor | dSharp, 1.0f, dMajor, cMajor | dSharp },
        OnItsWayCase { "the_host_switches_back", [] (Rig& rig) { rig.set ("scale_switch", 0.0f); }, dMajor, 0.0f, dMajor, cMajor },
        OnItsWayCase { "the_editor_pastes_slot_2_into_slot_1", [] (Rig& rig) { rig.processor.copyScaleSlot (2, 1); }, onlyC, 1.0f, dMajor, onlyC },
        OnItsWayCase { "a_state_is_saved_and_restored", saveAndRestoreIntoTheRig, cMajor, 1.0f, dMajor, cMajor },
        OnItsWayCase { "a_host_restores_another_state", [] (Rig& rig) { restoreOnAHostThread (rig, stateAtSlot (2, onlyC)); }, onlyC, 2.0f, cMajor, cMajor }),
    ZelvarTest::CaseName {});
} // namespace
