#include "processor/presets/PresetManager.h"
#include "processor/state/StateBlob.h"
#include "tests/processor/PresetTestHelpers.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace ZelvarEQ
{
inline void PrintTo (const PresetInfo& preset, std::ostream* os)
{
    *os << "{" << preset.file.getFullPathName().toStdString() << ", " << preset.name.toString().toStdString()
        << ", " << preset.category.toString().toStdString() << "}";
}
} // namespace ZelvarEQ

namespace
{
using ZelvarEQ::PresetInfo;
using ZelvarEQ::PresetManager;
using ZelvarTest::ScratchFolder;
using ZelvarTest::StateTestProcessor;

struct RecordingListener : PresetManager::PresetManagerListener
{
    juce::Array<PresetInfo> currentChanges;
    int listChanges = 0;

    void currentPresetChanged (const PresetInfo& preset) override { currentChanges.add (preset); }
    void presetListChanged() override { ++listChanges; }
};

/** A processor, its manager and a presets root in a scratch folder. */
struct Fixture
{
    explicit Fixture (juce::TimeSliceThread* thread = nullptr, const char* purpose = "presets")
        : scratch (purpose),
          root (scratch / "Presets")
    {
        root.createDirectory();
        createManager (thread);
    }

    void createManager (juce::TimeSliceThread* thread)
    {
        manager = std::make_unique<PresetManager> (processor, &processor.state, root, ".zeq", thread, nullptr);
        processor.loadingQuery = [this] { return manager->isLoadingPreset(); };
    }

    /** Writes a preset file whose gain is the given value, from a separate processor. */
    juce::File writePreset (const juce::String& relativePath, float gain)
    {
        StateTestProcessor source;
        source.setGain (gain);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        const auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (blob.getData(), blob.getSize());
        return file;
    }

    juce::ValueTree record() const { return processor.state.state.getChildWithName (StateKeys::currentPresetType); }

    ScratchFolder scratch;
    juce::File root;
    StateTestProcessor processor;
    std::unique_ptr<PresetManager> manager;
};

juce::StringArray namesOf (const juce::Array<PresetInfo>& presets)
{
    juce::StringArray names;

    for (const auto& preset : presets)
        names.add (preset.name.toString());

    return names;
}

/** Character-code order, written out independently of juce::String's comparison. */
bool codePointLess (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    for (;;)
    {
        const auto ca = pa.getAndAdvance();
        const auto cb = pb.getAndAdvance();

        if (ca != cb)
            return (juce::uint32) ca < (juce::uint32) cb;

        if (ca == 0)
            return false;
    }
}

juce::StringArray sortedByCodePoint (juce::StringArray names)
{
    std::sort (names.begin(), names.end(), codePointLess);
    return names;
}

const juce::String bassUnicode { juce::CharPointer_UTF8 ("B\xc3\xa4ss Dr\xc3\xbcm") };
const juce::String unicodePreset { juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "de \xe9\x9f\xb3") };
} // namespace

TEST (PresetManagerScan, AnEmptyRootHasOnlyAllAndUser)
{
    Fixture fixture;
    EXPECT_EQ (fixture.manager->getCategories(), juce::StringArray ({ "All", "User" }));
    EXPECT_EQ (fixture.manager->getNumCategories(), 2);
    EXPECT_TRUE (fixture.manager->getPresets ("All").isEmpty());
    EXPECT_TRUE (fixture.root.getChildFile ("User").isDirectory());

    fixture.manager->selectAdjacentPreset (true);
    fixture.manager->selectAdjacentPreset (false);
    EXPECT_EQ (fixture.processor.numRestores, 0);
    EXPECT_TRUE (fixture.manager->getCurrentPreset().isNoPreset());
}

