#pragma once

#include "processor/presets/PresetInfo.h"
#include "processor/presets/TimeSliceRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <set>

namespace ZelvarEQ
{
/** The catalogue of preset files, their loading and saving, and the current preset.

    Presets lie in one folder per category below the presets root ("User" holds the user's own);
    the root is scanned once a second on the processor's file-watcher thread and listeners hear
    of changes on the message thread. The current preset is recorded in the state tree (child
    "Curr_Preset") so that it is saved and restored with the host project.

    Preset files are outside input: they are read with a size cap, loaded only when they hold a
    well-formed state tree, and no name read from a file or typed by the user can make a load or
    save reach outside the presets root (symbolic links are resolved before that check).
*/
class PresetManager : public juce::ValueTree::Listener,
                      public juce::TimeSliceClient
{
public:
    class PresetManagerListener
    {
    public:
        virtual ~PresetManagerListener() = default;
        virtual void currentPresetChanged (const PresetInfo& currentPreset) = 0;
        virtual void presetListChanged() = 0;
    };

    using FileFilter = std::function<bool (const juce::File&)>;

    PresetManager (juce::AudioProcessor& processor,
                   juce::AudioProcessorValueTreeState* valueTreeState,
                   const juce::File& presetsFolder,
                   const juce::String& extension,
                   juce::TimeSliceThread* fileWatcherThread,
                   FileFilter fileFilter);
    ~PresetManager() override;

    /** The lock the owner's state restores hold (null: none). The manager takes it while it
        writes the current-preset record into the state tree, so that a write on the message
        thread never meets a restore on a host thread. Set it before the manager is shared. */
    void setStateLock (juce::CriticalSection* lockToUse) noexcept { stateLock = lockToUse; }

    /** Adds the listener (once) and tells it the current preset at once. */
    void addListener (PresetManagerListener* listener);
    void removeListener (PresetManagerListener* listener);

    const PresetInfo& getCurrentPreset() const noexcept { return currentPreset; }

    /** "All", then every category in name order. */
    juce::StringArray getCategories() const;
    int getNumCategories() const;

    /** "All": every preset sorted by name; a category: its presets by name; otherwise none. */
    juce::Array<PresetInfo> getPresets (const juce::Identifier& category) const;

    /** The stored preset of the query's name in its category, else the first of that name in
        any category, else the no-preset record. */
    PresetInfo findPreset (const PresetInfo& query) const;

    /** The category folder below the root that holds the file; "User" for files outside. */
    juce::Identifier getCategoryForFile (const juce::File& file) const;

    /** The record of a file named by this program (the default preset written to the temporary
        folder); such a file may be loaded although it lies outside the presets root. */
    PresetInfo createPresetInfo (const juce::File& file);

    /** Loads the preset's file into the processor. False, with nothing changed, when the file is
        outside the presets root, missing, too large or not a well-formed state blob. */
    bool loadPreset (const PresetInfo& preset);

    /** Loads a preset held in memory (the embedded default preset) the way loadPreset loads a
        file, and records it as the given preset. False, with nothing changed, when the bytes
        are not a well-formed state blob. */
    bool loadPresetData (const void* data, size_t size, const PresetInfo& preset);

    /** Saves the processor's state as a preset. The extension is added when missing; the file
        must lie below the presets root (missing category folders are created) and get a name
        and category that are not reserved. The file is replaced atomically: a failed write
        leaves the old file and the current preset as they were and returns false. */
    bool savePreset (const juce::File& file);

    /** Loads the next (or previous) preset, in category and name order, wrapping around. */
    void selectAdjacentPreset (bool next);

    /** True while loadPreset or loadPresetData runs the processor's state restore: the processor's
        setStateInformation uses it to tell a preset load from a host restore. */
    bool isLoadingPreset() const noexcept { return loadingPreset; }

    /** Records the preset in the state tree's "Curr_Preset"; the current preset follows. */
    void setCurrentPreset (const juce::File& file, const juce::Identifier& category);

    /** Adds newly found presets; true when something was added. */
    bool scanPresets();

    /** Removes presets whose files are gone or refused; true when something was removed. */
    bool prunePresets();

    /** Scan and prune; on a change, listeners hear of it on the message thread. */
    void refreshPresets();

    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }
    const juce::String& getExtension() const noexcept { return extension; }

    /** True when the file (after resolving links) lies below the presets root. */
    bool isInsidePresetsFolder (const juce::File& file) const;

    int useTimeSlice() override;

private:
    struct PresetCategory
    {
        juce::Identifier name;
        std::map<juce::Identifier, PresetInfo> presets;
    };

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    void handleCurrentPresetRecord (const juce::String& fileText, const juce::String& categoryText);
    void postCurrentPresetRecord (const juce::ValueTree& record);
    void recheckCurrentPreset();
    bool isAcceptedPresetFile (const juce::File& file) const;
    void collectPresetFiles (const juce::File& folder, int depth, std::set<juce::String>& visitedFolders,
                             juce::Array<juce::File>& found) const;
    juce::File withExtension (const juce::File& file) const;

    FileFilter fileFilter;
    TimeSliceRegistration fileWatch;
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::CriticalSection* stateLock = nullptr;
    juce::ListenerList<PresetManagerListener> listeners;
    mutable juce::ReadWriteLock lock;
    std::map<juce::Identifier, PresetCategory> categories;
    PresetInfo currentPreset;
    bool loadingPreset = false;
    juce::File presetsFolder;
    juce::String extension;

    juce::CriticalSection trustedFilesLock;
    juce::Array<juce::File> trustedFiles;
    bool updatingRecord = false;

    juce::WeakReference<PresetManager> selfReference;
    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace ZelvarEQ
