#pragma once

#include "processor/presets/FavoritesManager.h"
#include "processor/presets/PresetManager.h"
#include "ui/layout/Scalable.h"
#include "ui/presets/FavoriteButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZelvarEQ
{
/** The preset browser's popup: the categories on the left ("All", "Favourites", "User", then
    the folders by name) and the presets of the chosen category on the right, each with its
    heart. A click on a preset row loads it; the window follows the current preset.
*/
class PresetWindow : public juce::Component,
                     public Scalable,
                     public PresetManager::PresetManagerListener
{
public:
    /** A list box that consumes no key, so every key reaches the editor. */
    class NoKeyListBox : public juce::ListBox
    {
    public:
        NoKeyListBox (const juce::String& name, juce::ListBoxModel* listModel) : juce::ListBox (name, listModel) {}

        bool keyPressed (const juce::KeyPress&) override { return false; }
    };

    /** Only the thumb, in cyan, brighter while pointed at; no track. */
    class ScrollbarLnf : public juce::LookAndFeel_V4
    {
    public:
        int getDefaultScrollbarWidth() override { return 7; }
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;
    };

    class PresetModel : public juce::ListBoxModel
    {
    public:
        /** One preset row: its name, and its heart, which alone takes clicks; other clicks reach
            the list row underneath, which selects and loads the preset. */
        class PresetListComp : public juce::Component
        {
        public:
            PresetListComp (const PresetInfo& preset, FavoritesManager& favouritesManager);

            void setPreset (const PresetInfo& newPreset);
            const PresetInfo& getPreset() const noexcept { return preset; }
            FavoriteButton& getFavoriteButton() noexcept { return favoriteButton; }

            void paint (juce::Graphics& g) override;
            void resized() override;

            bool selected = false;

        private:
            juce::Font font;
            PresetInfo preset;
            FavoriteButton favoriteButton;
        };

        PresetModel (const juce::String& initialCategory, FavoritesManager& favouritesManager, PresetManager& presetManager);

        /** "Favourites" lists the favourites; any other name that category of the catalogue
            ("All" every preset), an empty name nothing. */
        void setCategory (const juce::String& newCategory);
        const juce::String& getCategory() const noexcept { return category; }
        const juce::Array<PresetInfo>& getPresets() const noexcept { return presets; }

        int getNumRows() override { return presets.size(); }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    private:
        bool busy = false;
        juce::String category;
        FavoritesManager& favourites;
        PresetManager& presetManager;
        juce::Array<PresetInfo> presets;
    };

    class CategoryModel : public juce::ListBoxModel,
                          public PresetManager::PresetManagerListener
    {
    public:
        CategoryModel (juce::ListBox& presetList, PresetModel& presetModel, PresetManager& presetManager);
        ~CategoryModel() override;

        /** The catalogue's categories with "Favourites" added, ranked: "All", "Favourites",
            "User", then the others in code-point order. */
        void buildCategories();
        static juce::StringArray orderCategories (juce::StringArray names);
        const juce::StringArray& getCategories() const noexcept { return categories; }

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;

        void currentPresetChanged (const PresetInfo&) override {}
        void presetListChanged() override { buildCategories(); }

        int hoveredRow = -1;

    private:
        juce::Font font;
        juce::ListBox& presetList;
        PresetModel& presetModel;
        PresetManager& presetManager;
        juce::StringArray categories;
        std::unique_ptr<juce::Drawable> arrow;
    };

    PresetWindow (PresetManager& presetManager, FavoritesManager& favouritesManager);
    ~PresetWindow() override;

    juce::ListBox& getCategoryList() noexcept { return categoryList; }
    juce::ListBox& getPresetList() noexcept { return presetList; }
    CategoryModel& getCategoryModel() noexcept { return categoryModel; }
    PresetModel& getPresetModel() noexcept { return presetModel; }

    void mouseMove (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void currentPresetChanged (const PresetInfo& preset) override;
    void presetListChanged() override;

private:
    PresetManager& presetManager;
    FavoritesManager& favourites;
    PresetModel presetModel;
    NoKeyListBox presetList;
    CategoryModel categoryModel;
    NoKeyListBox categoryList;
    ScrollbarLnf scrollbarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetWindow)
};
} // namespace ZelvarEQ