TEST (PresetManagerScan, CategoriesAndPresetsFollowTheFolderNames)
{
    Fixture fixture;
    struct Entry { juce::String path; const char* category; const char* name; };

    // Files that become presets, with the category and name each must get.
    const std::vector<Entry> presets {
        { "Bass/Alpha.zeq", "Bass", "Alpha" },
        { "Bass/Beta.zeq", "Bass", "Beta" },
        { "Keys/Gamma.zeq", "Keys", "Gamma" },
        { "Keys/deep/er/Delta.zeq", "Keys", "Delta" },
        { "Solo.zeq", "Solo.zeq", "Solo" },
        { "Zeta/Z one.zeq", "Zeta", "Z one" },
        { "alpha/a.zeq", "alpha", "a" },
        { "User/Mine.zeq", "User", "Mine" },
        { bassUnicode + "/" + unicodePreset + ".zeq", nullptr, nullptr },
    };

    // Files that must not: another extension or case, reserved names, no name, a temporary file.
    const juce::StringArray ignored {
        "Keys/readme.txt", "Keys/Upper.ZEQ", "Keys/deep/Gamma.zeq",
        "All/x.zeq", "Favourites/y.zeq", "No Preset/z.zeq", "Keys/No Preset.zeq",
        "Keys/.zeq", "Keys/.Gamma.zeq.tmp-1234", "Keys/Gamma.zeq.bak"
    };

    for (const auto& entry : presets)
        fixture.writePreset (entry.path, 0.1f);

    for (const auto& path : ignored)
        fixture.writePreset (path, 0.2f);

    EXPECT_TRUE (fixture.manager->scanPresets());
    EXPECT_FALSE (fixture.manager->scanPresets()) << "a second scan finds nothing new";

    juce::StringArray expectedCategories { "Bass", "Keys", "Solo.zeq", "Zeta", "alpha", "User", bassUnicode };
    expectedCategories = sortedByCodePoint (expectedCategories);
    expectedCategories.insert (0, "All");
    EXPECT_EQ (fixture.manager->getCategories(), expectedCategories);
    EXPECT_EQ (fixture.manager->getNumCategories(), expectedCategories.size());

    juce::StringArray expectedNames;

    for (const auto& entry : presets)
    {
        const juce::String category = entry.category != nullptr ? juce::String (entry.category) : bassUnicode;
        const juce::String name = entry.name != nullptr ? juce::String (entry.name) : unicodePreset;
        expectedNames.add (name);

        const auto found = fixture.manager->findPreset (PresetInfo (fixture.root.getChildFile (entry.path), juce::Identifier (category)));
        EXPECT_EQ (found.name.toString(), name) << entry.path;
        EXPECT_EQ (found.category.toString(), category) << entry.path;
        EXPECT_EQ (found.file, fixture.root.getChildFile (entry.path)) << entry.path;
    }

    EXPECT_EQ (namesOf (fixture.manager->getPresets ("All")), sortedByCodePoint (expectedNames));
    EXPECT_EQ (namesOf (fixture.manager->getPresets ("Keys")), juce::StringArray ({ "Delta", "Gamma" }));
    EXPECT_EQ (fixture.manager->getPresets ("Keys")[1].file, fixture.root.getChildFile ("Keys/Gamma.zeq")) << "the shallower file wins";
    EXPECT_TRUE (fixture.manager->getPresets ("Nowhere").isEmpty());
    EXPECT_TRUE (fixture.manager->getPresets ("Favourites").isEmpty());
}

TEST (PresetManagerScan, FindPresetPrefersTheQueriedCategory)
{
    Fixture fixture;
    fixture.writePreset ("Bass/Twin.zeq", 0.1f);
    fixture.writePreset ("Keys/Twin.zeq", 0.2f);
    fixture.manager->scanPresets();

    const struct { const char* category; const char* expected; } cases[] {
        { "Keys", "Keys" },
        { "Bass", "Bass" },
        { "Elsewhere", "Bass" }, // the first category in key order
    };

    for (const auto& testCase : cases)
    {
        const auto found = fixture.manager->findPreset (PresetInfo (juce::File ("/x/Twin.zeq"), juce::Identifier (testCase.category)));
        EXPECT_EQ (found.category.toString(), juce::String (testCase.expected)) << testCase.category;
    }

    EXPECT_TRUE (fixture.manager->findPreset (PresetInfo (juce::File ("/x/Missing.zeq"), "Bass")).isNoPreset());
    EXPECT_EQ (namesOf (fixture.manager->getPresets ("All")), juce::StringArray ({ "Twin", "Twin" }));
}

