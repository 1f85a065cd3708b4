/*
 * Keeps a catalogue of preset files, keyed by category and then by name, that scanPresets fills
 * and prunePresets thins under a read-write lock, with refreshPresets running both from the
 * file-watcher thread once a second. Loading and saving go through StateBlob and accept only files
 * that resolve below the presets root or that were registered by createPresetInfo. The current
 * preset is never assigned directly: setCurrentPreset writes the state tree's record, and the tree
 * listener turns each change of that record, or a restore that replaces the tree, into
 * currentPreset on the message thread, posting there when it runs on another thread. Catalogue
 * changes reach listeners through posted messages that hold a weak reference, so a destroyed
 * manager is skipped.
 */
#include "processor/presets/PresetManager.h"

#include "processor/state/StateBlob.h"
#include "processor/state/StateKeys.h"

#include <algorithm>
#include <vector>

#if ! JUCE_WINDOWS
 #include <climits>
 #include <cstdlib>
#endif

namespace ZelvarEQ
{
namespace
{
// Category of every file outside the root, and the only category kept in the catalogue while it is
// empty.
const juce::Identifier userCategory { "User" };

// Both the delay before the first refresh and the gap between refreshes, since useTimeSlice
// returns it.
constexpr int watchIntervalMs = 1000;

// Bounds on one scan, so that a huge or looping folder tree cannot stall the watch.
constexpr int maxFolderDepth = 16;
// Counts files that match the extension, before the acceptance checks that may still refuse them.
constexpr int maxPresetFiles = 20000;

/** The file with every symbolic link on its path resolved. For a file that does not exist yet,
    its nearest existing folder is resolved and the rest of the path kept. */
juce::File resolveLinks (const juce::File& file)
{
   #if JUCE_WINDOWS
    // On Windows no links are resolved: the path is compared as given.
    return file;
   #else
    auto existing = file;
    juce::String rest;

    // Walks up to the nearest existing folder and collects the missing tail; for example
    // /p/User/new.zeq with /p/User present gives rest "new.zeq".
    while (! existing.exists())
    {
        const auto parent = existing.getParentDirectory();

        // The file system root was reached without finding an existing folder, so the empty File
        // is returned and the callers treat the file as outside.
        if (parent == existing)
            return {};

        rest = rest.isEmpty() ? existing.getFileName() : existing.getFileName() + "/" + rest;
        existing = parent;
    }

    char buffer[PATH_MAX + 1] = {};

    // realpath needs an existing path, which is why the missing tail is split off and appended
    // again afterwards.
    if (realpath (existing.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    const juce::File base { juce::String (juce::CharPointer_UTF8 (buffer)) };
    return rest.isEmpty() ? base : base.getChildFile (rest);
   #endif
}

/** The file name without the preset extension; a name that is only the extension (".zeq") is
    empty, not a preset. */
juce::String presetNameOf (const juce::File& file, const juce::String& extension)
{
    const auto fileName = file.getFileName();

    // With extension ".zeq", "Warm.zeq" gives "Warm" and ".zeq" gives the empty name that the
    // callers refuse.
    if (extension.isNotEmpty() && fileName.endsWith (extension))
        return fileName.dropLastCharacters (extension.length());

    // A name without the preset extension loses whatever extension it has.
    return file.getFileNameWithoutExtension();
}

juce::Identifier identifierOrNull (const juce::String& text)
{
    // An empty text gives the null identifier, which the callers test with isNull and refuse as a
    // category.
    return text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessor& processorToUse,
                              juce::AudioProcessorValueTreeState* stateToUse,
                              const juce::File& presetsRoot,
                              const juce::String& presetExtension,
                              juce::TimeSliceThread* thread,
                              FileFilter filter)
    : fileFilter (std::move (filter)),
      fileWatch (thread, *this),
      processor (processorToUse),
      valueTreeState (stateToUse),
      presetsFolder (presetsRoot),
      extension (presetExtension)
{
    // Made here, on the constructing thread, so that other threads only ever copy it.
    selfReference = this;
    // The record stays "No Preset" until the state tree's record or a load sets it.
    currentPreset = PresetInfo::noPreset();

    if (valueTreeState != nullptr)
        valueTreeState->state.addListener (this);

    // Makes sure the User folder exists, and the first scan fills the catalogue before the
    // watcher's first refresh a second later.
    presetsFolder.getChildFile (userCategory.toString()).createDirectory();
    scanPresets();

    fileWatch.start (watchIntervalMs);
}

PresetManager::~PresetManager()
{
    // Stopped first, so that useTimeSlice cannot run on the watcher thread while the members it
    // reads are being destroyed.
    fileWatch.stop();

    if (valueTreeState != nullptr)
        valueTreeState->state.removeListener (this);

    // Invalidates the weak references held by messages that are still queued, so those messages do
    // nothing.
    masterReference.clear();
}

void PresetManager::addListener (PresetManagerListener* listener)
{
    if (listener == nullptr || listeners.contains (listener))
        return;

    listeners.add (listener);
    // The new listener learns the current preset at once, on the calling thread.
    listener->currentPresetChanged (currentPreset);
}

void PresetManager::removeListener (PresetManagerListener* listener)
{
    listeners.remove (listener);
}

juce::StringArray PresetManager::getCategories() const
{
    // "All" is listed first, then the stored categories in map order.
    juce::StringArray names { ReservedNames::all.toString() };
    const juce::ScopedReadLock readLock (lock);

    for (const auto& entry : categories)
        names.add (entry.first.toString());

    return names;
}

int PresetManager::getNumCategories() const
{
    const juce::ScopedReadLock readLock (lock);
    // One more than the stored categories, counting "All".
    return (int) categories.size() + 1;
}

juce::Array<PresetInfo> PresetManager::getPresets (const juce::Identifier& category) const
{
    juce::Array<PresetInfo> result;
    const juce::ScopedReadLock readLock (lock);

    // "All" merges every category; for example Mix/Warm and User/Warm both appear, Mix before
    // User, because of the stable sort.
    if (category == ReservedNames::all)
    {
        for (const auto& entry : categories)
            for (const auto& preset : entry.second.presets)
                result.add (preset.second);

        // Stable, so presets of one name keep their category order.
        std::stable_sort (result.begin(), result.end(),
                          [] (const PresetInfo& a, const PresetInfo& b) { return a.name < b.name; });
        return result;
    }

    // An unknown or reserved name other than "All" gives an empty array.
    const auto found = categories.find (category);

    if (found != categories.end())
        for (const auto& preset : found->second.presets)
            result.add (preset.second);

    return result;
}

PresetInfo PresetManager::findPreset (const PresetInfo& query) const
{
    const juce::ScopedReadLock readLock (lock);
    // Matching uses only the category and the name; the query's file is not compared.
    const auto category = categories.find (query.category);

    if (category != categories.end())
    {
        const auto preset = category->second.presets.find (query.name);

        if (preset != category->second.presets.end())
            return preset->second;
    }

    // Falls back to the first category, in map order, that holds the name; for example a query for
    // User/Warm that only Mix holds returns Mix/Warm.
    for (const auto& entry : categories)
    {
        const auto preset = entry.second.presets.find (query.name);

        if (preset != entry.second.presets.end())
            return preset->second;
    }

    return PresetInfo::noPreset();
}

juce::Identifier PresetManager::getCategoryForFile (const juce::File& file) const
{
    // For root/Mix/Warm.zeq the category is "Mix".
    if (file.getParentDirectory().getParentDirectory() == presetsFolder)
        return identifierOrNull (file.getParentDirectory().getFileName());

    // Deeper files belong to the folder directly below the root; for example
    // root/Mix/Drums/Kick.zeq gives "Mix". The check compares paths without resolving links.
    if (file.isAChildOf (presetsFolder))
    {
        auto item = file;

        while (item.getParentDirectory() != presetsFolder)
            item = item.getParentDirectory();

        return identifierOrNull (item.getFileName());
    }

    return userCategory;
}

PresetInfo PresetManager::createPresetInfo (const juce::File& file)
{
    // Files that lie outside the root are remembered, so that a later loadPreset accepts them
    // without the root check.
    if (file != juce::File() && ! isInsidePresetsFolder (file))
    {
        const juce::ScopedLock scopedLock (trustedFilesLock);
        trustedFiles.addIfNotAlreadyThere (file);
    }

    return PresetInfo (file, getCategoryForFile (file));
}

bool PresetManager::isInsidePresetsFolder (const juce::File& file) const
{
    const auto root = resolveLinks (presetsFolder);
    const auto resolved = resolveLinks (file);
    // The root and the file are both resolved, so a link inside the root that points outside it
    // counts as outside; a path that cannot be resolved is also outside.
    return root != juce::File() && resolved != juce::File() && resolved.isAChildOf (root);
}

bool PresetManager::loadPreset (const PresetInfo& preset)
{
    const auto& file = preset.file;

    if (file == juce::File())
        return false;

    bool trusted = false;
    {
        const juce::ScopedLock scopedLock (trustedFilesLock);
        trusted = trustedFiles.contains (file);
    }

    if (! trusted && ! isInsidePresetsFolder (file))
        return false;

    // A trusted file outside the root gets "User", so it passes the reserved and null checks that
    // follow.
    const auto category = getCategoryForFile (file);

    if (ReservedNames::isReserved (category) || category.isNull())
        return false;

    const auto data = StateBlob::readFile (file);

    // The category is taken again from the path, so a caller's record with a different category
    // does not change what is recorded.
    return data.has_value() && loadPresetData (data->getData(), data->getSize(), PresetInfo (file, category));
}

bool PresetManager::loadPresetData (const void* data, size_t size, const PresetInfo& preset)
{
    // Everything is validated before the processor is touched, so refused bytes leave its state
    // and the current preset unchanged.
    if (data == nullptr || size == 0 || size > StateBlob::maxBlobSize || ! StateBlob::parse (data, size).has_value())
        return false;

    // The previous flag is restored rather than cleared, so a load nested inside another load
    // keeps the outer one marked.
    const auto wasLoading = loadingPreset;
    loadingPreset = true;
    processor.setStateInformation (data, (int) size);
    loadingPreset = wasLoading;

    // Set after the restore, which replaces the tree; valueTreeRedirected skips its record while
    // the flag is set, so the record written here wins.
    setCurrentPreset (preset.file, preset.category);
    return true;
}

juce::File PresetManager::withExtension (const juce::File& file) const
{
    // "Warm" becomes the sibling "Warm.zeq", while "Warm.zeq" is returned as it is; the match is
    // case-sensitive.
    if (file.getFileName().endsWith (extension))
        return file;

    return file.getSiblingFile (file.getFileName() + extension);
}

bool PresetManager::savePreset (const juce::File& requestedFile)
{
    if (requestedFile == juce::File())
        return false;

    const auto file = withExtension (requestedFile);

    // The extension is added before the root check, so the check applies to the path that is
    // actually written.
    if (! isInsidePresetsFolder (file) || file.isDirectory())
        return false;

    const auto category = getCategoryForFile (file);
    const auto name = presetNameOf (file, extension);

    // Refuses, for example, root/All/x.zeq and root/User/Favourites.zeq.
    if (category.isNull() || ReservedNames::isReserved (category)
         || name.isEmpty() || ReservedNames::isReserved (juce::Identifier (name)))
        return false;

    // Creates missing category folders only after every name check has passed.
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The saved blob names its own file as the current preset; the live record follows only
    // once the file is safely written, so a failed save changes nothing.
    auto tree = StateBlob::parse (state.getData(), state.getSize());

    if (! tree.has_value())
        return false;

    auto record = tree->getOrCreateChildWithName (StateKeys::currentPresetType, nullptr);
    juce::ValueTree fresh (StateKeys::currentPresetType);
    fresh.setProperty (StateKeys::currentPresetFile, file.getFullPathName(), nullptr);
    fresh.setProperty (StateKeys::currentPresetCategory, category.toString(), nullptr);
    // copyPropertiesFrom replaces every property of the record, so no stale property from the live
    // state is left in the file.
    record.copyPropertiesFrom (fresh, nullptr);

    const auto blob = StateBlob::toBlob (*tree);

    if (! StateBlob::writeFile (file, blob.getData(), blob.getSize()))
        return false;

    setCurrentPreset (file, category);
    return true;
}

void PresetManager::selectAdjacentPreset (bool next)
{
    // Only non-empty categories are kept, so every stored index points at a category that has a
    // first and a last preset.
    std::vector<std::vector<PresetInfo>> filled;
    int categoryIndex = -1;
    int presetIndex = -1;

    {
        // The snapshot is taken under the read lock, and the loads below run after it is released.
        const juce::ScopedReadLock readLock (lock);

        for (const auto& entry : categories)
        {
            if (entry.second.presets.empty())
                continue;

            std::vector<PresetInfo> presets;

            for (const auto& preset : entry.second.presets)
            {
                if (entry.first == currentPreset.category && preset.first == currentPreset.name)
                    presetIndex = (int) presets.size();

                presets.push_back (preset.second);
            }

            if (entry.first == currentPreset.category)
                categoryIndex = (int) filled.size();

            filled.push_back (std::move (presets));
        }
    }

    if (filled.empty())
        return;

    // When the current category is not found, such as "No Preset", the first preset of the first
    // category is loaded.
    if (categoryIndex < 0)
    {
        loadPreset (filled.front().front());
        return;
    }

    // When the category is found but the name is not, its first preset is loaded.
    const auto& category = filled[(size_t) categoryIndex];

    if (presetIndex < 0)
    {
        loadPreset (category.front());
        return;
    }

    const auto numCategories = (int) filled.size();

    if (next)
    {
        // Past the last preset, next moves to the first preset of the following category; with 3
        // categories, going next from category 2 gives (2 + 1) % 3 = 0.
        if (presetIndex + 1 < (int) category.size())
            loadPreset (category[(size_t) presetIndex + 1]);
        else
            loadPreset (filled[(size_t) ((categoryIndex + 1) % numCategories)].front());
    }
    else
    {
        // Before the first preset, previous moves to the last preset of the preceding category;
        // from category 0 of 3 this gives (0 + 3 - 1) % 3 = 2.
        if (presetIndex > 0)
            loadPreset (category[(size_t) presetIndex - 1]);
        else
            loadPreset (filled[(size_t) ((categoryIndex + numCategories - 1) % numCategories)].back());
    }
}

void PresetManager::setCurrentPreset (const juce::File& file, const juce::Identifier& category)
{
    // Without a value-tree state there is no record, so the current preset cannot change.
    if (valueTreeState == nullptr)
        return;

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    juce::CriticalSection noLock;
    // The local dummy lets one ScopedLock serve whether or not the owner gave a state lock.
    const juce::ScopedLock restoresWait (stateLock != nullptr ? *stateLock : noLock);
    auto record = valueTreeState->state.getOrCreateChildWithName (StateKeys::currentPresetType, nullptr);

    juce::ValueTree fresh (StateKeys::currentPresetType);
    fresh.setProperty (StateKeys::currentPresetFile, file.getFullPathName(), nullptr);
    fresh.setProperty (StateKeys::currentPresetCategory, category.toString(), nullptr);

    // The copy and the first message carry nothing the last one does not; the record is
    // resolved once, on the last message.
    if (onMessageThread)
        updatingRecord = true;

    record.copyPropertiesFrom (fresh, nullptr);
    // Explicit messages notify even when the values did not change, which copyPropertiesFrom alone
    // would not do.
    record.sendPropertyChangeMessage (StateKeys::currentPresetFile);

    if (onMessageThread)
        updatingRecord = false;

    // Only this last message reaches handleCurrentPresetRecord on the message thread, and by then
    // both properties are set.
    record.sendPropertyChangeMessage (StateKeys::currentPresetCategory);
}

bool PresetManager::isAcceptedPresetFile (const juce::File& file) const
{
    // The checks run cheapest first; resolving links on disk is left to the end.
    if (fileFilter != nullptr && ! fileFilter (file))
        return false;

    const auto name = presetNameOf (file, extension);

    if (name.isEmpty() || ReservedNames::isReserved (juce::Identifier (name)))
        return false;

    const auto category = getCategoryForFile (file);

    if (category.isNull() || ReservedNames::isReserved (category))
        return false;

    // A link is accepted only when its target resolves inside the root.
    return ! file.isSymbolicLink() || isInsidePresetsFolder (file);
}

void PresetManager::collectPresetFiles (const juce::File& folder, int depth, std::set<juce::String>& visitedFolders,
                                        juce::Array<juce::File>& found) const
{
    if (depth > maxFolderDepth || found.size() >= maxPresetFiles)
        return;

    // Each real folder once: links that loop back are not followed again.
    if (! visitedFolders.insert (resolveLinks (folder).getFullPathName()).second)
        return;

    juce::Array<juce::File> files, folders;

    // Only this folder is listed here; sub-folders are reached by recursion, which counts the
    // depth.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto item = entry.getFile();

        if (entry.isDirectory())
            folders.add (item);
        else if (item.getFileName().matchesWildcard ("*" + extension, ! juce::File::areFileNamesCaseSensitive()))
            files.add (item);
    }

    // Files before sub-folders, each by name: of two same-named presets the shallower one wins.
    files.sort();
    folders.sort();

    for (const auto& file : files)
    {
        // The cap is checked again inside the loop, so a single large folder stops at exactly the
        // maximum.
        if (found.size() >= maxPresetFiles)
            return;

        found.add (file);
    }

    for (const auto& sub : folders)
        if (! sub.isSymbolicLink() || isInsidePresetsFolder (sub))
            collectPresetFiles (sub, depth + 1, visitedFolders, found);
}

bool PresetManager::scanPresets()
{
    {
        const juce::ScopedWriteLock writeLock (lock);
        // User is added before the root check, so it exists even when the root is missing.
        categories.try_emplace (userCategory, PresetCategory { userCategory, {} });
    }

    if (! presetsFolder.isDirectory())
        return false;

    std::set<juce::String> visitedFolders;
    juce::Array<juce::File> found;
    // The file system is walked without the lock; the lock is taken below only for each insert.
    collectPresetFiles (presetsFolder, 0, visitedFolders, found);

    bool changed = false;

    for (const auto& file : found)
    {
        if (! isAcceptedPresetFile (file))
            continue;

        const auto category = getCategoryForFile (file);
        const PresetInfo preset (file, category);

        const juce::ScopedWriteLock writeLock (lock);
        auto [entry, categoryAdded] = categories.try_emplace (category, PresetCategory { category, {} });
        // try_emplace keeps the first file of a name, so the shallower or earlier-sorted file wins
        // and an existing entry is never replaced.
        const auto presetAdded = entry->second.presets.try_emplace (preset.name, preset).second;
        changed = changed || categoryAdded || presetAdded;
    }

    return changed;
}

bool PresetManager::prunePresets()
{
    // Collected under the read lock and removed under the write lock, never both at once: a
    // refresh on another thread may hold the read lock meanwhile.
    std::vector<std::pair<juce::Identifier, juce::Identifier>> gone;

    {
        const juce::ScopedReadLock readLock (lock);

        for (const auto& entry : categories)
            for (const auto& preset : entry.second.presets)
                if (! preset.second.file.existsAsFile() || ! isAcceptedPresetFile (preset.second.file))
                    gone.emplace_back (entry.first, preset.first);
    }

    bool changed = false;

    for (const auto& [category, name] : gone)
    {
        const juce::ScopedWriteLock writeLock (lock);
        const auto entry = categories.find (category);

        // The entry is looked up again because another refresh may have changed the catalogue
        // between the two locks.
        if (entry != categories.end())
            changed = entry->second.presets.erase (name) > 0 || changed;
    }

    std::vector<juce::Identifier> emptyCategories;

    {
        const juce::ScopedReadLock readLock (lock);

        for (const auto& entry : categories)
            if (entry.second.presets.empty() && entry.first != userCategory)
                emptyCategories.push_back (entry.first);
    }

    for (const auto& category : emptyCategories)
    {
        const juce::ScopedWriteLock writeLock (lock);
        const auto entry = categories.find (category);

        // Checked again under the write lock, because a scan may have filled the category since it
        // was collected.
        if (entry != categories.end() && entry->second.presets.empty())
        {
            categories.erase (entry);
            changed = true;
        }
    }

    return changed;
}

void PresetManager::refreshPresets()
{
    auto added = scanPresets();
    const auto removed = prunePresets();

    // A removed preset may uncover another file of its name.
    if (removed)
        added = scanPresets() || added;

    if (! added && ! removed)
        return;

    // Listeners are told on the message thread; the weak reference skips a manager destroyed
    // before the message runs.
    juce::MessageManager::callAsync ([weak = selfReference, removed]
    {
        if (auto* manager = weak.get())
        {
            manager->listeners.call ([] (PresetManagerListener& listener) { listener.presetListChanged(); });

            // A listener may destroy the manager during the call, so the reference is checked
            // again before the recheck.
            if (removed && weak.get() != nullptr)
                manager->recheckCurrentPreset();
        }
    });
}

void PresetManager::recheckCurrentPreset()
{
    // The current preset is looked up by name; if its file was pruned, this finds a same-named
    // preset in another category or returns the no-preset record.
    const auto result = findPreset (currentPreset);

    // For example, with User/Warm deleted and Mix/Warm present, the category changes to Mix and
    // the new record is written; the current preset then follows through the tree listener.
    if (result.category != currentPreset.category)
        setCurrentPreset (result.file, result.category);
}

int PresetManager::useTimeSlice()
{
    refreshPresets();
    // The returned value makes the watcher thread call again after the same interval.
    return watchIntervalMs;
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (! tree.hasType (StateKeys::currentPresetType))
        return;

    // Work that is off the message thread is posted, because handleCurrentPresetRecord changes
    // currentPreset and calls listeners.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postCurrentPresetRecord (tree);
        return;
    }

    if (! updatingRecord)
        handleCurrentPresetRecord (tree[StateKeys::currentPresetFile].toString(), tree[StateKeys::currentPresetCategory].toString());
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    // While a preset is loading, the replaced tree's record is ignored, because loadPresetData
    // writes its own record once the restore is done.
    if (loadingPreset)
        return;

    // A restored tree without the record leaves the current preset as it was.
    const auto record = tree.getChildWithName (StateKeys::currentPresetType);

    if (! record.isValid())
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
        postCurrentPresetRecord (record);
    else
        handleCurrentPresetRecord (record[StateKeys::currentPresetFile].toString(), record[StateKeys::currentPresetCategory].toString());
}

void PresetManager::postCurrentPresetRecord (const juce::ValueTree& record)
{
    // The strings are copied when the message is posted, so later edits to the tree do not change
    // what this message applies.
    juce::MessageManager::callAsync ([weak = selfReference,
                                      fileText = record[StateKeys::currentPresetFile].toString(),
                                      categoryText = record[StateKeys::currentPresetCategory].toString()]
    {
        if (auto* manager = weak.get())
            manager->handleCurrentPresetRecord (fileText, categoryText);
    });
}

void PresetManager::handleCurrentPresetRecord (const juce::String& fileText, const juce::String& categoryText)
{
    // The record comes from saved state; only an absolute path names a file, and anything not
    // in the catalogue keeps the category its own path gives it.
    const auto file = (fileText.isNotEmpty() && juce::File::isAbsolutePath (fileText)) ? juce::File (fileText) : juce::File();
    const PresetInfo query (file, identifierOrNull (categoryText));
    // The query's name comes from the file name, so "/a/Mix/Warm.zeq" with category "Mix" looks up
    // Mix/Warm, then Warm in any category.
    const auto found = findPreset (query);

    if (! found.isNoPreset())
        currentPreset = found;
    else if (file == juce::File())
        currentPreset = PresetInfo::noPreset();
    else
        currentPreset = PresetInfo (file, getCategoryForFile (file));

    // The refresh runs here, on the message thread, so a file saved just now is in the catalogue
    // before the listeners hear of it.
    refreshPresets();

    listeners.call ([this] (PresetManagerListener& listener) { listener.currentPresetChanged (currentPreset); });
}
} // namespace ZelvarEQ
