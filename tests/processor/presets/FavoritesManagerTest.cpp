#include "processor/presets/FavoritesManager.h"
#include "tests/processor/PresetTestHelpers.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

namespace
{
using ZelvarEQ::FavoritesManager;
using ZelvarEQ::PresetInfo;
using ZelvarTest::ScratchFolder;

struct Change
{
    juce::String name;
    bool on;
    bool operator== (const Change& other) const { return name == other.name && on == other.on; }
};

void PrintTo (const Change& change, std::ostream* os) { *os << change.name.toStdString() << (change.on ? " on" : " off"); }

struct RecordingListener : FavoritesManager::FavoritesListener
{
    std::vector<Change> changes;
    void favouriteChanged (const juce::Identifier& name, bool on) override { changes.push_back ({ name.toString(), on }); }
};

struct Fixture
{
    /** announceList: the preset manager's list-change call reaches the favourites at once, as a
        rescan would deliver it; without it the favourites have only what they built themselves.
    */
    explicit Fixture (bool announceList = true, std::initializer_list<const char*> storedFavourites = {})
        : scratch ("favourites"),
          root (scratch / "Presets"),
          settings (scratch / "settings.pref")
    {
        root.createDirectory();
        writePreset ("Bass/Twin.zeq");
        writePreset ("Keys/Twin.zeq");
        writePreset ("Keys/Lead.zeq");
        writePreset ("Keys/Favourites.zeq");

        if (storedFavourites.size() > 0)
        {
            juce::ValueTree stored ("preferences");
            juce::ValueTree names ("Favourites");

            for (const auto* name : storedFavourites)
                names.appendChild (juce::ValueTree (name), nullptr);

            stored.appendChild (names, nullptr);
            ZelvarTest::writeTreeFile (settings, stored);
        }

        preferences = std::make_unique<ZelvarEQ::Preferences> (settings, nullptr);
        presetManager = std::make_unique<ZelvarEQ::PresetManager> (processor, &processor.state, root, ".zeq", nullptr, nullptr);
        favourites = std::make_unique<FavoritesManager> (*preferences, *presetManager);
        favourites->addListener (&first);
        favourites->addListener (&second);

        if (announceList)
            favourites->presetListChanged();
    }

    ~Fixture()
    {
        favourites.reset();
        presetManager.reset();
        preferences.reset();
    }

    void writePreset (const juce::String& path)
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ZelvarTest::writeTreeFile (file, juce::ValueTree (StateKeys::treeType));
    }

    PresetInfo preset (const juce::String& path) const
    {
        const auto file = root.getChildFile (path);
        return PresetInfo (file, presetManager->getCategoryForFile (file));
    }

    juce::Array<PresetInfo> expected (std::initializer_list<const char*> paths) const
    {
        juce::Array<PresetInfo> result;

        for (auto* path : paths)
            result.add (preset (path));

        return result;
    }

    bool storedInFile (const juce::String& name) const
    {
        return ZelvarTest::readTreeFile (settings).getChildWithName ("Favourites").getChildWithName (name).isValid();
    }

    ScratchFolder scratch;
    juce::File root, settings;
    ZelvarTest::StateTestProcessor processor;
    std::unique_ptr<ZelvarEQ::Preferences> preferences;
    std::unique_ptr<ZelvarEQ::PresetManager> presetManager;
    std::unique_ptr<FavoritesManager> favourites;
    RecordingListener first, second;
};
} // namespace

TEST (FavoritesManager, StartsEmptyWithoutReportingTheFavouritesNode)
{
    Fixture fixture;
    EXPECT_TRUE (fixture.favourites->getFavourites().isEmpty());
    EXPECT_TRUE (fixture.first.changes.empty());
    EXPECT_TRUE (ZelvarTest::readTreeFile (fixture.settings).getChildWithName ("Favourites").isValid());
    EXPECT_FALSE (fixture.favourites->isFavourite (fixture.preset ("Keys/Favourites.zeq")));
}

