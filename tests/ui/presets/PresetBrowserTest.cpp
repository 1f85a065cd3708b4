#include "processor/PluginProcessor.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/presets/PresetCombo.h"
#include "ui/presets/PresetWindow.h"

namespace
{
using ZelvarEQ::PresetInfo;
using ZelvarEQ::PresetWindow;

/** A processor over a preset folder of its own: Bass (B1, B2), Drums (Kick, Snare), drums (Tom)
    and User (Mine), with no favourites. */
class PresetBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto folder = ZelvarEQAudioProcessor::getPresetsFolder();
        folder.deleteRecursively();
        ZelvarEQAudioProcessor::getAppDataFolder().getChildFile ("settings.pref").deleteFile();
        processor = std::make_unique<ZelvarEQAudioProcessor>();

        // The presets arrive while the plug-in runs, as when the user adds them.
        const auto blob = ZelvarEQAudioProcessor::getDefaultPresetBlob();

        for (const auto* path : { "Bass/B1.zeq", "Bass/B2.zeq", "Drums/Kick.zeq", "Drums/Snare.zeq", "drums/Tom.zeq", "User/Mine.zeq" })
        {
            const auto file = folder.getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
        }

        presets().refreshPresets();
        ZelvarTest::pumpFor (50);
        ASSERT_EQ (presets().getPresets ("All").size(), 6);
    }

    void TearDown() override
    {
        combo.reset();
        comboWindow.reset();
        host.reset();
        browser.reset();
        processor.reset();
    }

    ZelvarEQ::PresetManager& presets() { return *processor->getPresetManager(); }
    ZelvarEQ::FavoritesManager& favourites() { return *processor->getFavoritesManager(); }

    PresetInfo find (const char* category, const char* name)
    {
        for (const auto& preset : presets().getPresets (category))
            if (preset.name.toString() == name)
                return preset;

        ADD_FAILURE() << "no preset " << category << "/" << name;
        return {};
    }

    void openWindow()
    {
        browser = std::make_unique<PresetWindow> (presets(), favourites());
        browser->setSize (390, 388);
        host = std::make_unique<ZelvarTest::TestWindow> (*browser);
    }

    void openCombo()
    {
        popup.setSize (10, 10);
        popup.setVisible (false);
        combo = std::make_unique<ZelvarEQ::PresetCombo> (presets(), favourites(), &popup);
        combo->setSize (485, 38);
        comboWindow = std::make_unique<ZelvarTest::TestWindow> (*combo);
    }

    void load (const PresetInfo& preset)
    {
        ASSERT_TRUE (presets().loadPreset (preset));
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getCurrentPreset() == preset; }, 3000));
    }

    juce::String shownCategory()
    {
        return browser->getCategoryModel().getCategories()[browser->getCategoryList().getSelectedRow()];
    }

    PresetInfo selectedPreset()
    {
        const auto row = browser->getPresetList().getSelectedRow();
        return juce::isPositiveAndBelow (row, browser->getPresetModel().getPresets().size())
                   ? browser->getPresetModel().getPresets()[row] : PresetInfo();
    }

    void chooseCategory (const juce::String& name)
    {
        const auto row = browser->getCategoryModel().getCategories().indexOf (name);
        ASSERT_GE (row, 0) << name;
        auto& list = browser->getCategoryList();
        host->click (list, list.getRowPosition (row, true).getCentre().toFloat());
        ASSERT_EQ (shownCategory(), name);
    }

    ZelvarEQ::FavoriteButton& rowHeart (const PresetInfo& preset)
    {
        const auto row = browser->getPresetModel().getPresets().indexOf (preset);
        auto* rowComponent = dynamic_cast<PresetWindow::PresetModel::PresetListComp*> (browser->getPresetList().getComponentForRowNumber (row));
        EXPECT_NE (rowComponent, nullptr);
        return rowComponent->getFavoriteButton();
    }

    std::unique_ptr<ZelvarEQAudioProcessor> processor;
    std::unique_ptr<PresetWindow> browser;
    std::unique_ptr<ZelvarTest::TestWindow> host;
    juce::Component popup;
    std::unique_ptr<ZelvarEQ::PresetCombo> combo;
    std::unique_ptr<ZelvarTest::TestWindow> comboWindow;
};

//==============================================================================
TEST (PresetCategories, RankedAllFavouritesUserThenByCodePoint)
{
    using Model = PresetWindow::CategoryModel;
    EXPECT_EQ (Model::orderCategories ({ "All", "Drums", "User", "Bass" }), juce::StringArray ({ "All", "Favourites", "User", "Bass", "Drums" }));
    EXPECT_EQ (Model::orderCategories ({ "All", "alpha", "Zeta", "User" }), juce::StringArray ({ "All", "Favourites", "User", "Zeta", "alpha" }));
    EXPECT_EQ (Model::orderCategories ({ "All" }), juce::StringArray ({ "All", "Favourites" }));
    EXPECT_EQ (Model::orderCategories ({ "All", "Favourites", "drums", "Drums" }), juce::StringArray ({ "All", "Favourites", "Drums", "drums" }));
}

