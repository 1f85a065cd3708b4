/*
 * Tests a checked parser for the binary stream that JUCE's ValueTree::writeToStream produces. By
 * default parse accepts only a tree whose root type is ZELVAR_EQ. The tree must also use every
 * byte, stay within maxNestingDepth and maxBlobSize, and have valid counts, value sizes, markers
 * and UTF-8 strings. parseTree takes another root type, or any type when given an empty one.
 * isWellFormed takes an explicit size cap, and readFile loads a file under a cap. Valid inputs
 * come from JUCE's own writer. Malformed ones are built byte by byte with StreamBuilder,
 * nestedChildren and nestedArrays.
 */
#include "processor/state/StateBlob.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes toBytes (const juce::MemoryOutputStream& stream)
{
    // getDataSize is the number of bytes written, not the capacity of the stream's block.
    const auto* data = static_cast<const uint8_t*> (stream.getData());
    return Bytes (data, data + stream.getDataSize());
}

Bytes writeTree (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    // JUCE's writer is the reference: whatever it emits must parse back to an equivalent tree.
    tree.writeToStream (stream);
    return toBytes (stream);
}

/** A tree shaped like the plug-in's state: root properties, parameter children, a slot. */
juce::ValueTree makeStateLikeTree()
{
    juce::ValueTree root ("ZELVAR_EQ");
    root.setProperty ("selected_bank_index", 3, nullptr);
    root.setProperty ("use_sharp_notes", true, nullptr);
    root.setProperty ("scale_fac_id", 1.1272015571594238, nullptr);
    root.setProperty ("VERSION_ID", 65792, nullptr);

    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "param_" + juce::String (i), nullptr);
        param.setProperty ("value", i * 0.25, nullptr);
        root.appendChild (param, nullptr);
    }

    juce::ValueTree current ("Curr_Preset");
    // Non-ASCII characters make these strings multi-byte UTF-8.
    current.setProperty ("Curr_File", juce::String (juce::CharPointer_UTF8 ("/home/user/Presets/Bäss/Sub Wöbble.zeq")), nullptr);
    current.setProperty ("Curr_Cat", juce::String (juce::CharPointer_UTF8 ("Bäss")), nullptr);
    root.appendChild (current, nullptr);

    juce::ValueTree slot ("scale_preset_0");
    slot.setProperty ("C_id_0", true, nullptr);
    slot.setProperty ("D_id_0", false, nullptr);
    root.appendChild (slot, nullptr);
    return root;
}

