/*
 * Checks a serialised juce::ValueTree blob byte by byte before JUCE parses it, and reads and
 * writes state files. isWellFormed runs a BoundedWalker over the bytes. readTree reads a type
 * name, a property count, each property's name and var, a child count and each child in turn,
 * bounds the nesting depth and checks every count against the bytes left. parseTree passes data to
 * ValueTree::readFromData only after that check, and parse also requires StateKeys::treeType as
 * the root type. readFile refuses files of a bad size or that change size while read, and
 * writeFile writes a hidden temporary file that is then renamed over the target.
 */
#include "processor/state/StateBlob.h"

#include "processor/state/StateKeys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ZelvarEQ::StateBlob
{
namespace
{
// The value markers of juce::var's stream form.
enum VarMarker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

/** Walks one tree stream without allocating; every read is checked against the end. */
class BoundedWalker
{
public:
    BoundedWalker (const uint8_t* start, size_t size) noexcept
        : position (start), end (start + size) {}

    size_t bytesLeft() const noexcept { return (size_t) (end - position); }

    bool readTree (int depth, const char* requiredType) noexcept
    {
        // Depth rises by one per child tree and per array level, so deep nesting in a blob stops
        // here before the recursion can exhaust the stack.
        if (depth > maxNestingDepth)
            return false;

        // Kept because readName moves position past the name and its zero.
        const uint8_t* typeStart = position;
        size_t typeLength = 0;

        if (! readName (typeLength))
            return false;

        // The lengths are compared first so memcmp never reads past requiredType. A null
        // requiredType (children, or an empty rootType) accepts any name.
        if (requiredType != nullptr
             && (std::strlen (requiredType) != typeLength || std::memcmp (typeStart, requiredType, typeLength) != 0))
            return false;

        int numProperties = 0;

        // A property takes at least a one-character name, its zero and a size byte.
        if (! readCount (numProperties, 3))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;

            // Property names get the same check as type names, and each value is read one level
            // deeper.
            if (! readName (nameLength) || ! readVar (depth + 1))
                return false;
        }

        int numChildren = 0;

        // A child takes at least a one-character type, its zero and two count bytes.
        if (! readCount (numChildren, 4))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! readTree (depth + 1, nullptr))
                return false;

        return true;
    }

private:
    const uint8_t* position;
    const uint8_t* end;

    /** A non-empty, zero-terminated UTF-8 name that fits in the bytes left. */
    bool readName (size_t& length) noexcept
    {
        // memchr is bounded by bytesLeft, so a name with no zero before the end fails instead of
        // reading beyond the buffer.
        const auto* zero = static_cast<const uint8_t*> (std::memchr (position, 0, bytesLeft()));

        if (zero == nullptr || zero == position)
            return false;

        length = (size_t) (zero - position);

        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (position), (int) length))
            return false;

        position = zero + 1;
        return true;
    }

    /** The size byte of writeCompressedInt, then up to four little-endian bytes. */
    bool readCompressedInt (int& value) noexcept
    {
        if (bytesLeft() < 1)
            return false;

        const auto sizeByte = *position++;
        // The low seven bits give the byte count and the top bit the sign. For example, bytes 0x82
        // 0x10 0x00 read two bytes, giving magnitude 16 and value -16.
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || numBytes > bytesLeft())
            return false;

        uint32_t magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (uint32_t) position[i] << (8 * i);

        position += numBytes;

        // Magnitudes above the int range are refused, so the negation and cast below cannot
        // overflow.
        if (magnitude > (uint32_t) std::numeric_limits<int>::max())
            return false;

        value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    /** A non-negative count of items that each need at least minItemSize of the bytes left. */
    bool readCount (int& count, size_t minItemSize) noexcept
    {
        if (! readCompressedInt (count) || count < 0)
            return false;

        // Dividing rather than multiplying cannot overflow. With 30 bytes left and items of at
        // least 3 bytes, any count above 10 is refused at once, so a forged count never starts a
        // long loop.
        return (size_t) count <= bytesLeft() / minItemSize;
    }

    bool skip (size_t numBytes) noexcept
    {
        if (numBytes > bytesLeft())
            return false;

        position += numBytes;
        return true;
    }

    bool readVar (int depth) noexcept
    {
        if (depth > maxNestingDepth)
            return false;

        int numBytes = 0;

        // The size covers the marker and the payload, and both must fit in what is left.
        if (! readCompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > bytesLeft())
            return false;

        // A zero size carries no marker and is accepted as an empty value.
        if (numBytes == 0)
            return true;

        // The marker byte is within the buffer because numBytes is at least one and fits.
        const auto marker = *position++;
        const auto payloadSize = (size_t) numBytes - 1;

        switch (marker)
        {
            // Fixed-size kinds must declare exactly their payload size, or the blob fails.
            case markerInt:         return payloadSize == 4 && skip (4);
            case markerInt64:
            case markerDouble:      return payloadSize == 8 && skip (8);
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:   return payloadSize == 0;
            // Binary content is not inspected; it only has to fit, which the size check above
            // already ensured.
            case markerBinary:      return skip (payloadSize);
            case markerString:      return readStringPayload (payloadSize);
            case markerArray:       return readArrayPayload (payloadSize, depth);
            default:                return false;
        }
    }

    /** UTF-8 text with exactly one zero, at its end. */
    bool readStringPayload (size_t payloadSize) noexcept
    {
        if (payloadSize < 1)
            return false;

        const auto textLength = payloadSize - 1;

        // The payload fits in the bytes left, so position[textLength] is inside the buffer, and
        // the only zero allowed is that last byte.
        if (position[textLength] != 0 || std::memchr (position, 0, textLength) != nullptr)
            return false;

        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (position), (int) textLength))
            return false;

        position += payloadSize;
        return true;
    }

    /** A count and that many values, filling the payload exactly. */
    bool readArrayPayload (size_t payloadSize, int depth) noexcept
    {
        const auto* payloadEnd = position + payloadSize;
        // The inner walker ends at the payload, so no item can read past it.
        BoundedWalker inner (position, payloadSize);
        int numItems = 0;

        if (! inner.readCount (numItems, 1))
            return false;

        for (int i = 0; i < numItems; ++i)
            if (! inner.readVar (depth + 1))
                return false;

        // Leftover bytes inside the payload fail, so the declared size and the items read must
        // agree.
        if (inner.bytesLeft() != 0)
            return false;

        position = payloadEnd;
        return true;
    }
};
} // namespace

