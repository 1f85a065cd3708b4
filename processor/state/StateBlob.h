#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

/** Checked reading of JUCE's binary ValueTree streams (the state blob, preset files and the
    preferences file).

    JUCE's own reader trusts every count and length in the stream: a corrupt or hostile blob can
    make it reserve huge arrays, recurse without bound or silently return a half-read tree. These
    functions first walk the bytes with explicit bounds (sizes against the bytes left, a nesting
    limit, only the value kinds JUCE writes, valid UTF-8, nothing left over) and hand them to JUCE
    only when the whole stream is one well-formed tree.
*/
namespace ZelvarEQ::StateBlob
{
/** Largest blob accepted. A full state is about 13 kB; this leaves room for user data
    while keeping a corrupt file from costing more than a few megabytes. */
inline constexpr size_t maxBlobSize = 4 * 1024 * 1024;

/** Deepest nesting accepted, counting trees and array values together. */
inline constexpr int maxNestingDepth = 32;

/** True when the bytes are exactly one well-formed tree stream whose root type is rootType
    (any non-empty type when rootType is empty), no larger than maxSize. Allocates nothing. */
bool isWellFormed (const void* data, size_t size, juce::StringRef rootType, size_t maxSize = maxBlobSize) noexcept;

/** The tree of a well-formed stream with the given root type, or nullopt. */
std::optional<juce::ValueTree> parseTree (const void* data, size_t size, juce::StringRef rootType, size_t maxSize = maxBlobSize);

/** The state tree ("ZELVAR_EQ") of a well-formed state blob, or nullopt. */
std::optional<juce::ValueTree> parse (const void* data, size_t size);

/** Reads a whole file into memory when it is a regular file of 1 to maxSize bytes; nullopt when
    it is missing, unreadable, empty, too big, or changed size while being read. */
std::optional<juce::MemoryBlock> readFile (const juce::File& file, size_t maxSize = maxBlobSize);

/** Replaces the file's content with the bytes so that a reader sees either the old file or the
    whole new one, never a part: the bytes go to a hidden temporary file in the same folder, are
    flushed to disk and checked, and the temporary file is then renamed over the target. The
    folder must exist. Returns false (leaving the old file as it was) when any step fails.
    writtenIdentifier, when given, receives the file identifier (inode) of the new file, so that a
    caller can tell its own write from one that replaced it a moment later. */
bool writeFile (const juce::File& file, const void* data, size_t size, juce::uint64* writtenIdentifier = nullptr);

/** The tree in stream form, as the state blob and the preferences file hold it. */
juce::MemoryBlock toBlob (const juce::ValueTree& tree);
} // namespace ZelvarEQ::StateBlob