/** Every value kind that juce::var writes to a stream, arrays nested inside arrays. */
juce::ValueTree makeAllKindsTree()
{
    juce::ValueTree root ("ZELVAR_EQ");
    root.setProperty ("int", -123456, nullptr);
    // 2^40 does not fit an int, so this is stored as the 64-bit kind.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", -0.5, nullptr);
    root.setProperty ("true", true, nullptr);
    root.setProperty ("false", false, nullptr);
    root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Grüße, 音")), nullptr);
    root.setProperty ("emptyText", juce::String(), nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    // undefined and void are distinct kinds of var, so both are written.
    root.setProperty ("undefined", juce::var::undefined(), nullptr);

    juce::MemoryBlock binary;
    // Appends the first byte of i's storage each time. 300 bytes means the value's size needs more
    // than one size byte.
    for (int i = 0; i < 300; ++i)
        binary.append (&i, 1);
    root.setProperty ("binary", binary, nullptr);
    root.setProperty ("emptyBinary", juce::MemoryBlock(), nullptr);

    juce::Array<juce::var> inner { 1, "two", 3.0 };
    // An empty array nested beside a full one covers a zero element count.
    juce::Array<juce::var> outer { juce::var (inner), juce::var (juce::Array<juce::var>()), true };
    root.setProperty ("array", juce::var (outer), nullptr);

    juce::ValueTree child ("child");
    // The grandchild has neither properties nor children, covering the recursion's base case.
    child.appendChild (juce::ValueTree ("grandchild"), nullptr);
    root.appendChild (child, nullptr);
    return root;
}

/** Hand-written streams for shapes that JUCE's writer never produces. */
struct StreamBuilder
{
    juce::MemoryOutputStream out;

    StreamBuilder& name (const char* text) { out.writeString (text); return *this; }
    // JUCE's compressed int is one byte giving how many little-endian bytes follow, with its high
    // bit set for a negative number, followed by those bytes.
    StreamBuilder& count (int value) { out.writeCompressedInt (value); return *this; }
    StreamBuilder& byte (int value) { out.writeByte ((char) value); return *this; }
    StreamBuilder& raw (const Bytes& bytes) { out.write (bytes.data(), bytes.size()); return *this; }
    // A value is its size, then a marker byte, then the payload. Here the size of 5 covers the
    // marker plus four bytes of int.
    StreamBuilder& intVar (int value) { count (5); byte (1); out.writeInt (value); return *this; }
    Bytes bytes() const { return toBytes (out); }
};

Bytes nestedChildren (int depth)
{
    StreamBuilder builder;
    // Root with no properties and one child. Each loop level is an "n" holding one child, except
    // the last, which holds none. For example, depth 2 gives root, n, n.
    builder.name ("ZELVAR_EQ").count (0).count (1);

    for (int i = 0; i < depth; ++i)
        builder.name ("n").count (0).count (i + 1 < depth ? 1 : 0);

    return builder.bytes();
}

Bytes nestedArrays (int depth)
{
    // Built from the inside out: each level's payload is the marker, a count of 1 and the level below.
    juce::MemoryOutputStream value;
    // The innermost value is just a size of zero, with no marker or payload.
    value.writeCompressedInt (0);

    for (int i = 0; i < depth; ++i)
    {
        juce::MemoryOutputStream payload;
        payload.writeCompressedInt (1);
        payload << value.getMemoryBlock();

        juce::MemoryOutputStream wrapped;
        // The size counts the marker byte too. For one level, the payload is the two-byte count of
        // 1 plus the one-byte inner zero, so 3 bytes, and the size written is 4.
        wrapped.writeCompressedInt (1 + (int) payload.getDataSize());
        wrapped.writeByte (7);
        wrapped << payload.getMemoryBlock();
        value.reset();
        value << wrapped.getMemoryBlock();
    }

    StreamBuilder builder;
    // The nest becomes the value of a single property "a", and a child count of 0 closes the root.
    builder.name ("ZELVAR_EQ").count (1).name ("a");
    builder.out << value.getMemoryBlock();
    builder.count (0);
    return builder.bytes();
}

std::optional<juce::ValueTree> parseBytes (const Bytes& bytes)
{
    // No type is given, so the root must be ZELVAR_EQ, as OtherRootTypesOnlyWhenAskedFor shows.
    return ZelvarEQ::StateBlob::parse (bytes.data(), bytes.size());
}

void expectRoundTrip (const juce::ValueTree& original)
{
    const auto bytes = writeTree (original);
    const auto parsed = parseBytes (bytes);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_TRUE (parsed->isEquivalentTo (original));
}
} // namespace

TEST (StateBlob, WellFormedTreesParseToEquivalentTrees)
{
    const std::vector<std::pair<const char*, juce::ValueTree>> cases {
        { "bare root", juce::ValueTree ("ZELVAR_EQ") },
        { "state-like", makeStateLikeTree() },
        { "every value kind", makeAllKindsTree() },
    };

    for (const auto& [label, tree] : cases)
    {
        // Names the failing tree in any assertion message below.
        SCOPED_TRACE (label);
        expectRoundTrip (tree);
    }
}

TEST (StateBlob, NestingUpToTheLimitIsAccepted)
{
    // The root is depth 0, so maxNestingDepth children below it are still fine.
    EXPECT_TRUE (parseBytes (nestedChildren (ZelvarEQ::StateBlob::maxNestingDepth)).has_value());
    // One level past the limit is refused, so the limit is inclusive.
    EXPECT_FALSE (parseBytes (nestedChildren (ZelvarEQ::StateBlob::maxNestingDepth + 1)).has_value());

    // A property sits one level below the root; each array adds a level.
    EXPECT_TRUE (parseBytes (nestedArrays (ZelvarEQ::StateBlob::maxNestingDepth - 1)).has_value());
    // The property itself takes one level, so maxNestingDepth arrays is one too many.
    EXPECT_FALSE (parseBytes (nestedArrays (ZelvarEQ::StateBlob::maxNestingDepth)).has_value());
}

