#include "processor/presets/Preferences.h"
#include "tests/processor/PresetTestHelpers.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using ZelvarTest::ScratchFolder;

struct RedirectCounter : juce::ValueTree::Listener
{
    std::atomic<int> redirects { 0 };
    void valueTreeRedirected (juce::ValueTree&) override { ++redirects; }
};

juce::File settingsFile (const ScratchFolder& scratch)
{
    return scratch / "Orvane Audio/Zelvar EQ/settings.pref";
}

juce::ValueTree favouritesTree (std::initializer_list<const char*> names)
{
    juce::ValueTree root ("preferences");
    root.setProperty ("default_ui_scale", 1.25, nullptr);
    auto favourites = root.getOrCreateChildWithName ("Favourites", nullptr);

    for (auto* name : names)
        favourites.appendChild (juce::ValueTree (name), nullptr);

    return root;
}
} // namespace

TEST (Preferences, FirstStartCreatesFoldersAndAnEmptyTree)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ASSERT_FALSE (file.getParentDirectory().exists());

    ZelvarEQ::Preferences preferences (file, nullptr);

    ASSERT_TRUE (file.existsAsFile());
    const auto stored = ZelvarTest::readTreeFile (file);
    EXPECT_TRUE (stored.hasType ("preferences"));
    EXPECT_EQ (stored.getNumProperties(), 0);
    EXPECT_EQ (stored.getNumChildren(), 0);
}

TEST (Preferences, ValuesAreStoredInTheFileAtOnce)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ZelvarEQ::Preferences preferences (file, nullptr);

    EXPECT_EQ ((double) preferences.getValue ("default_ui_scale", 1.0), 1.0);
    EXPECT_EQ ((double) ZelvarTest::readTreeFile (file).getProperty ("default_ui_scale"), 1.0);

    // A stored value wins over the default.
    EXPECT_EQ ((double) preferences.getValue ("default_ui_scale", 2.0), 1.0);

    preferences.setValue ("default_ui_scale", 1.5);
    EXPECT_EQ ((double) ZelvarTest::readTreeFile (file).getProperty ("default_ui_scale"), 1.5);

    EXPECT_TRUE (preferences.setGrandchild ("Favourites", "Sub Bass", true));
    EXPECT_TRUE (ZelvarTest::readTreeFile (file).getChildWithName ("Favourites").getChildWithName ("Sub Bass").isValid());
    EXPECT_TRUE (preferences.hasGrandchild ("Favourites", "Sub Bass"));
}

TEST (Preferences, SettingTheSameValueDoesNotRewriteTheFile)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ZelvarEQ::Preferences preferences (file, nullptr);

    preferences.setValue ("default_ui_scale", 1.5);
    const auto identifierAfterFirstWrite = file.getFileIdentifier();

    preferences.setValue ("default_ui_scale", 1.5);
    EXPECT_EQ (file.getFileIdentifier(), identifierAfterFirstWrite);

    // Every real write replaces the file by a new one.
    preferences.setValue ("default_ui_scale", 1.75);
    EXPECT_NE (file.getFileIdentifier(), identifierAfterFirstWrite);
}

TEST (Preferences, AnExistingFileIsLoaded)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto original = favouritesTree ({ "Alpha", "Beta" });
    ASSERT_TRUE (ZelvarTest::writeTreeFile (file, original));

    ZelvarEQ::Preferences preferences (file, nullptr);

    EXPECT_TRUE (preferences.createCopy().isEquivalentTo (original));
    EXPECT_TRUE (preferences.hasGrandchild ("Favourites", "Beta"));
    EXPECT_FALSE (preferences.hasGrandchild ("Favourites", "Gamma"));
}

TEST (Preferences, DamagedOrForeignFilesNeverReplaceTheSettings)
{
    const auto good = [] { juce::MemoryOutputStream s; favouritesTree ({ "Alpha" }).writeToStream (s); return s.getMemoryBlock(); }();
    const auto foreign = [] { juce::MemoryOutputStream s; juce::ValueTree (StateKeys::treeType).writeToStream (s); return s.getMemoryBlock(); }();

    struct Case { const char* label; juce::MemoryBlock content; };
    const std::vector<Case> cases {
        { "empty", juce::MemoryBlock() },
        { "torn in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "torn before the end", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
        { "foreign root", foreign },
        { "text", juce::MemoryBlock ("<preferences/>", 14) },
        { "over a megabyte", juce::MemoryBlock (1024 * 1024 + 1, true) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.label);
        ScratchFolder scratch ("prefs");
        const auto file = settingsFile (scratch);
        ZelvarEQ::Preferences preferences (file, nullptr);
        preferences.setValue ("default_ui_scale", 0.75);
        preferences.setGrandchild ("Favourites", "Kept", true);
        const auto before = preferences.createCopy();

        // Written in place, as a writer that is cut off halfway leaves it.
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (0);
            out.truncate();
            out.write (testCase.content.getData(), testCase.content.getSize());
        }
        ASSERT_EQ (file.getSize(), (juce::int64) testCase.content.getSize());

        EXPECT_FALSE (preferences.load());
        preferences.useTimeSlice();
        EXPECT_TRUE (preferences.createCopy().isEquivalentTo (before));

        // The next change writes the settings in memory over the damaged file.
        preferences.setValue ("default_ui_scale", 0.8);
        const auto stored = ZelvarTest::readTreeFile (file);
        EXPECT_EQ ((double) stored.getProperty ("default_ui_scale"), 0.8);
        EXPECT_TRUE (stored.getChildWithName ("Favourites").getChildWithName ("Kept").isValid());
    }
}