TEST (FavoritesManager, TheListIsBuiltAtConstructionWithoutWaitingForARescan)
{
    {
        // A first session: no settings file, and no rescan comes before the user marks a preset.
        Fixture fixture (false);
        ASSERT_FALSE (ZelvarTest::readTreeFile (fixture.settings).getChildWithName ("Favourites").getNumChildren() > 0);
        fixture.favourites->setFavourite (fixture.preset ("Keys/Lead.zeq"), true);
        EXPECT_EQ (fixture.favourites->getFavourites(), fixture.expected ({ "Keys/Lead.zeq" }));
    }

    {
        // Favourites stored by an earlier session are listed before any message is delivered.
        Fixture fixture (false, { "Twin" });
        EXPECT_EQ (fixture.favourites->getFavourites(), fixture.expected ({ "Bass/Twin.zeq", "Keys/Twin.zeq" }));
    }
}

TEST (FavoritesManager, MarkingAndUnmarkingFollowThePresetName)
{
    Fixture fixture;
    auto& favourites = *fixture.favourites;

    favourites.setFavourite (fixture.preset ("Keys/Twin.zeq"), true);
    EXPECT_TRUE (fixture.storedInFile ("Twin"));
    EXPECT_EQ (favourites.getFavourites(), fixture.expected ({ "Bass/Twin.zeq", "Keys/Twin.zeq" }));
    EXPECT_TRUE (favourites.isFavourite (fixture.preset ("Bass/Twin.zeq")));
    EXPECT_FALSE (favourites.isFavourite (fixture.preset ("Keys/Lead.zeq")));

    favourites.setFavourite (fixture.preset ("Keys/Twin.zeq"), true); // already marked: nothing new
    favourites.setFavourite (fixture.preset ("Keys/Lead.zeq"), true);
    EXPECT_EQ (favourites.getFavourites(), fixture.expected ({ "Bass/Twin.zeq", "Keys/Twin.zeq", "Keys/Lead.zeq" }));

    favourites.setFavourite (fixture.preset ("Bass/Twin.zeq"), false);
    EXPECT_FALSE (fixture.storedInFile ("Twin"));
    EXPECT_EQ (favourites.getFavourites(), fixture.expected ({ "Keys/Lead.zeq" }));

    favourites.setFavourite (fixture.preset ("Bass/Twin.zeq"), false); // not stored: nobody is told

    const std::vector<Change> expectedChanges { { "Twin", true }, { "Lead", true }, { "Twin", false } };
    EXPECT_EQ (fixture.first.changes, expectedChanges);
    EXPECT_EQ (fixture.second.changes, expectedChanges) << "every listener hears every change, off as well as on";
}

TEST (FavoritesManager, RecordsWithoutARealNameAreNeverStored)
{
    Fixture fixture;
    PresetInfo nameless (fixture.root.getChildFile ("User/x.zeq"), "User");
    nameless.name = juce::Identifier();

    const std::vector<std::pair<const char*, PresetInfo>> cases {
        { "no-preset record", PresetInfo::noPreset() },
        { "null name", nameless },
        { "empty file", PresetInfo (juce::File(), "User") },
    };

    for (const auto& [label, preset] : cases)
    {
        fixture.favourites->setFavourite (preset, true);
        EXPECT_FALSE (fixture.favourites->isFavourite (preset)) << label;
    }

    EXPECT_EQ (ZelvarTest::readTreeFile (fixture.settings).getChildWithName ("Favourites").getNumChildren(), 0);
    EXPECT_TRUE (fixture.first.changes.empty());
}