TEST (StateBlob, EveryTruncationIsRefused)
{
    for (const auto& tree : { makeStateLikeTree(), makeAllKindsTree() })
    {
        const auto bytes = writeTree (tree);

        // Every proper prefix, from zero bytes up to one short of the whole stream. ASSERT stops
        // at the first prefix accepted.
        for (size_t length = 0; length < bytes.size(); ++length)
            ASSERT_FALSE (ZelvarEQ::StateBlob::parse (bytes.data(), length).has_value()) << "prefix of " << length << " bytes";
    }
}

TEST (StateBlob, MalformedStreamsAreRefused)
{
    const auto good = writeTree (makeStateLikeTree());
    // Appends bytes after a complete, valid tree, to check that the parser demands the whole input
    // be used.
    auto withTrailing = [&good] (Bytes extra) { auto b = good; b.insert (b.end(), extra.begin(), extra.end()); return b; };

    // Cases come in groups: broken or wrong type names; bytes after a whole tree; property and
    // child counts that are huge, negative, badly encoded or larger than what follows; value sizes
    // and markers that disagree with their payloads; strings without a terminator, with an early
    // zero, or with invalid UTF-8; array counts the payload cannot hold; and nesting far past the
    // limit.
    const std::vector<std::pair<const char*, Bytes>> cases {
        { "one byte", Bytes { 'Z' } },
        { "one zero byte", Bytes { 0 } },
        { "type without terminator", StreamBuilder().raw (Bytes { 'Z', 'E', 'L', 'V', 'A', 'R', '_', 'E', 'Q' }).bytes() },
        { "type only", StreamBuilder().name ("ZELVAR_EQ").bytes() },
        { "empty type", StreamBuilder().name ("").count (0).count (0).bytes() },
        { "foreign type", writeTree (juce::ValueTree ("preferences")) },
        { "longer type", writeTree (juce::ValueTree ("ZELVAR_EQX")) },
        { "lower-case type", writeTree (juce::ValueTree ("zelvar_eq")) },
        { "trailing zero", withTrailing ({ 0 }) },
        { "trailing garbage", withTrailing ({ 0xde, 0xad, 0xbe, 0xef }) },
        { "a second tree", withTrailing (good) },
        { "huge property count", StreamBuilder().name ("ZELVAR_EQ").count (0x7fffffff).bytes() },
        { "huge child count", StreamBuilder().name ("ZELVAR_EQ").count (0).count (0x7fffffff).bytes() },
        { "child count beyond bytes", StreamBuilder().name ("ZELVAR_EQ").count (0).count (3).name ("a").count (0).count (0).bytes() },
        { "negative property count", StreamBuilder().name ("ZELVAR_EQ").count (-1).count (0).bytes() },
        { "negative child count", StreamBuilder().name ("ZELVAR_EQ").count (0).count (-2).bytes() },
        { "count with five size bytes", StreamBuilder().name ("ZELVAR_EQ").byte (5).raw ({ 1, 0, 0, 0, 0 }).count (0).bytes() },
        { "count above int range", StreamBuilder().name ("ZELVAR_EQ").byte (4).raw ({ 0xff, 0xff, 0xff, 0xff }).count (0).bytes() },
        { "count bytes missing", StreamBuilder().name ("ZELVAR_EQ").byte (4).raw ({ 1, 0 }).bytes() },
        { "empty property name", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("").intVar (1).count (0).bytes() },
        { "huge value size", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (0x7ffffff0).byte (8).count (0).bytes() },
        { "negative value size", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (-5).byte (1).count (0).bytes() },
        { "unknown value marker", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (2).byte (42).byte (0).count (0).bytes() },
        { "int of three bytes", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (4).byte (1).raw ({ 1, 2, 3 }).count (0).bytes() },
        { "double of four bytes", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (5).byte (4).raw ({ 1, 2, 3, 4 }).count (0).bytes() },
        { "bool with payload", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (2).byte (2).byte (1).count (0).bytes() },
        { "string without terminator", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (3).byte (5).raw ({ 'h', 'i' }).count (0).bytes() },
        { "string with inner zero", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (4).byte (5).raw ({ 'h', 0, 0 }).count (0).bytes() },
        { "string of invalid UTF-8", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (4).byte (5).raw ({ 0xc3, 0x28, 0 }).count (0).bytes() },
        { "name of invalid UTF-8", StreamBuilder().raw ({ 'Z', 0xff, 0xfe, 0 }).count (0).count (0).bytes() },
        { "array count beyond payload", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (3).byte (7).count (50).count (0).bytes() },
        { "array payload not filled", StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (4).byte (7).count (1).count (0).byte (0).count (0).bytes() },
        { "children deeper than the limit", nestedChildren (ZelvarEQ::StateBlob::maxNestingDepth + 50) },
        { "arrays deeper than the limit", nestedArrays (ZelvarEQ::StateBlob::maxNestingDepth + 50) },
    };

    // EXPECT rather than ASSERT, so every failing case is reported by its label.
    for (const auto& [label, bytes] : cases)
        EXPECT_FALSE (parseBytes (bytes).has_value()) << label;
}

