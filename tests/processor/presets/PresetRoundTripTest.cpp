/*
 * Exercises preset saving, loading, host session restore and shared favourites with real processor
 * instances, each inside a scratch home so its files stay apart from others. Parameters are read
 * and written by ID through helpers that search the processor's parameter list and convert between
 * plain and normalised values. A typical test builds one processor, changes values, saves or marks
 * a preset, destroys it, then builds another and checks that the preset, its values and its record
 * in the state tree come back. Message-thread work is drained before announcements or restored
 * presets are checked.
 */
#include "processor/PluginProcessor.h"
#include "processor/presets/FavoritesManager.h"
#include "processor/presets/PresetManager.h"
#include "tests/processor/PresetTestHelpers.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

namespace
{
using ZelvarEQ::PresetInfo;

// Searches every parameter in order, comparing only ranged ones by ID; an unknown ID throws, so a
// misspelled ID fails the test instead of yielding some other parameter.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;

    throw std::runtime_error ("no parameter " + id.toStdString());
}

float plainValue (juce::AudioProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf (processor, id);
    // getValue holds the normalised 0..1 value, so it is mapped back through the parameter's range
    // to the plain number the tests compare against, such as 7.5.
    return parameter.convertFrom0to1 (parameter.getValue());
}

void setPlainValue (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto& parameter = parameterOf (processor, id);
    // setValueNotifyingHost takes 0..1, so the plain value is normalised first; listeners are told
    // as for a host edit.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

/** A scratch home, so that the product folder and the temporary folder are the test's own. */
struct RealProcessorFixture
{
    // scratch is declared before home, so its folder exists when home is pointed at it; members
    // are destroyed in reverse order, so home is undone before the folder goes.
    RealProcessorFixture() : scratch ("roundtrip"), home (scratch.get()) {}

    ZelvarTest::ScratchFolder scratch;
    ZelvarTest::ScopedHome home;
};
} // namespace

TEST (PresetRoundTrip, APresetSavedByOneInstanceLoadsInAnother)
{
    RealProcessorFixture fixture;
    // Everything below relies on the scratch home taking effect, so the test stops here if the
    // data folder lies elsewhere.
    ASSERT_TRUE (ZelvarEQAudioProcessor::getAppDataFolder().isAChildOf (fixture.scratch.get()));

    auto saver = std::make_unique<ZelvarEQAudioProcessor>();
    setPlainValue (*saver, "in_gain", 7.5f);
    setPlainValue (*saver, "out_gain", -3.0f);

    // The name has no extension; the file checked below is built with withFileExtension because
    // the saved file carries .zeq.
    const auto requested = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("Round Trip");
    ASSERT_TRUE (saver->getPresetManager()->savePreset (requested));
    const auto file = requested.withFileExtension (".zeq");
    ASSERT_TRUE (file.existsAsFile());
    // A preset saved in the user presets folder is reported with the category User.
    EXPECT_EQ (saver->getPresetManager()->getCurrentPreset(), PresetInfo (file, "User"));
    // The saver is gone before the loader is built, so the loader can only find the preset on
    // disk.
    saver.reset();

    auto loader = std::make_unique<ZelvarEQAudioProcessor>();
    auto& manager = *loader->getPresetManager();
    EXPECT_NEAR (plainValue (*loader, "in_gain"), 0.0f, 1.0e-4f) << "a new instance starts from the default preset";

    // findPreset looks the preset up in the loader's own list; equality with the query shows the
    // same file under the same category.
    const auto preset = manager.findPreset (PresetInfo (file, "User"));
    ASSERT_EQ (preset, PresetInfo (file, "User"));
    ASSERT_TRUE (manager.loadPreset (preset));

    EXPECT_NEAR (plainValue (*loader, "in_gain"), 7.5f, 1.0e-4f);
    EXPECT_NEAR (plainValue (*loader, "out_gain"), -3.0f, 1.0e-4f);
    EXPECT_EQ (manager.getCurrentPreset(), PresetInfo (file, "User"));
    EXPECT_FALSE (manager.isLoadingPreset());

    // The current preset is also recorded as a child of the parameter state tree, so it travels
    // with the session state.
    const auto record = loader->getParameterManager().getValueTreeState().state.getChildWithName (StateKeys::currentPresetType);
    EXPECT_EQ (record[StateKeys::currentPresetFile].toString(), file.getFullPathName());
    EXPECT_EQ (record[StateKeys::currentPresetCategory].toString(), "User");
}