TEST (PresetManagerScan, CategoryForFile)
{
    Fixture fixture;
    const auto& root = fixture.root;

    const struct { juce::File file; juce::String expected; } cases[] {
        { root.getChildFile ("Bass/A.zeq"), "Bass" },
        { root.getChildFile ("Bass/x/y/A.zeq"), "Bass" },
        { root.getChildFile ("A.zeq"), "A.zeq" },
        { fixture.scratch / "Elsewhere/A.zeq", "User" },
        { juce::File ("/A.zeq"), "User" },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (fixture.manager->getCategoryForFile (testCase.file).toString(), testCase.expected) << testCase.file.getFullPathName();
}

TEST (PresetManagerScan, SymbolicLinksNeverLeadOutOfTheRoot)
{
    Fixture fixture;
    ScratchFolder outside ("outside");
    const auto outsideFile = outside / "Secret.zeq";
    fixture.writePreset ("Keys/Real.zeq", 0.3f).copyFileTo (outsideFile);
    (outside / "Folder").createDirectory();
    outsideFile.copyFileTo (outside / "Folder/Hidden.zeq");

    ASSERT_TRUE (outsideFile.createSymbolicLink (fixture.root.getChildFile ("Keys/LinkOut.zeq"), true));
    ASSERT_TRUE ((outside / "Folder").createSymbolicLink (fixture.root.getChildFile ("Linked"), true));
    ASSERT_TRUE (fixture.root.getChildFile ("Pads").createDirectory());
    ASSERT_TRUE (fixture.root.getChildFile ("Keys/Real.zeq").createSymbolicLink (fixture.root.getChildFile ("Pads/LinkIn.zeq"), true));
    // A loop back to the root must not be followed for ever.
    ASSERT_TRUE (fixture.root.createSymbolicLink (fixture.root.getChildFile ("Keys/Loop"), true));

    fixture.manager->scanPresets();

    EXPECT_EQ (namesOf (fixture.manager->getPresets ("All")), juce::StringArray ({ "LinkIn", "Real" }));
    EXPECT_FALSE (fixture.manager->loadPreset (PresetInfo (fixture.root.getChildFile ("Keys/LinkOut.zeq"), "Keys")));
    EXPECT_FALSE (fixture.manager->loadPreset (PresetInfo (fixture.root.getChildFile ("Linked/Hidden.zeq"), "Linked")));
    EXPECT_EQ (fixture.processor.numRestores, 0);
}

TEST (PresetManagerWatch, ChangesOnDiskAppearWithinTheRescanPeriod)
{
    juce::TimeSliceThread thread ("File Watcher Thread");
    thread.startThread();
    Fixture fixture (&thread);
    RecordingListener listener;
    fixture.manager->addListener (&listener);

    auto hasPreset = [&] (const char* category, const char* name)
    {
        return namesOf (fixture.manager->getPresets (category)).contains (name);
    };

    const auto added = fixture.writePreset ("Pads/Warm Pad.zeq", 0.4f);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return hasPreset ("Pads", "Warm Pad") && listener.listChanges > 0; }));

    const int changesBefore = listener.listChanges;
    ASSERT_TRUE (added.moveFileTo (added.getSiblingFile ("Cold Pad.zeq")));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return hasPreset ("Pads", "Cold Pad") && ! hasPreset ("Pads", "Warm Pad"); }));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return listener.listChanges > changesBefore; }));

    // The last file of a category takes the category with it; "User" always stays.
    fixture.writePreset ("User/Mine.zeq", 0.5f);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return hasPreset ("User", "Mine"); }));
    ASSERT_TRUE (fixture.root.getChildFile ("Pads/Cold Pad.zeq").deleteFile());
    ASSERT_TRUE (fixture.root.getChildFile ("User/Mine.zeq").deleteFile());
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return fixture.manager->getCategories() == juce::StringArray ({ "All", "User" }); }));

    fixture.manager->removeListener (&listener);
    fixture.manager.reset();
    thread.stopThread (2000);
}

