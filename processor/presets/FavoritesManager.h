#pragma once

#include "processor/presets/PresetInfo.h"
#include "processor/presets/PresetManager.h"
#include "processor/presets/Preferences.h"

#include <juce_data_structures/juce_data_structures.h>

namespace ZelvarEQ
{
/** The user's favourite presets, kept by name in the preferences (the children of
    "Favourites"), so that they hold for every project and every instance: a name marks every
    preset of that name in any category, and outlives the preset file going and coming back.

    The list of favourite presets follows the preferences tree: marking and unmarking change
    only the tree, and the tree's callbacks update the list and tell the listeners.
*/
class FavoritesManager : public juce::ValueTree::Listener,
                         public PresetManager::PresetManagerListener
{
public:
    class FavoritesListener
    {
    public:
        virtual ~FavoritesListener() = default;
        virtual void favouriteChanged (const juce::Identifier& presetName, bool isFavourite) = 0;
    };

    FavoritesManager (Preferences& preferences, PresetManager& presetManager);
    ~FavoritesManager() override;

    void addListener (FavoritesListener* listener);
    void removeListener (FavoritesListener* listener);

    /** The presets whose name is a favourite, in the order they became one. */
    juce::Array<PresetInfo> getFavourites() const;

    /** Answered from the preferences alone. */
    bool isFavourite (const PresetInfo& preset) const;

    /** Marks or unmarks the preset's name; a record without a real name is ignored. */
    void setFavourite (const PresetInfo& preset, bool shouldBeFavourite);

    /** Rebuilds the list from the preferences and the preset catalogue: every old favourite is
        reported as gone, then every current one as present, by name. Message thread. */
    void rebuildFavourites();

    void currentPresetChanged (const PresetInfo&) override {}
    void presetListChanged() override;

private:
    static bool isStorableName (const juce::Identifier& name);

    /** The presets of the catalogue whose name is stored as a favourite, in catalogue order. */
    juce::Array<PresetInfo> collectFavourites() const;
    bool isFavouritesNode (const juce::ValueTree& tree) const;
    void postRebuild();
    void notify (const juce::Identifier& name, bool isFavourite);

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    mutable juce::ReadWriteLock lock;
    juce::Array<PresetInfo> allPresets;
    juce::Array<PresetInfo> favourites;
    juce::ListenerList<FavoritesListener> listeners;
    Preferences& preferences;
    PresetManager& presetManager;

    juce::WeakReference<FavoritesManager> selfReference;
    JUCE_DECLARE_WEAK_REFERENCEABLE (FavoritesManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavoritesManager)
};
} // namespace ZelvarEQ
