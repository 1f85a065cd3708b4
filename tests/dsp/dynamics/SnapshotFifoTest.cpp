#include "dsp/dynamics/SnapshotFifo.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace
{
/** A snapshot whose five coefficients all carry the same number, so a mix of two writes shows. */
CoefficientSnapshot uniform (double value)
{
    return { value, value, value, value, value };
}

bool isUniform (const CoefficientSnapshot& s)
{
    return s.b0 == s.b1 && s.b1 == s.b2 && s.b2 == s.a1 && s.a1 == s.a2;
}

std::vector<double> readAll (SnapshotFifo& ring)
{
    std::vector<double> values;
    CoefficientSnapshot snapshot;

    while (ring.read (snapshot))
        values.push_back (snapshot.b0);

    return values;
}

std::vector<double> range (int first, int last)
{
    std::vector<double> values;

    for (int v = first; v <= last; ++v)
        values.push_back ((double) v);

    return values;
}
} // namespace

TEST (CoefficientSnapshotValue, DefaultIsTheIdentitySection)
{
    const CoefficientSnapshot snapshot;
    EXPECT_EQ (snapshot.b0, 1.0);
    EXPECT_EQ (snapshot.b1, 0.0);
    EXPECT_EQ (snapshot.b2, 0.0);
    EXPECT_EQ (snapshot.a1, 0.0);
    EXPECT_EQ (snapshot.a2, 0.0);
    EXPECT_EQ (CoefficientSnapshot::identity(), snapshot);
    EXPECT_NE (uniform (0.5), snapshot);
}

TEST (SnapshotFifoSize, IsRoundedUpToAPowerOfTwo)
{
    struct Case { int requested, expected; };

    for (const auto& c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, 4 }, Case { 500, 512 }, Case { 512, 512 }, Case { 513, 1024 } })
        EXPECT_EQ (SnapshotFifo::create (c.requested)->getSize(), c.expected) << c.requested;
}

namespace
{
struct OrderCase
{
    const char* name;
    int size;
    std::uint32_t firstCount;
    int writes;
    std::vector<double> expected; // what reading until empty returns, oldest first
};

void PrintTo (const OrderCase& c, std::ostream* os) { *os << c.name; }

class SnapshotFifoOrder : public ::testing::TestWithParam<OrderCase> {};
} // namespace

TEST_P (SnapshotFifoOrder, ReadsTheOldestSnapshotsStillInTheRing)
{
    const auto& c = GetParam();
    auto ring = SnapshotFifo::create (c.size, c.firstCount);

    for (int i = 1; i <= c.writes; ++i)
        ring->write (uniform (i));

    EXPECT_EQ (ring->getNumUnread(), (std::uint32_t) c.expected.size());
    EXPECT_EQ (readAll (*ring), c.expected);
    EXPECT_EQ (ring->getNumUnread(), 0u);

    CoefficientSnapshot untouched = uniform (-1.0);
    EXPECT_FALSE (ring->read (untouched));
    EXPECT_EQ (untouched, uniform (-1.0)) << "an empty read leaves its argument alone";
}

constexpr auto nearWrap = std::numeric_limits<std::uint32_t>::max() - 5u;

INSTANTIATE_TEST_SUITE_P (
    Cases, SnapshotFifoOrder,
    ::testing::Values (OrderCase { "Empty", 8, 0, 0, {} },
                       OrderCase { "PartlyFilled", 8, 0, 5, range (1, 5) },
                       OrderCase { "ExactlyFull", 8, 0, 8, range (1, 8) },
                       OrderCase { "OverwrittenKeepsTheNewest", 8, 0, 13, range (6, 13) },
                       OrderCase { "FiveHundredTwelvePlacesOverwrittenKeepTheNewest", 512, 0, 600, range (89, 600) },
                       OrderCase { "CountersWrapAround", 8, nearWrap, 7, range (1, 7) },
                       OrderCase { "OverwrittenAcrossTheWrap", 8, nearWrap, 20, range (13, 20) }),
    ZelvarTest::CaseName());

TEST (SnapshotFifoCounters, InterleavedReadsAndWritesAcrossTheWrapLoseNothing)
{
    auto ring = SnapshotFifo::create (4, std::numeric_limits<std::uint32_t>::max() - 10u);
    int next = 1, expected = 1;

    for (int round = 0; round < 40; ++round)
    {
        for (int w = 0; w < 3; ++w)
            ring->write (uniform (next++));

        CoefficientSnapshot snapshot;

        for (int r = 0; r < 3; ++r)
        {
            ASSERT_TRUE (ring->read (snapshot)) << round;
            EXPECT_EQ (snapshot.b0, (double) expected++) << round;
        }

        ASSERT_FALSE (ring->read (snapshot));
    }

    EXPECT_EQ (ring->getWriteCount(), ring->getReadCount());
}

TEST (SnapshotFifoThreads, TheReaderNeverSeesAHalfWrittenSnapshot)
{
    // A small ring makes the writer lap the reader all the time, so slots are rewritten while
    // they are being read.
    for (int size : { 2, 8, 512 })
    {
        auto ring = SnapshotFifo::create (size);
        constexpr int numWrites = 300000;
        std::atomic<bool> done { false };

        std::thread writer ([&]
        {
            for (int i = 1; i <= numWrites; ++i)
                ring->write (uniform (i));

            done.store (true);
        });

        int torn = 0, backwards = 0, reads = 0;
        double last = 0.0;
        CoefficientSnapshot snapshot;

        while (! done.load() || ring->getNumUnread() > 0)
        {
            if (! ring->read (snapshot))
                continue;

            ++reads;
            torn += isUniform (snapshot) ? 0 : 1;
            backwards += snapshot.b0 > last ? 0 : 1;
            last = snapshot.b0;
        }

        writer.join();

        EXPECT_EQ (torn, 0) << size;
        EXPECT_EQ (backwards, 0) << "reads come out in writing order, size " << size;
        EXPECT_GT (reads, 0) << size;
        EXPECT_EQ (last, (double) numWrites) << "the newest snapshot is read last, size " << size;
    }
}

TEST (SnapshotFifoMemory, FootprintCoversSlotsAndStamps)
{
    const auto bytes = SnapshotFifo::getMemoryFootprint (512);
    EXPECT_GE (bytes, 512u * (5u * sizeof (double) + sizeof (std::uint32_t)));
    EXPECT_LT (bytes, 512u * (5u * sizeof (double) + sizeof (std::uint32_t)) + 1024u);
}

TEST (OnDemandSnapshotFifo, WritesBeforeTheReaderAsksAreDroppedAndLaterOnesKept)
{
    OnDemandSnapshotFifo ring;
    EXPECT_FALSE (ring.exists());
    EXPECT_EQ (ring.getForWriter(), nullptr);

    ring.write (uniform (1.0));

    auto& created = ring.getForReader();
    EXPECT_TRUE (ring.exists());
    EXPECT_EQ (&created, ring.getForWriter());
    EXPECT_EQ (&created, &ring.getForReader()) << "the ring is created once";
    EXPECT_EQ (created.getSize(), OnDemandSnapshotFifo::defaultSize);
    EXPECT_EQ (created.getNumUnread(), 0u);

    ring.write (uniform (2.0));
    ring.write (uniform (3.0));
    EXPECT_EQ (readAll (created), (std::vector<double> { 2.0, 3.0 }));
}
