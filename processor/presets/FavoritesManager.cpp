#include "processor/presets/FavoritesManager.h"

namespace ZelvarEQ
{
namespace
{
const juce::Identifier favouritesNode { "Favourites" };
const juce::Identifier preferencesType { "preferences" };
} // namespace

FavoritesManager::FavoritesManager (Preferences& preferencesToUse, PresetManager& presetManagerToUse)
    : preferences (preferencesToUse),
      presetManager (presetManagerToUse)
{
    selfReference = this;
    presetManager.addListener (this);
    preferences.addTreeListener (this);
    preferences.getOrCreateChild (favouritesNode);

    // Built now: neither a reload of the preferences nor a change of the preset list need ever
    // come, and a favourite marked before either must still find its presets.
    allPresets = presetManager.getPresets (ReservedNames::all);
    favourites = collectFavourites();
}

FavoritesManager::~FavoritesManager()
{
    preferences.removeTreeListener (this);
    presetManager.removeListener (this);
    masterReference.clear();
}

void FavoritesManager::addListener (FavoritesListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void FavoritesManager::removeListener (FavoritesListener* listener)
{
    listeners.remove (listener);
}

juce::Array<PresetInfo> FavoritesManager::getFavourites() const
{
    const juce::ScopedReadLock readLock (lock);
    return favourites;
}

bool FavoritesManager::isStorableName (const juce::Identifier& name)
{
    return name.isValid() && name.toString().isNotEmpty() && ! ReservedNames::isReserved (name);
}

bool FavoritesManager::isFavourite (const PresetInfo& preset) const
{
    return isStorableName (preset.name) && preferences.hasGrandchild (favouritesNode, preset.name);
}

void FavoritesManager::setFavourite (const PresetInfo& preset, bool shouldBeFavourite)
{
    if (isStorableName (preset.name))
        preferences.setGrandchild (favouritesNode, preset.name, shouldBeFavourite);
}

void FavoritesManager::presetListChanged()
{
    allPresets = presetManager.getPresets (ReservedNames::all);
}

juce::Array<PresetInfo> FavoritesManager::collectFavourites() const
{
    juce::Array<PresetInfo> result;

    for (const auto& preset : allPresets)
        if (preferences.hasGrandchild (favouritesNode, preset.name))
            result.add (preset);

    return result;
}

void FavoritesManager::rebuildFavourites()
{
    preferences.getOrCreateChild (favouritesNode);
    allPresets = presetManager.getPresets (ReservedNames::all);

    const auto previous = getFavourites();

    for (const auto& preset : previous)
        notify (preset.name, false);

    {
        const juce::ScopedWriteLock writeLock (lock);
        favourites.clear();
    }

    for (const auto& preset : allPresets)
    {
        if (! preferences.hasGrandchild (favouritesNode, preset.name))
            continue;

        {
            const juce::ScopedWriteLock writeLock (lock);
            favourites.add (preset);
        }

        notify (preset.name, true);
    }
}

bool FavoritesManager::isFavouritesNode (const juce::ValueTree& tree) const
{
    return tree.hasType (favouritesNode) && tree.getParent().hasType (preferencesType);
}

void FavoritesManager::notify (const juce::Identifier& name, bool isFavourite)
{
    listeners.call ([&name, isFavourite] (FavoritesListener& listener) { listener.favouriteChanged (name, isFavourite); });
}

void FavoritesManager::postRebuild()
{
    juce::MessageManager::callAsync ([weak = selfReference]
    {
        if (auto* manager = weak.get())
            manager->rebuildFavourites();
    });
}

void FavoritesManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only the names below "Favourites" are favourites; other children of the preferences,
    // "Favourites" itself included, are not.
    if (! isFavouritesNode (parent))
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postRebuild();
        return;
    }

    const auto name = child.getType();

    {
        const juce::ScopedWriteLock writeLock (lock);

        for (const auto& preset : allPresets)
            if (preset.name == name && ! favourites.contains (preset))
                favourites.add (preset);
    }

    notify (name, true);
}

void FavoritesManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    const bool wholeListRemoved = parent.hasType (preferencesType) && child.hasType (favouritesNode);

    if (wholeListRemoved || ! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (wholeListRemoved || isFavouritesNode (parent))
            postRebuild();

        return;
    }

    if (! isFavouritesNode (parent))
        return;

    const auto name = child.getType();

    {
        const juce::ScopedWriteLock writeLock (lock);
        favourites.removeIf ([&name] (const PresetInfo& preset) { return preset.name == name; });
    }

    notify (name, false);
}

void FavoritesManager::valueTreeRedirected (juce::ValueTree&)
{
    postRebuild();
}
} // namespace ZelvarEQ