TEST (StateBlob, NullOrEmptyInputIsRefused)
{
    const auto good = writeTree (makeStateLikeTree());
    EXPECT_FALSE (ZelvarEQ::StateBlob::parse (nullptr, 0).has_value());
    // A null pointer is refused even when a non-zero size claims there is data behind it.
    EXPECT_FALSE (ZelvarEQ::StateBlob::parse (nullptr, 100).has_value());
    // Zero bytes from a valid buffer is refused too; an empty input is never a tree.
    EXPECT_FALSE (ZelvarEQ::StateBlob::parse (good.data(), 0).has_value());
}

TEST (StateBlob, SizeCapHolds)
{
    auto treeWithBinary = [] (size_t binarySize)
    {
        juce::ValueTree root ("ZELVAR_EQ");
        // A zero-filled block, so only its size matters.
        juce::MemoryBlock block (binarySize, true);
        root.setProperty ("blob", block, nullptr);
        return writeTree (root);
    };

    // Everything around the binary data; a megabyte needs the same size encoding as four.
    const size_t probeSize = 1 << 20;
    // Everything in the stream except the binary payload: type name, counts, property name, the
    // value's size, and the marker.
    const size_t overhead = treeWithBinary (probeSize).size() - probeSize;
    // Sized so the whole stream is exactly maxBlobSize bytes; overCap is one byte more.
    const auto atCap = treeWithBinary (ZelvarEQ::StateBlob::maxBlobSize - overhead);
    const auto overCap = treeWithBinary (ZelvarEQ::StateBlob::maxBlobSize - overhead + 1);

    // Confirms the overhead arithmetic before the cap is judged. Without it, both checks below
    // could pass against the wrong sizes.
    ASSERT_EQ (atCap.size(), ZelvarEQ::StateBlob::maxBlobSize);
    EXPECT_TRUE (parseBytes (atCap).has_value());
    EXPECT_FALSE (parseBytes (overCap).has_value());

    const auto small = writeTree (makeStateLikeTree());
    // The fourth argument is the cap. A stream exactly at the cap passes, and a cap one byte below
    // its size refuses it.
    EXPECT_TRUE (ZelvarEQ::StateBlob::isWellFormed (small.data(), small.size(), "ZELVAR_EQ", small.size()));
    EXPECT_FALSE (ZelvarEQ::StateBlob::isWellFormed (small.data(), small.size(), "ZELVAR_EQ", small.size() - 1));
}

TEST (StateBlob, OtherRootTypesOnlyWhenAskedFor)
{
    juce::ValueTree preferences ("preferences");
    // A nested child, so the whole tree and not just the root type must match.
    preferences.getOrCreateChildWithName ("Favourites", nullptr).appendChild (juce::ValueTree ("Sub Bass"), nullptr);
    const auto bytes = writeTree (preferences);

    EXPECT_FALSE (ZelvarEQ::StateBlob::parse (bytes.data(), bytes.size()).has_value());

    const auto asPreferences = ZelvarEQ::StateBlob::parseTree (bytes.data(), bytes.size(), "preferences");
    ASSERT_TRUE (asPreferences.has_value());
    EXPECT_TRUE (asPreferences->isEquivalentTo (preferences));

    // An empty type accepts a root of any type.
    EXPECT_TRUE (ZelvarEQ::StateBlob::parseTree (bytes.data(), bytes.size(), {}).has_value());
}

TEST (StateBlob, RandomBytesAreRefused)
{
    // A fixed seed makes every trial, and any failure, repeatable.
    std::mt19937 random (20240611u);

    for (int trial = 0; trial < 2000; ++trial)
    {
        // Lengths from 1 to 400 bytes, each filled with random bytes.
        Bytes bytes ((size_t) std::uniform_int_distribution<int> (1, 400) (random));

        for (auto& b : bytes)
            b = (uint8_t) random();

        ASSERT_FALSE (parseBytes (bytes).has_value()) << "trial " << trial;
    }
}

