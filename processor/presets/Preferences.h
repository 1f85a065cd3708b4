#pragma once

#include "processor/presets/TimeSliceRegistration.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace ZelvarEQ
{
/** The per-user settings, one tree of type "preferences" kept in a file that every instance of
    the plug-in shares.

    Every change of the tree is written to the file at once, and the file is watched on a
    time-slice thread: when another instance writes it, the tree is reloaded. Writes replace the
    file atomically, and a reload takes only a complete, well-formed "preferences" tree, so a
    damaged or foreign file never replaces the settings in memory.
*/
class Preferences : public juce::ValueTree::Listener,
                    public juce::TimeSliceClient
{
public:
    /** The editor size a new window opens at, as a scale of the layout. */
    static inline const juce::Identifier defaultUiScale { "default_ui_scale" };

    /** Loads the file (creating it and its folders when missing) and, with a thread, joins it to
        watch the file; the first check comes a second later. */
    Preferences (const juce::File& file, juce::TimeSliceThread* thread);
    ~Preferences() override;

    /** The root property, stored with the default first when it is missing. */
    juce::var getValue (const juce::Identifier& key, const juce::var& defaultValue);

    /** Sets the root property; a real change saves the file. */
    void setValue (const juce::Identifier& key, const juce::var& value);

    /** The root's child of that type, created when missing. The handle refers to the tree as it
        is now; a reload replaces the tree, so keep it only for short use on one thread. */
    juce::ValueTree getOrCreateChild (const juce::Identifier& name);

    /** True when the root's child `parent` has a child of type `child`; read under the lock. */
    bool hasGrandchild (const juce::Identifier& parent, const juce::Identifier& child) const;

    /** Adds (present true, unless there is one) or removes (present false) a property-less child
        of type `child` under the root's child `parent`, which is created when missing. Returns
        whether the tree changed. */
    bool setGrandchild (const juce::Identifier& parent, const juce::Identifier& child, bool present);

    /** Listeners follow the tree across reloads (they receive valueTreeRedirected, possibly on the
        watching thread). */
    void addTreeListener (juce::ValueTree::Listener* listener);
    void removeTreeListener (juce::ValueTree::Listener* listener);

    /** A deep copy of the tree as it is now. */
    juce::ValueTree createCopy() const;

    /** Replaces the tree by the file's when that holds a well-formed "preferences" tree; creates
        the file (with the tree in memory) when it is missing. */
    bool load();

    /** Writes the tree to the file, which must exist and be writable. */
    bool save();

    juce::File getFile() const { return juce::File (filePath); }

    int useTimeSlice() override;

private:
    /** What identifies one version of the file: JUCE's modification times have whole seconds on
        Linux, so size and inode (new with every atomic save) are part of it. */
    struct FileStamp
    {
        juce::int64 modificationTime = 0;
        juce::int64 size = -1;
        juce::uint64 identifier = 0;

        bool operator== (const FileStamp& other) const noexcept
        {
            return modificationTime == other.modificationTime && size == other.size && identifier == other.identifier;
        }

        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    static FileStamp stampOf (const juce::File& file);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

    bool writeTree (const juce::File& file);
    void setFileStamp (const FileStamp& stamp);
    FileStamp getFileStamp() const;

    const juce::Identifier treeType { "preferences" };
    mutable juce::ReadWriteLock lock;
    juce::String filePath;
    mutable juce::CriticalSection stampLock;
    FileStamp fileTime;
    juce::ValueTree tree;
    TimeSliceRegistration fileWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preferences)
};
} // namespace ZelvarEQ