TEST (PresetRoundTrip, ResetToTheDefaultPresetAnnouncesOneCurrentPreset)
{
    RealProcessorFixture fixture;
    ZelvarEQAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    // A predicate that never holds makes pumpUntil run for its whole limit of 200, letting startup
    // work and its announcements finish before the recorder is attached.
    ZelvarTest::pumpUntil ([] { return false; }, 200);

    // Keeps every currentPresetChanged announcement in order; list changes are ignored.
    struct Recorder : ZelvarEQ::PresetManager::PresetManagerListener
    {
        std::vector<PresetInfo> announced;
        void currentPresetChanged (const PresetInfo& preset) override { announced.push_back (preset); }
        void presetListChanged() override {}
    } recorder;

    manager.addListener (&recorder);
    // Cleared after attaching, in case something was announced before the action under test.
    recorder.announced.clear();
    // Moves in_gain off its default so the reset has a visible effect, checked below.
    setPlainValue (processor, "in_gain", 5.0f);

    processor.resetToDefaultPreset();
    ZelvarTest::pumpUntil ([] { return false; }, 200);

    const auto defaultPreset = PresetInfo (ZelvarEQAudioProcessor::getDefaultPresetFile(), "User");
    ASSERT_EQ (recorder.announced.size(), 1u) << "the record stored inside the default preset is never announced";
    EXPECT_EQ (recorder.announced.front(), defaultPreset);
    EXPECT_EQ (manager.getCurrentPreset(), defaultPreset);
    EXPECT_NEAR (plainValue (processor, "in_gain"), 0.0f, 1.0e-4f);
    EXPECT_FALSE (manager.isLoadingPreset());
    manager.removeListener (&recorder);
}

TEST (PresetRoundTrip, TheCurrentPresetSurvivesAHostRestore)
{
    RealProcessorFixture fixture;
    auto original = std::make_unique<ZelvarEQAudioProcessor>();
    setPlainValue (*original, "in_gain", -6.0f);
    // A subfolder of the presets folder, so the category is Mixing rather than User.
    const auto file = ZelvarEQAudioProcessor::getPresetsFolder().getChildFile ("Mixing/Bus Glue.zeq");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (original->getPresetManager()->savePreset (file));

    juce::MemoryBlock session;
    // The session blob carries both the parameter values and the current preset record.
    original->getStateInformation (session);
    original.reset();

    auto restored = std::make_unique<ZelvarEQAudioProcessor>();
    restored->setStateInformation (session.getData(), (int) session.getSize());

    // The current preset may come back only after message-thread work, so the check polls until it
    // matches.
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return restored->getPresetManager()->getCurrentPreset() == PresetInfo (file, "Mixing"); }));
    EXPECT_NEAR (plainValue (*restored, "in_gain"), -6.0f, 1.0e-4f);

    // A damaged session blob changes neither the state nor the current preset.
    juce::MemoryBlock damaged (session.getData(), session.getSize() / 2);
    restored->setStateInformation (damaged.getData(), (int) damaged.getSize());
    ZelvarTest::pumpFor (50);
    EXPECT_EQ (restored->getPresetManager()->getCurrentPreset(), PresetInfo (file, "Mixing"));
    EXPECT_NEAR (plainValue (*restored, "in_gain"), -6.0f, 1.0e-4f);
}

TEST (PresetRoundTrip, FavouritesAreSharedByInstances)
{
    RealProcessorFixture fixture;
    auto first = std::make_unique<ZelvarEQAudioProcessor>();
    const auto file = ZelvarEQAudioProcessor::getUserPresetsFolder().getChildFile ("Shared.zeq");
    ASSERT_TRUE (first->getPresetManager()->savePreset (file));

    // The second instance exists before the favourite is set, so it must pick up a later change
    // rather than read it at construction.
    auto second = std::make_unique<ZelvarEQAudioProcessor>();
    first->getFavoritesManager()->setFavourite (PresetInfo (file, "User"), true);

    // Both the single lookup and the full list are polled, since the second instance may learn of
    // the change only after message-thread work.
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return second->getFavoritesManager()->isFavourite (PresetInfo (file, "User")); }));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return second->getFavoritesManager()->getFavourites().contains (PresetInfo (file, "User")); }));
}
