#include "dsp/metering/FloatFifo.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::vector<float> ramp (int start, int count)
{
    std::vector<float> values ((size_t) count);

    for (int i = 0; i < count; ++i)
        values[(size_t) i] = (float) (start + i);

    return values;
}
} // namespace

TEST (FloatFifo, KeepsOrderAcrossTheWrapOfItsSlots)
{
    struct Case { int pushSize; int readSize; int rounds; };

    // Sizes that do not divide the 8192 slots, so pushes and reads straddle the wrap.
    const std::vector<Case> cases { { 1, 1, 9000 }, { 700, 700, 40 }, { 3001, 1000, 12 }, { 8191, 8191, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("push " + std::to_string (c.pushSize) + ", read " + std::to_string (c.readSize));
        FloatFifo fifo;
        int written = 0, read = 0;
        std::vector<float> dest ((size_t) c.readSize);

        for (int round = 0; round < c.rounds; ++round)
        {
            const auto values = ramp (written, c.pushSize);
            ASSERT_EQ (fifo.addToFifo (values.data(), c.pushSize), c.pushSize);
            written += c.pushSize;

            while (fifo.getNumReady() >= c.readSize)
            {
                ASSERT_EQ (fifo.readFromFifo (dest.data(), c.readSize), c.readSize);

                for (int i = 0; i < c.readSize; ++i)
                    ASSERT_EQ (dest[(size_t) i], (float) (read + i));

                read += c.readSize;
            }
        }

        EXPECT_EQ (fifo.getNumReady(), written - read);
    }
}

TEST (FloatFifo, APushThatDoesNotFitDropsItsNewestSamples)
{
    struct Case { int alreadyQueued; int pushSize; int expectedAccepted; };

    const std::vector<Case> cases {
        { 0, 9000, 8191 },
        { 0, 8191, 8191 },
        { 0, 8192, 8191 },
        { 8000, 500, 191 },
        { 8191, 10, 0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("queued " + std::to_string (c.alreadyQueued) + ", push " + std::to_string (c.pushSize));
        FloatFifo fifo;
        const auto first = ramp (0, c.alreadyQueued);
        ASSERT_EQ (fifo.addToFifo (first.data(), c.alreadyQueued), c.alreadyQueued);

        const auto second = ramp (c.alreadyQueued, c.pushSize);
        EXPECT_EQ (fifo.addToFifo (second.data(), c.pushSize), c.expectedAccepted);
        EXPECT_EQ (fifo.getNumReady(), c.alreadyQueued + c.expectedAccepted);

        std::vector<float> dest ((size_t) fifo.getNumReady());
        ASSERT_EQ (fifo.readFromFifo (dest.data(), (int) dest.size()), (int) dest.size());

        for (size_t i = 0; i < dest.size(); ++i)
            ASSERT_EQ (dest[i], (float) i) << "the queued samples and the oldest new ones survive";
    }
}

TEST (FloatFifo, AShortReadLeavesTheRestOfTheDestination)
{
    FloatFifo fifo;
    const auto values = ramp (1, 5);
    fifo.addToFifo (values.data(), 5);

    std::vector<float> dest (8, -7.0f);
    EXPECT_EQ (fifo.readFromFifo (dest.data(), 8), 5);

    const std::vector<float> expected { 1, 2, 3, 4, 5, -7, -7, -7 };
    EXPECT_EQ (dest, expected);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.readFromFifo (dest.data(), 8), 0);
}

TEST (FloatFifo, NullOrEmptyTransfersDoNothing)
{
    FloatFifo fifo;
    float value = 3.0f;

    EXPECT_EQ (fifo.addToFifo (nullptr, 4), 0);
    EXPECT_EQ (fifo.addToFifo (&value, 0), 0);
    EXPECT_EQ (fifo.addToFifo (&value, -3), 0);
    EXPECT_EQ (fifo.getNumReady(), 0);

    fifo.addToFifo (&value, 1);
    EXPECT_EQ (fifo.readFromFifo (nullptr, 1), 0);
    EXPECT_EQ (fifo.readFromFifo (&value, -1), 0);
    EXPECT_EQ (fifo.getNumReady(), 1);

    fifo.clear();
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getFreeSpace(), 8191);
}

TEST (FloatFifo, OneWriterAndOneReaderThreadLoseNothing)
{
    FloatFifo fifo;
    constexpr int total = 2'000'000;
    std::atomic<bool> orderBroken { false };

    std::thread reader ([&]
    {
        std::vector<float> dest (333);
        int expected = 0;

        while (expected < total)
        {
            const auto got = fifo.readFromFifo (dest.data(), (int) dest.size());

            for (int i = 0; i < got; ++i)
                if (dest[(size_t) i] != (float) ((expected + i) % 65536))
                    orderBroken = true;

            expected += got;

            if (got == 0)
                std::this_thread::yield();
        }
    });

    std::vector<float> block (257);

    for (int sent = 0; sent < total;)
    {
        const auto count = std::min ((int) block.size(), total - sent);

        for (int i = 0; i < count; ++i)
            block[(size_t) i] = (float) ((sent + i) % 65536);

        const auto accepted = fifo.addToFifo (block.data(), count);
        sent += accepted;

        if (accepted == 0)
            std::this_thread::yield();
    }

    reader.join();
    EXPECT_FALSE (orderBroken.load());
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (FloatFifo, PushAndReadAllocateNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    FloatFifo fifo;
    std::vector<float> source (1000, 0.5f), dest (1000);

    ZelvarTest::AllocationScope scope;

    for (int i = 0; i < 100; ++i)
    {
        fifo.addToFifo (source.data(), (int) source.size());
        fifo.readFromFifo (dest.data(), (int) dest.size());
    }

    EXPECT_EQ (scope.getAllocationCount(), 0u);
}