TEST_F (PresetBrowser, WindowListsTheFoldersInOrderAndLaysOutItsLists)
{
    openWindow();
    EXPECT_EQ (browser->getCategoryModel().getCategories(), juce::StringArray ({ "All", "Favourites", "User", "Bass", "Drums", "drums" }));
    EXPECT_EQ (browser->getCategoryList().getBounds(), juce::Rectangle<int> (0, 15, 129, 363));
    EXPECT_EQ (browser->getPresetList().getBounds(), juce::Rectangle<int> (133, 15, 242, 363));
    EXPECT_EQ (browser->getPresetList().getRowHeight(), 27);
    EXPECT_FALSE (browser->getPresetList().keyPressed (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 'c')));
    EXPECT_FALSE (browser->getCategoryList().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

TEST_F (PresetBrowser, FollowsTheCurrentPresetUnderAllACategoryAndFavourites)
{
    openWindow();
    chooseCategory ("All");
    load (find ("Bass", "B2"));
    EXPECT_EQ (shownCategory(), "All");
    EXPECT_EQ (selectedPreset(), find ("Bass", "B2"));

    chooseCategory ("Drums");
    load (find ("Bass", "B1"));
    EXPECT_EQ (shownCategory(), "Bass");
    EXPECT_EQ (selectedPreset(), find ("Bass", "B1"));

    favourites().setFavourite (find ("Drums", "Kick"), true);
    chooseCategory ("Favourites");
    EXPECT_EQ (browser->getPresetList().getNumSelectedRows(), 0);
    ASSERT_EQ (browser->getPresetModel().getPresets().size(), 1);
    load (find ("Drums", "Kick"));
    EXPECT_EQ (shownCategory(), "Favourites");
    EXPECT_EQ (selectedPreset(), find ("Drums", "Kick"));

    load (find ("User", "Mine"));
    EXPECT_EQ (shownCategory(), "User");
    EXPECT_EQ (selectedPreset(), find ("User", "Mine"));
}

TEST_F (PresetBrowser, CategoriesDifferingOnlyInCaseAreTwoCategories)
{
    openWindow();

    for (const auto* category : { "Drums", "drums", "Drums" })
    {
        chooseCategory ("Bass");
        const auto preset = presets().getPresets (category)[0];
        load (preset);
        EXPECT_EQ (shownCategory(), category);
        EXPECT_EQ (selectedPreset(), preset);
    }
}

TEST_F (PresetBrowser, ARowClickLoadsThatPresetAndRowsOutsideLoadNothing)
{
    openWindow();
    chooseCategory ("Drums");
    auto& list = browser->getPresetList();
    host->click (list, list.getRowPosition (1, true).getCentre().toFloat());
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getCurrentPreset() == find ("Drums", "Snare"); }, 3000));

    const auto before = presets().getCurrentPreset();
    auto& model = browser->getPresetModel();
    const auto click = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         browser.get(), browser.get(), juce::Time(), {}, juce::Time(), 1, false);

    for (const auto row : { -1, model.getNumRows(), model.getNumRows() + 5 })
        model.listBoxItemClicked (row, click);

    ZelvarTest::pumpFor (30);
    EXPECT_EQ (presets().getCurrentPreset(), before);
}

TEST_F (PresetBrowser, ARemovedCurrentPresetLeavesNothingSelected)
{
    openWindow();
    load (find ("Bass", "B1"));
    chooseCategory ("Bass");
    ASSERT_EQ (selectedPreset(), find ("Bass", "B1"));

    ASSERT_TRUE (find ("Bass", "B1").file.deleteFile());
    presets().refreshPresets();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getPresets ("Bass").size() == 1; }, 3000));
    browser->currentPresetChanged (presets().getCurrentPreset());

    EXPECT_EQ (selectedPreset(), PresetInfo());
    EXPECT_EQ (shownCategory(), "All");
}