TEST (Preferences, TheWatchReloadsChangesOfAnotherInstance)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ZelvarEQ::Preferences first (file, nullptr);
    ZelvarEQ::Preferences second (file, nullptr);
    RedirectCounter secondListener;
    second.addTreeListener (&secondListener);

    second.useTimeSlice(); // the first check after start reloads once
    const int redirectsAtStart = secondListener.redirects;
    second.useTimeSlice();
    EXPECT_EQ (secondListener.redirects, redirectsAtStart) << "an unchanged file is not reloaded";

    // Several writes within one second: each must be seen, although the file's modification
    // time has whole seconds only.
    for (int i = 1; i <= 4; ++i)
    {
        first.setValue ("counter", i);
        second.useTimeSlice();
        EXPECT_EQ ((int) second.createCopy().getProperty ("counter"), i);
    }

    first.setGrandchild ("Favourites", "Lead", true);
    second.useTimeSlice();
    EXPECT_TRUE (second.hasGrandchild ("Favourites", "Lead"));
    EXPECT_EQ (secondListener.redirects, redirectsAtStart + 5);

    // A write of its own is not reloaded by the writer.
    const int firstRedirects = secondListener.redirects;
    second.setValue ("own", true);
    second.useTimeSlice();
    EXPECT_EQ (secondListener.redirects, firstRedirects);

    second.removeTreeListener (&secondListener);
}

TEST (Preferences, TwoInstancesOnAWatchThreadShareChanges)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    juce::TimeSliceThread thread ("File Watcher Thread");
    thread.startThread();

    ZelvarEQ::Preferences first (file, &thread);
    ZelvarEQ::Preferences second (file, &thread);

    first.setValue ("default_ui_scale", 1.3);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return (double) second.createCopy().getProperty ("default_ui_scale", 0.0) == 1.3; }));

    second.setGrandchild ("Favourites", "Pad", true);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return first.hasGrandchild ("Favourites", "Pad"); }));

    thread.stopThread (2000);
}

TEST (Preferences, ADeletedFileIsWrittenAgain)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ZelvarEQ::Preferences preferences (file, nullptr);
    preferences.setValue ("default_ui_scale", 1.1);
    preferences.useTimeSlice();

    ASSERT_TRUE (file.deleteFile());
    preferences.useTimeSlice();

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ ((double) ZelvarTest::readTreeFile (file).getProperty ("default_ui_scale"), 1.1);
}

TEST (Preferences, AFileThatCannotBeWrittenKeepsItsLastSettings)
{
    ScratchFolder scratch ("prefs");
    const auto file = settingsFile (scratch);
    ZelvarEQ::Preferences preferences (file, nullptr);
    preferences.setValue ("default_ui_scale", 1.0);
    ASSERT_GT (file.getSize(), 16);

    // A full disk: the write fails, whoever the user is, and the file keeps the last settings
    // that were written whole, while the new value stays in memory.
    {
        const ZelvarTest::ScopedFullDisk fullDisk (16);
        ASSERT_TRUE (fullDisk.wasApplied());
        preferences.setValue ("default_ui_scale", 2.0);
        EXPECT_FALSE (preferences.save());
    }

    EXPECT_EQ ((double) ZelvarTest::readTreeFile (file).getProperty ("default_ui_scale"), 1.0);
    EXPECT_EQ ((double) preferences.createCopy().getProperty ("default_ui_scale"), 2.0);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (preferences.save());
    EXPECT_EQ ((double) ZelvarTest::readTreeFile (file).getProperty ("default_ui_scale"), 2.0);
}

TEST (Preferences, AFileThatCannotBeCreatedLeavesTheSettingsInMemory)
{
    ScratchFolder scratch ("prefs");
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.create());

    // The parent "folder" is a file, so nothing can be created below it, whatever the user's rights.
    ZelvarEQ::Preferences preferences (blocker.getChildFile ("settings.pref"), nullptr);
    preferences.setValue ("default_ui_scale", 1.4);

    EXPECT_FALSE (preferences.save());
    EXPECT_EQ ((double) preferences.createCopy().getProperty ("default_ui_scale"), 1.4);
    EXPECT_TRUE (blocker.existsAsFile());
}