TEST (PresetManagerLoadSave, SaveThenLoadRestoresTheState)
{
    Fixture fixture;
    RecordingListener listener;
    fixture.manager->addListener (&listener);
    ASSERT_EQ (listener.currentChanges.size(), 1) << "addListener reports the current preset at once";
    EXPECT_TRUE (listener.currentChanges[0].isNoPreset());

    fixture.processor.setGain (0.25f);
    const auto requested = fixture.root.getChildFile ("User/My Preset");
    ASSERT_TRUE (fixture.manager->savePreset (requested));

    const auto saved = requested.getSiblingFile ("My Preset.zeq");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (requested.exists());

    // The saved blob names its own file as the current preset.
    const auto blob = ZelvarEQ::StateBlob::readFile (saved);
    ASSERT_TRUE (blob.has_value());
    const auto savedTree = ZelvarEQ::StateBlob::parse (blob->getData(), blob->getSize());
    ASSERT_TRUE (savedTree.has_value());
    EXPECT_EQ (savedTree->getChildWithName (StateKeys::currentPresetType)[StateKeys::currentPresetFile].toString(), saved.getFullPathName());
    EXPECT_EQ (savedTree->getChildWithName (StateKeys::currentPresetType)[StateKeys::currentPresetCategory].toString(), "User");

    EXPECT_EQ (fixture.manager->getCurrentPreset(), PresetInfo (saved, "User"));
    EXPECT_EQ (listener.currentChanges.getLast(), PresetInfo (saved, "User"));
    EXPECT_TRUE (namesOf (fixture.manager->getPresets ("User")).contains ("My Preset"));

    fixture.processor.setGain (0.75f);
    fixture.manager->setCurrentPreset ({}, "No Preset");
    EXPECT_TRUE (fixture.manager->getCurrentPreset().isNoPreset());

    ASSERT_TRUE (fixture.manager->loadPreset (fixture.manager->getPresets ("User")[0]));
    EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.25f);
    EXPECT_TRUE (fixture.processor.restoreWasPresetLoad);
    EXPECT_FALSE (fixture.manager->isLoadingPreset());
    EXPECT_EQ (fixture.manager->getCurrentPreset(), PresetInfo (saved, "User"));
    EXPECT_EQ (fixture.record()[StateKeys::currentPresetFile].toString(), saved.getFullPathName());
    EXPECT_EQ (fixture.record()[StateKeys::currentPresetCategory].toString(), "User");

    fixture.manager->removeListener (&listener);
}

TEST (PresetManagerLoadSave, ExtensionIsAlwaysAdded)
{
    Fixture fixture;

    const struct { const char* requested; const char* written; } cases[] {
        { "User/Plain", "User/Plain.zeq" },
        { "User/My.Preset", "User/My.Preset.zeq" },
        { "User/Done.zeq", "User/Done.zeq" },
        { "New Folder/Fresh", "New Folder/Fresh.zeq" },
    };

    for (const auto& testCase : cases)
    {
        EXPECT_TRUE (fixture.manager->savePreset (fixture.root.getChildFile (testCase.requested))) << testCase.requested;
        EXPECT_TRUE (fixture.root.getChildFile (testCase.written).existsAsFile()) << testCase.written;
    }

    EXPECT_EQ (fixture.manager->getCurrentPreset().category.toString(), "New Folder");
}