//==============================================================================
TEST_F (PresetBrowser, HeartsFollowEachOtherBothWays)
{
    const auto kick = find ("Drums", "Kick");
    load (kick);
    openCombo();
    openWindow();
    chooseCategory ("Drums");

    auto& comboHeart = combo->getFavoriteButton();
    auto& listHeart = rowHeart (kick);
    auto& otherHeart = rowHeart (find ("Drums", "Snare"));
    ASSERT_FALSE (comboHeart.getToggleState());

    host->click (listHeart, listHeart.getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (favourites().isFavourite (kick));
    EXPECT_TRUE (listHeart.getToggleState());
    EXPECT_TRUE (comboHeart.getToggleState());
    EXPECT_FALSE (otherHeart.getToggleState());

    // Clicking a heart marks the favourite without loading the row's preset.
    EXPECT_EQ (presets().getCurrentPreset(), kick);

    comboWindow->click (comboHeart, comboHeart.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (favourites().isFavourite (kick));
    EXPECT_FALSE (comboHeart.getToggleState());
    EXPECT_FALSE (listHeart.getToggleState());
}

TEST_F (PresetBrowser, KeysNeverChangeAFavourite)
{
    const auto kick = find ("Drums", "Kick");
    const auto snare = find ("Drums", "Snare");
    load (kick);
    openCombo();
    openWindow();
    chooseCategory ("Drums");

    const auto pressEveryKey = [this]
    {
        for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') })
        {
            host->pressKey (key);
            comboWindow->pressKey (key);
        }

        // A button's key press clicks it through a message of its own.
        ZelvarTest::pumpFor (50);
    };
    const auto focusedHeart = []
    {
        return dynamic_cast<ZelvarEQ::FavoriteButton*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    };

    auto& list = browser->getPresetList();
    host->click (list, list.getRowPosition (1, true).getCentre().toFloat());
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getCurrentPreset() == snare; }, 3000));
    EXPECT_FALSE (focusedHeart()) << "a selected row hands no heart the keys";
    pressEveryKey();
    EXPECT_FALSE (favourites().isFavourite (snare)) << "after a row click";

    auto& listHeart = rowHeart (kick);
    host->click (listHeart, listHeart.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (favourites().isFavourite (kick));
    EXPECT_FALSE (focusedHeart());
    pressEveryKey();
    EXPECT_TRUE (favourites().isFavourite (kick)) << "after a click on a row's heart";

    auto& comboHeart = combo->getFavoriteButton();
    comboWindow->click (comboHeart, comboHeart.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (favourites().isFavourite (snare));
    EXPECT_FALSE (focusedHeart());
    pressEveryKey();
    EXPECT_TRUE (favourites().isFavourite (snare)) << "after a click on the bar's heart";
    EXPECT_TRUE (favourites().isFavourite (kick));
}

TEST_F (PresetBrowser, NoPresetShowsItsNameAndItsHeartCannotBeMarked)
{
    openCombo();
    combo->currentPresetChanged (PresetInfo::noPreset());
    EXPECT_EQ (combo->getCurrentPreset().name.toString(), "No Preset");

    auto& heart = combo->getFavoriteButton();
    EXPECT_FALSE (heart.isEnabled());
    comboWindow->click (heart, heart.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (heart.getToggleState());
    EXPECT_TRUE (favourites().getFavourites().isEmpty());

    combo->currentPresetChanged (find ("Bass", "B1"));
    EXPECT_TRUE (heart.isEnabled());
}

TEST_F (PresetBrowser, ArrowsReactFromFourPixelsOutsideTheirIcons)
{
    const auto b1 = find ("Bass", "B1");
    load (b1);
    openCombo();
    EXPECT_EQ (combo->getPreviousArrowHitArea(), juce::Rectangle<int> (19, 10, 16, 18));
    EXPECT_EQ (combo->getNextArrowHitArea(), juce::Rectangle<int> (450, 10, 16, 18));

    struct Case
    {
        juce::Point<float> position;
        const char* help;
    };

    const Case hover[] = {
        { { 19.0f, 10.0f }, "Previous - Navigate to the previous Zelvar EQ preset." },
        { { 34.0f, 27.0f }, "Previous - Navigate to the previous Zelvar EQ preset." },
        { { 18.0f, 12.0f }, "Preset - Browse the Zelvar EQ preset library." },
        { { 35.0f, 12.0f }, "Preset - Browse the Zelvar EQ preset library." },
        { { 465.0f, 27.0f }, "Next - Navigate to the next Zelvar EQ preset." },
        { { 466.0f, 20.0f }, "Preset - Browse the Zelvar EQ preset library." },
    };

    for (const auto& c : hover)
    {
        comboWindow->moveTo (c.position);
        EXPECT_EQ (combo->getHelpText(), c.help) << c.position.toString();
    }

    comboWindow->click ({ 34.0f, 27.0f });
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getCurrentPreset() != b1; }, 3000));
    EXPECT_FALSE (popup.isVisible());
    const auto previous = presets().getCurrentPreset();

    comboWindow->click ({ 450.0f, 10.0f });
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return presets().getCurrentPreset() == b1; }, 3000));
    EXPECT_NE (previous, b1);
    EXPECT_EQ (combo->getCurrentPreset(), b1);

    comboWindow->click ({ 18.0f, 12.0f });
    EXPECT_TRUE (popup.isVisible());
    comboWindow->click ({ 240.0f, 19.0f });
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (presets().getCurrentPreset(), b1);
}
} // namespace