TEST (StateBlob, MutatedBlobsNeverYieldAForeignTree)
{
    // A changed byte may still leave a valid tree (a different number, say); whatever is accepted
    // must be a state tree that JUCE's own reader takes from exactly all of the bytes.
    const auto good = writeTree (makeAllKindsTree());
    std::mt19937 random (7u);
    int accepted = 0;

    for (int trial = 0; trial < 3000; ++trial)
    {
        // Overwrites one to three random positions. A position can repeat, or get back its own
        // byte.
        auto bytes = good;
        const auto flips = std::uniform_int_distribution<int> (1, 3) (random);

        for (int i = 0; i < flips; ++i)
            bytes[(size_t) std::uniform_int_distribution<size_t> (0, bytes.size() - 1) (random)] = (uint8_t) random();

        if (const auto parsed = parseBytes (bytes))
        {
            ++accepted;
            // Anything accepted must still be a state tree.
            ASSERT_TRUE (parsed->hasType ("ZELVAR_EQ"));
            juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
            ASSERT_TRUE (juce::ValueTree::readFromStream (stream).isValid());
            // JUCE's reader must take a valid tree from the same bytes and end exactly at their
            // end. This shows parse accepts nothing beyond what the real reader would use whole.
            ASSERT_EQ ((size_t) stream.getPosition(), bytes.size()) << "trial " << trial;
        }
    }

    // At least one mutation must be refused, so the parser is not accepting everything.
    EXPECT_LT (accepted, 3000);
}

TEST (StateBlob, HostileInputIsRefusedWithoutAllocating)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    // Built before any AllocationScope exists, so building them is not counted.
    const std::vector<Bytes> cases {
        StreamBuilder().name ("ZELVAR_EQ").count (0).count (0x7fffffff).bytes(),
        StreamBuilder().name ("ZELVAR_EQ").count (0x7fffffff).bytes(),
        StreamBuilder().name ("ZELVAR_EQ").count (1).name ("a").count (0x7ffffff0).byte (8).count (0).bytes(),
        nestedChildren (10000),
        nestedArrays (500),
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Counts allocations made while the scope lives: here, only those made by the parse.
        ZelvarTest::AllocationScope scope;
        const auto parsed = parseBytes (cases[i]);
        EXPECT_FALSE (parsed.has_value()) << "case " << i;
        // Refusal must come from checks on the counts and sizes in the stream. Even building
        // containers sized from those claims would fail this.
        EXPECT_EQ (scope.getAllocationCount(), 0u) << "case " << i;
    }
}

TEST (StateBlob, ReadFileHonoursTheCap)
{
    // createTempFile yields a path not yet in use, which is then made a directory for the test
    // files.
    const auto folder = juce::File::createTempFile ("stateblob");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = writeTree (makeStateLikeTree());
    const auto goodFile = folder.getChildFile ("good.zeq");
    ASSERT_TRUE (goodFile.replaceWithData (good.data(), good.size()));
    const auto emptyFile = folder.getChildFile ("empty.zeq");
    ASSERT_TRUE (emptyFile.create());

    // With no cap given, a small state file is read whole, byte for byte.
    const auto read = ZelvarEQ::StateBlob::readFile (goodFile);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->getSize(), good.size());
    EXPECT_EQ (std::memcmp (read->getData(), good.data(), good.size()), 0);

    // A cap one byte below the file's size refuses it, and a cap equal to its size accepts it.
    EXPECT_FALSE (ZelvarEQ::StateBlob::readFile (goodFile, good.size() - 1).has_value());
    EXPECT_TRUE (ZelvarEQ::StateBlob::readFile (goodFile, good.size()).has_value());
    // An empty file, a missing file and a directory are all refused.
    EXPECT_FALSE (ZelvarEQ::StateBlob::readFile (emptyFile).has_value());
    EXPECT_FALSE (ZelvarEQ::StateBlob::readFile (folder.getChildFile ("missing.zeq")).has_value());
    EXPECT_FALSE (ZelvarEQ::StateBlob::readFile (folder).has_value());

    folder.deleteRecursively();
}