TEST (FavoritesManager, OnlyChildrenOfFavouritesCount)
{
    Fixture fixture;
    fixture.preferences->getOrCreateChild ("Other").appendChild (juce::ValueTree ("Lead"), nullptr);
    fixture.preferences->getOrCreateChild ("Favourites").getOrCreateChildWithName ("Lead", nullptr)
        .appendChild (juce::ValueTree ("Twin"), nullptr);

    EXPECT_FALSE (fixture.favourites->isFavourite (fixture.preset ("Bass/Twin.zeq")));
    EXPECT_EQ (fixture.favourites->getFavourites(), fixture.expected ({ "Keys/Lead.zeq" }));
    EXPECT_EQ (fixture.first.changes, (std::vector<Change> { { "Lead", true } }));

    // A file named like the node is no preset and cannot become a favourite.
    EXPECT_TRUE (fixture.presetManager->findPreset (fixture.preset ("Keys/Favourites.zeq")).isNoPreset());
    fixture.favourites->setFavourite (fixture.preset ("Keys/Favourites.zeq"), true);
    EXPECT_FALSE (fixture.favourites->isFavourite (fixture.preset ("Keys/Favourites.zeq")));
    EXPECT_EQ (fixture.first.changes.size(), 1u);
}

TEST (FavoritesManager, AFavouriteOutlivesARenameOfItsFile)
{
    Fixture fixture;
    auto& favourites = *fixture.favourites;
    favourites.setFavourite (fixture.preset ("Keys/Lead.zeq"), true);
    fixture.first.changes.clear();

    const auto lead = fixture.root.getChildFile ("Keys/Lead.zeq");
    const auto renamed = lead.getSiblingFile ("Solo Lead.zeq");
    ASSERT_TRUE (lead.moveFileTo (renamed));
    fixture.presetManager->refreshPresets();
    favourites.rebuildFavourites();

    EXPECT_TRUE (favourites.getFavourites().isEmpty());
    EXPECT_TRUE (fixture.storedInFile ("Lead")) << "the name stays stored";
    EXPECT_EQ (fixture.first.changes, (std::vector<Change> { { "Lead", false } }));

    ASSERT_TRUE (renamed.moveFileTo (lead));
    fixture.presetManager->refreshPresets();
    favourites.rebuildFavourites();
    EXPECT_EQ (favourites.getFavourites(), fixture.expected ({ "Keys/Lead.zeq" }));
}

TEST (FavoritesManager, ARebuildReportsOldThenCurrentInNameOrder)
{
    Fixture fixture;
    auto& favourites = *fixture.favourites;
    favourites.setFavourite (fixture.preset ("Keys/Twin.zeq"), true);
    favourites.setFavourite (fixture.preset ("Keys/Lead.zeq"), true);
    fixture.first.changes.clear();

    favourites.rebuildFavourites();

    const std::vector<Change> expectedChanges {
        { "Twin", false }, { "Twin", false }, { "Lead", false },
        { "Lead", true }, { "Twin", true }, { "Twin", true },
    };
    EXPECT_EQ (fixture.first.changes, expectedChanges);
    EXPECT_EQ (favourites.getFavourites(), fixture.expected ({ "Keys/Lead.zeq", "Bass/Twin.zeq", "Keys/Twin.zeq" }));
}

TEST (FavoritesManager, ChangesFromAnotherInstanceArriveThroughTheFile)
{
    Fixture fixture;
    ZelvarEQ::Preferences otherInstance (fixture.settings, nullptr);
    fixture.preferences->useTimeSlice(); // the first check after start

    otherInstance.setGrandchild ("Favourites", "Lead", true);
    fixture.preferences->useTimeSlice();

    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return fixture.favourites->getFavourites() == fixture.expected ({ "Keys/Lead.zeq" }); }));
    EXPECT_EQ (fixture.first.changes.back(), (Change { "Lead", true }));

    otherInstance.setGrandchild ("Favourites", "Lead", false);
    fixture.preferences->useTimeSlice();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return fixture.favourites->getFavourites().isEmpty(); }));
    EXPECT_EQ (fixture.first.changes.back(), (Change { "Lead", false }));
}

TEST (FavoritesManager, APostedRebuildDoesNotOutliveTheManager)
{
    Fixture fixture;
    ZelvarEQ::Preferences otherInstance (fixture.settings, nullptr);
    otherInstance.setGrandchild ("Favourites", "Lead", true);
    fixture.preferences->useTimeSlice(); // reloads and posts a rebuild

    fixture.favourites.reset();
    ZelvarTest::pumpFor (200);
    EXPECT_TRUE (fixture.first.changes.empty());
}
