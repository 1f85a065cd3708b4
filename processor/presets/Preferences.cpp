#include "processor/presets/Preferences.h"

#include "processor/state/StateBlob.h"

namespace ZelvarEQ
{
namespace
{
constexpr int firstWatchDelayMs = 1000;
constexpr int watchIntervalMs = 500;

/** Settings are a handful of values and names; anything much larger is not ours. */
constexpr size_t maxPreferencesFileSize = 1024 * 1024;
} // namespace

Preferences::Preferences (const juce::File& file, juce::TimeSliceThread* thread)
    : filePath (file.getFullPathName()),
      fileWatch (thread, *this)
{
    tree.addListener (this);
    tree = juce::ValueTree (treeType);
    load();

    fileWatch.start (firstWatchDelayMs);
}

Preferences::~Preferences()
{
    fileWatch.stop();

    const juce::ScopedWriteLock writeLock (lock);
    tree.removeListener (this);
}

juce::var Preferences::getValue (const juce::Identifier& key, const juce::var& defaultValue)
{
    const juce::ScopedWriteLock writeLock (lock);

    if (! tree.hasProperty (key))
        setValue (key, defaultValue);

    return tree.getProperty (key);
}

void Preferences::setValue (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedWriteLock writeLock (lock);
    tree.setProperty (key, value, nullptr);
}

juce::ValueTree Preferences::getOrCreateChild (const juce::Identifier& name)
{
    const juce::ScopedWriteLock writeLock (lock);
    return tree.getOrCreateChildWithName (name, nullptr);
}

bool Preferences::hasGrandchild (const juce::Identifier& parent, const juce::Identifier& child) const
{
    const juce::ScopedReadLock readLock (lock);
    return tree.getChildWithName (parent).getChildWithName (child).isValid();
}

bool Preferences::setGrandchild (const juce::Identifier& parent, const juce::Identifier& child, bool present)
{
    const juce::ScopedWriteLock writeLock (lock);
    auto parentTree = tree.getOrCreateChildWithName (parent, nullptr);
    auto existing = parentTree.getChildWithName (child);

    if (present == existing.isValid())
        return false;

    if (present)
        parentTree.appendChild (juce::ValueTree (child), nullptr);
    else
        parentTree.removeChild (existing, nullptr);

    return true;
}

void Preferences::addTreeListener (juce::ValueTree::Listener* listener)
{
    const juce::ScopedWriteLock writeLock (lock);
    tree.addListener (listener);
}

void Preferences::removeTreeListener (juce::ValueTree::Listener* listener)
{
    const juce::ScopedWriteLock writeLock (lock);
    tree.removeListener (listener);
}

juce::ValueTree Preferences::createCopy() const
{
    const juce::ScopedReadLock readLock (lock);
    return tree.createCopy();
}

bool Preferences::load()
{
    const juce::File file (filePath);

    if (file.existsAsFile())
    {
        const auto data = StateBlob::readFile (file, maxPreferencesFileSize);

        if (! data.has_value())
            return false;

        auto loaded = StateBlob::parseTree (data->getData(), data->getSize(), treeType.toString(), maxPreferencesFileSize);

        if (! loaded.has_value())
            return false;

        const juce::ScopedWriteLock writeLock (lock);
        tree = *loaded;
        return true;
    }

    // The first save creates the file whole; an empty placeholder would be a file that other
    // instances could read in between.
    if (! file.getParentDirectory().createDirectory())
        return false;

    return writeTree (file);
}

bool Preferences::save()
{
    const juce::File file (filePath);

    if (! file.existsAsFile() || ! file.hasWriteAccess())
        return false;

    return writeTree (file);
}

bool Preferences::writeTree (const juce::File& file)
{
    const juce::ScopedReadLock readLock (lock);
    const auto blob = StateBlob::toBlob (tree);
    juce::uint64 writtenIdentifier = 0;

    if (! StateBlob::writeFile (file, blob.getData(), blob.getSize(), &writtenIdentifier))
        return false;

    // When another instance replaced the file right after this write, its version must still be
    // seen as new by the watch.
    const auto stamp = stampOf (file);
    setFileStamp (stamp.identifier == writtenIdentifier ? stamp : FileStamp {});
    return true;
}

int Preferences::useTimeSlice()
{
    const juce::File file (filePath);
    const auto stamp = stampOf (file);

    // The stamp is taken before the file is read: a write that lands in between is then seen
    // again at the next check instead of being missed.
    if (stamp != getFileStamp())
    {
        const auto existed = file.existsAsFile();
        load();

        if (existed)
            setFileStamp (stamp);
    }

    return watchIntervalMs;
}

Preferences::FileStamp Preferences::stampOf (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return { file.getLastModificationTime().toMilliseconds(), file.getSize(), file.getFileIdentifier() };
}

void Preferences::setFileStamp (const FileStamp& stamp)
{
    const juce::ScopedLock scopedLock (stampLock);
    fileTime = stamp;
}

Preferences::FileStamp Preferences::getFileStamp() const
{
    const juce::ScopedLock scopedLock (stampLock);
    return fileTime;
}

void Preferences::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { save(); }
void Preferences::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { save(); }
void Preferences::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { save(); }
void Preferences::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { save(); }
} // namespace ZelvarEQ