TEST (PresetManagerLoadSave, SavingOverAPresetReplacesIt)
{
    Fixture fixture;
    const auto file = fixture.writePreset ("User/Same.zeq", 0.1f);
    fixture.manager->scanPresets();

    fixture.processor.setGain (0.9f);
    ASSERT_TRUE (fixture.manager->savePreset (file));

    StateTestProcessor other;
    const auto blob = ZelvarEQ::StateBlob::readFile (file);
    ASSERT_TRUE (blob.has_value());
    other.setStateInformation (blob->getData(), (int) blob->getSize());
    EXPECT_FLOAT_EQ (other.getGain(), 0.9f);
    EXPECT_EQ (fixture.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary file is left behind";
    EXPECT_EQ (fixture.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PresetManagerLoadSave, AdjacentPresetsWrapAround)
{
    Fixture fixture;
    fixture.writePreset ("Bass/Alpha.zeq", 0.1f);
    fixture.writePreset ("Bass/Beta.zeq", 0.2f);
    fixture.writePreset ("Keys/Gamma.zeq", 0.3f);
    fixture.manager->scanPresets();

    auto select = [&] (const char* category, const char* name)
    {
        fixture.manager->setCurrentPreset (fixture.root.getChildFile (juce::String (category) + "/" + name + ".zeq"), juce::Identifier (category));
    };

    const struct { const char* category; const char* name; bool next; const char* expected; float gain; } cases[] {
        { "Bass", "Beta", true, "Gamma", 0.3f },
        { "Keys", "Gamma", true, "Alpha", 0.1f },   // past the last category, the empty "User" skipped
        { "Bass", "Alpha", false, "Gamma", 0.3f },
        { "Keys", "Gamma", false, "Beta", 0.2f },
        { "Bass", "Alpha", true, "Beta", 0.2f },
        { "Bass", "Renamed", true, "Alpha", 0.1f }, // a name the category lacks: its first preset
        { "Bass", "Renamed", false, "Alpha", 0.1f },
        { "Gone", "Whatever", false, "Alpha", 0.1f }, // an unknown category: the very first preset
    };

    for (const auto& testCase : cases)
    {
        select (testCase.category, testCase.name);
        fixture.manager->selectAdjacentPreset (testCase.next);
        const auto trace = juce::String (testCase.category) + "/" + testCase.name + (testCase.next ? " next" : " previous");
        EXPECT_EQ (fixture.manager->getCurrentPreset().name.toString(), juce::String (testCase.expected)) << trace;
        EXPECT_FLOAT_EQ (fixture.processor.getGain(), testCase.gain) << trace;
    }
}

TEST (PresetManagerLoadSave, ASinglePresetIsItsOwnNeighbour)
{
    Fixture fixture;
    fixture.writePreset ("User/Only.zeq", 0.6f);
    fixture.manager->scanPresets();
    fixture.manager->setCurrentPreset (fixture.root.getChildFile ("User/Only.zeq"), "User");

    for (const bool next : { true, false })
    {
        fixture.processor.setGain (0.0f);
        fixture.manager->selectAdjacentPreset (next);
        EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.6f);
        EXPECT_EQ (fixture.manager->getCurrentPreset().name.toString(), "Only");
    }
}

TEST (PresetManagerFaults, BadPresetFilesAreRefusedWithoutChange)
{
    Fixture fixture;
    ScratchFolder outside ("outside");
    const auto good = fixture.writePreset ("User/Good.zeq", 0.2f);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    fixture.manager->scanPresets();
    ASSERT_TRUE (fixture.manager->loadPreset (fixture.manager->getPresets ("User")[0]));
    fixture.processor.setGain (0.8f);
    const auto recordBefore = fixture.record().createCopy();

    const auto foreign = ZelvarEQ::StateBlob::toBlob (juce::ValueTree ("SOMETHING_ELSE"));
    juce::MemoryBlock random (2048);
    juce::Random generator (42);
    generator.fillBitsRandomly (random.getData(), random.getSize());
    juce::MemoryBlock huge (goodBytes);
    huge.setSize (ZelvarEQ::StateBlob::maxBlobSize + 1, true);

    struct Case { const char* label; juce::File file; juce::MemoryBlock content; };
    const std::vector<Case> cases {
        { "empty file", fixture.root.getChildFile ("User/Empty.zeq"), {} },
        { "truncated", fixture.root.getChildFile ("User/Torn.zeq"), juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() - 7) },
        { "trailing bytes", fixture.root.getChildFile ("User/Long.zeq"), [&] { auto b = goodBytes; b.append ("xx", 2); return b; }() },
        { "foreign tree", fixture.root.getChildFile ("User/Foreign.zeq"), foreign },
        { "random bytes", fixture.root.getChildFile ("User/Noise.zeq"), random },
        { "over the size cap", fixture.root.getChildFile ("User/Huge.zeq"), huge },
        { "outside the root", outside / "Outside.zeq", goodBytes },
        { "missing file", fixture.root.getChildFile ("User/Missing.zeq"), {} },
    };

    for (const auto& testCase : cases)
    {
        if (std::string (testCase.label) != "missing file")
        {
            juce::FileOutputStream out (testCase.file);
            ASSERT_TRUE (out.openedOk()) << testCase.label;
            out.write (testCase.content.getData(), testCase.content.getSize());
        }

        const auto restoresBefore = fixture.processor.numRestores;
        EXPECT_FALSE (fixture.manager->loadPreset (PresetInfo (testCase.file, fixture.manager->getCategoryForFile (testCase.file)))) << testCase.label;
        EXPECT_EQ (fixture.processor.numRestores, restoresBefore) << testCase.label;
        EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.8f) << testCase.label;
        EXPECT_TRUE (fixture.record().isEquivalentTo (recordBefore)) << testCase.label;
    }

    // None of the damaged files enters the catalogue either.
    fixture.manager->refreshPresets();
    EXPECT_EQ (namesOf (fixture.manager->getPresets ("User")).size(), 7) << "the catalogue lists files; loading checks them";
}