bool isWellFormed (const void* data, size_t size, juce::StringRef rootType, size_t maxSize) noexcept
{
    // Sizes beyond the int range are refused because lengths are later cast to int.
    if (data == nullptr || size == 0 || size > maxSize
         || size > (size_t) std::numeric_limits<int>::max())
        return false;

    BoundedWalker walker (static_cast<const uint8_t*> (data), size);
    const char* requiredType = rootType.isEmpty() ? nullptr : rootType.text.getAddress();

    // Bytes left over after the root tree make the blob fail.
    return walker.readTree (0, requiredType) && walker.bytesLeft() == 0;
}

std::optional<juce::ValueTree> parseTree (const void* data, size_t size, juce::StringRef rootType, size_t maxSize)
{
    if (! isWellFormed (data, size, rootType, maxSize))
        return std::nullopt;

    // readFromData sees only bytes the walker accepted, and an invalid tree from it is still
    // refused.
    auto tree = juce::ValueTree::readFromData (data, size);

    if (! tree.isValid())
        return std::nullopt;

    return tree;
}

std::optional<juce::ValueTree> parse (const void* data, size_t size)
{
    return parseTree (data, size, StateKeys::treeType);
}

std::optional<juce::MemoryBlock> readFile (const juce::File& file, size_t maxSize)
{
    if (! file.existsAsFile())
        return std::nullopt;

    const auto expectedSize = file.getSize();

    // Empty and oversized files are refused before anything is read, and this size is exactly what
    // is read below.
    if (expectedSize <= 0 || (juce::uint64) expectedSize > (juce::uint64) maxSize)
        return std::nullopt;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return std::nullopt;

    juce::MemoryBlock block ((size_t) expectedSize);

    // A short read, such as from a file that shrank, is refused.
    if (stream.read (block.getData(), (int) expectedSize) != (int) expectedSize)
        return std::nullopt;

    // A file that grew meanwhile is only partly read; refuse it rather than parse a prefix.
    char extra = 0;

    if (stream.read (&extra, 1) != 0)
        return std::nullopt;

    return block;
}

bool writeFile (const juce::File& file, const void* data, size_t size, juce::uint64* writtenIdentifier)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() || file.isDirectory() || (data == nullptr && size > 0))
        return false;

    // Hidden and without the target's extension, so that folder scans never list it.
    const auto temporary = folder.getChildFile ("." + file.getFileName() + ".tmp-"
                                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    bool written = false;

    {
        juce::FileOutputStream stream (temporary);

        // Truncating after opening makes a leftover file of the same name start empty.
        if (stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk())
        {
            // A zero-size blob writes nothing and counts as written.
            written = (size == 0 || stream.write (data, size));
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    // The size is checked on disk after the stream's scope has closed it.
    written = written && temporary.getSize() == (juce::int64) size;

    // The identifier is read from the temporary file before the move, whether or not writing
    // worked.
    if (writtenIdentifier != nullptr)
        *writtenIdentifier = temporary.getFileIdentifier();

   #if JUCE_WINDOWS
    written = written && temporary.moveFileTo (file);
   #else
    // POSIX rename replaces an existing target in one step.
    written = written && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
   #endif

    // On any failure the temporary file is removed, and the target was not written to before the
    // move.
    if (! written)
        temporary.deleteFile();

    return written;
}

juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    // Writes the same stream form that the walker checks and parse reads back.
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}
} // namespace ZelvarEQ::StateBlob