TEST (PresetManagerFaults, SavesNeverLeaveThePresetsRoot)
{
    Fixture fixture;
    ScratchFolder outside ("outside");
    ASSERT_TRUE (outside.get().createSymbolicLink (fixture.root.getChildFile ("User/LinkOut"), true));

    const struct { const char* label; juce::File file; } cases[] {
        { "parent steps", fixture.root.getChildFile ("User").getChildFile ("../../Escaped") },
        { "absolute path", outside / "Absolute" },
        { "linked folder", fixture.root.getChildFile ("User/LinkOut/Through") },
        { "the root itself", fixture.root },
        { "reserved category All", fixture.root.getChildFile ("All/X") },
        { "reserved category Favourites", fixture.root.getChildFile ("Favourites/X") },
        { "reserved name", fixture.root.getChildFile ("User/No Preset") },
        { "empty name", fixture.root.getChildFile ("User/.zeq") },
        { "no file", juce::File() },
    };

    const auto currentBefore = fixture.manager->getCurrentPreset();

    for (const auto& testCase : cases)
        EXPECT_FALSE (fixture.manager->savePreset (testCase.file)) << testCase.label;

    EXPECT_EQ (outside.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (fixture.scratch.get().getChildFile ("Escaped.zeq").exists());
    EXPECT_FALSE (fixture.root.getChildFile ("All").exists());
    EXPECT_EQ (fixture.manager->getCurrentPreset(), currentBefore);
    EXPECT_FALSE (fixture.record().isValid()) << "no failed save touched the current-preset record";
}

TEST (PresetManagerFaults, AFailedWriteKeepsTheOldFileAndTheCurrentPreset)
{
    Fixture fixture;
    const auto file = fixture.writePreset ("User/Keep.zeq", 0.3f);
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));
    fixture.manager->scanPresets();
    ASSERT_TRUE (fixture.manager->loadPreset (fixture.manager->findPreset (PresetInfo (file, "User"))));
    const auto currentBefore = fixture.manager->getCurrentPreset();

    fixture.processor.setGain (0.95f);

    // A file-size limit makes every write beyond a few bytes fail, whoever the user is.
    struct rlimit oldLimit {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &oldLimit), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tiny = oldLimit;
    tiny.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    const auto saved = fixture.manager->savePreset (file);
    const auto savedNew = fixture.manager->savePreset (fixture.root.getChildFile ("User/New"));

    setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (saved);
    EXPECT_FALSE (savedNew);

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, original);
    EXPECT_FALSE (fixture.root.getChildFile ("User/New.zeq").exists());
    EXPECT_EQ (fixture.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary files are removed";
    EXPECT_EQ (fixture.manager->getCurrentPreset(), currentBefore);
}

TEST (PresetManagerFaults, AFolderThatCannotBeWrittenFailsTheSave)
{
    Fixture fixture;
    const auto blocker = fixture.root.getChildFile ("User/Blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    EXPECT_FALSE (fixture.manager->savePreset (blocker.getChildFile ("Inside")));
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_FALSE (fixture.record().isValid());

    // On a full disk, saving over an existing preset fails and leaves the old file whole, no
    // temporary file beside it and no current preset.
    const auto file = fixture.writePreset ("Full/Old.zeq", 0.4f);
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));
    ASSERT_GT (original.getSize(), 64u);
    fixture.processor.setGain (0.9f);

    {
        const ZelvarTest::ScopedFullDisk fullDisk (64);
        ASSERT_TRUE (fullDisk.wasApplied());
        EXPECT_FALSE (fixture.manager->savePreset (file));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, original);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (fixture.record().isValid());

    // With room again the same save goes through.
    EXPECT_TRUE (fixture.manager->savePreset (file));
    EXPECT_TRUE (fixture.record().isValid());
}

TEST (PresetManagerState, RestoredRecordsAreResolvedSafely)
{
    Fixture fixture;
    const auto keysFile = fixture.writePreset ("Keys/Stage.zeq", 0.35f);
    fixture.manager->scanPresets();

    const struct { const char* label; juce::String file; juce::String category; PresetInfo expected; } cases[] {
        { "a catalogue preset", keysFile.getFullPathName(), "Keys", PresetInfo (keysFile, "Keys") },
        { "moved to another machine", "/home/someone/Presets/Keys/Stage.zeq", "Keys", PresetInfo (keysFile, "Keys") },
        { "gone from the catalogue", "/home/someone/Presets/Keys/Lost.zeq", "Keys", PresetInfo (juce::File ("/home/someone/Presets/Keys/Lost.zeq"), "User") },
        { "a relative path", "../../etc/passwd", "Keys", PresetInfo::noPreset() },
        { "no file", "", "All", PresetInfo::noPreset() },
    };

    for (const auto& testCase : cases)
    {
        auto tree = fixture.processor.state.copyState();
        juce::ValueTree record (StateKeys::currentPresetType);
        record.setProperty (StateKeys::currentPresetFile, testCase.file, nullptr);
        record.setProperty (StateKeys::currentPresetCategory, testCase.category, nullptr);
        tree.removeChild (tree.getChildWithName (StateKeys::currentPresetType), nullptr);
        tree.appendChild (record, nullptr);
        const auto blob = ZelvarEQ::StateBlob::toBlob (tree);

        fixture.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (fixture.manager->getCurrentPreset(), testCase.expected) << testCase.label;
    }

    // A record from a restore never makes a load reach outside the root.
    EXPECT_FALSE (fixture.manager->loadPreset (PresetInfo (juce::File ("/etc/hostname"), "User")));
}

TEST (PresetManagerState, ARestoreOnAnotherThreadIsResolvedOnTheMessageThread)
{
    Fixture fixture;
    const auto file = fixture.writePreset ("Keys/Stage.zeq", 0.35f);
    fixture.manager->scanPresets();

    StateTestProcessor source;
    PresetManager sourceManager (source, &source.state, fixture.root, ".zeq", nullptr, nullptr);
    ASSERT_TRUE (sourceManager.loadPreset (sourceManager.getPresets ("Keys")[0]));
    juce::MemoryBlock session;
    source.getStateInformation (session);

    struct Restorer : juce::Thread
    {
        Restorer (StateTestProcessor& p, const juce::MemoryBlock& b) : juce::Thread ("host"), processor (p), blob (b) {}
        void run() override { processor.setStateInformation (blob.getData(), (int) blob.getSize()); }
        StateTestProcessor& processor;
        const juce::MemoryBlock& blob;
    } restorer (fixture.processor, session);

    restorer.startThread();
    ASSERT_TRUE (restorer.waitForThreadToExit (5000));
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return fixture.manager->getCurrentPreset() == PresetInfo (file, "Keys"); }));
}

TEST (PresetManagerState, TheDefaultPresetOutsideTheRootIsLoadedAndLaterDropped)
{
    Fixture fixture;
    const auto defaultFile = fixture.scratch / "tmp/Default Preset.zeq";
    defaultFile.getParentDirectory().createDirectory();
    fixture.writePreset ("User/Default.zeq", 0.45f).moveFileTo (defaultFile);
    const auto doomed = fixture.writePreset ("Bass/Doomed.zeq", 0.1f);
    fixture.manager->scanPresets();

    EXPECT_FALSE (fixture.manager->loadPreset (PresetInfo (defaultFile, "User"))) << "not yet named by this program";

    const auto info = fixture.manager->createPresetInfo (defaultFile);
    EXPECT_EQ (info, PresetInfo (defaultFile, "User"));
    ASSERT_TRUE (fixture.manager->loadPreset (info));
    EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.45f);
    EXPECT_EQ (fixture.manager->getCurrentPreset(), PresetInfo (defaultFile, "User"));

    // Once a catalogue file goes, a current preset outside the catalogue becomes "No Preset".
    ASSERT_TRUE (doomed.deleteFile());
    fixture.manager->refreshPresets();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return fixture.manager->getCurrentPreset().isNoPreset(); }));
    EXPECT_EQ (fixture.record()[StateKeys::currentPresetCategory].toString(), "No Preset");
}

TEST (PresetManagerLoadSave, BytesInMemoryLoadAsAPresetOrAreRefused)
{
    Fixture fixture;
    const auto file = fixture.writePreset ("User/Held.zeq", 0.8f);
    juce::MemoryBlock blob;
    ASSERT_TRUE (file.loadFileAsData (blob));
    fixture.processor.setGain (0.2f);
    fixture.processor.numRestores = 0;

    const juce::MemoryBlock foreign = ZelvarEQ::StateBlob::toBlob (juce::ValueTree ("SOMETHING_ELSE"));
    const juce::MemoryBlock cut (blob.getData(), blob.getSize() / 2);

    for (const auto* bad : { &foreign, &cut })
        EXPECT_FALSE (fixture.manager->loadPresetData (bad->getData(), bad->getSize(), PresetInfo (file, "User")));

    EXPECT_FALSE (fixture.manager->loadPresetData (nullptr, 10, PresetInfo (file, "User")));
    EXPECT_EQ (fixture.processor.numRestores, 0) << "refused bytes never reach the processor";
    EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.2f);

    RecordingListener listener;
    fixture.manager->addListener (&listener);
    listener.currentChanges.clear();

    ASSERT_TRUE (fixture.manager->loadPresetData (blob.getData(), blob.getSize(), PresetInfo (file, "User")));
    EXPECT_FLOAT_EQ (fixture.processor.getGain(), 0.8f);
    EXPECT_TRUE (fixture.processor.restoreWasPresetLoad);
    EXPECT_FALSE (fixture.manager->isLoadingPreset());
    EXPECT_EQ (fixture.manager->getCurrentPreset(), PresetInfo (file, "User"));
    EXPECT_EQ (listener.currentChanges.size(), 1);
    fixture.manager->removeListener (&listener);
}

TEST (PresetManagerState, PostedCallsDoNotOutliveTheManager)
{
    RecordingListener listener;

    {
        Fixture fixture;
        fixture.manager->addListener (&listener);
        fixture.writePreset ("User/Posted.zeq", 0.2f);
        fixture.manager->refreshPresets(); // posts a list change
        fixture.manager.reset();
    }

    ZelvarTest::pumpFor (200);
    EXPECT_EQ (listener.listChanges, 0);
}
