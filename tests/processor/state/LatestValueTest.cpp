/*
 * Tests a container that hands the newest written value to a reader. write publishes a value.
 * takeNewest reports whether anything arrived since the last take and, if so, makes the newest
 * value the one current() returns. The first test runs in one thread and checks that unread values
 * are superseded and that a taken value persists. The second runs the writer on its own thread and
 * uses a wide value to catch torn or out-of-order reads.
 */
#include "processor/state/LatestValue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{
/** Every field carries the same number: a value read while it is written shows mixed fields. */
struct Numbered
{
    // 128 words, so a copy interleaved with a write is likely to mix two numbers.
    std::array<std::uint64_t, 128> fields {};

    static Numbered of (std::uint64_t number)
    {
        Numbered value;
        value.fields.fill (number);
        return value;
    }
};
} // namespace

TEST (LatestValue, TheReaderTakesOnlyWhatArrivedAndTheNewestOfIt)
{
    LatestValue<Numbered> latest;
    EXPECT_FALSE (latest.takeNewest()) << "nothing was written yet";
    // Before any write, current() is the default-constructed value, all zeros.
    EXPECT_EQ (latest.current().fields[0], 0u);

    latest.write (Numbered::of (1));
    latest.write (Numbered::of (2));
    latest.write (Numbered::of (3));
    ASSERT_TRUE (latest.takeNewest());
    EXPECT_EQ (latest.current().fields[0], 3u) << "a value the reader never took gives way to the next";

    // With no write since the last take, there is nothing new, and current() keeps the value it
    // had.
    EXPECT_FALSE (latest.takeNewest());
    EXPECT_EQ (latest.current().fields[0], 3u) << "the value taken stays until a newer one arrives";

    latest.write (Numbered::of (4));
    ASSERT_TRUE (latest.takeNewest());
    EXPECT_EQ (latest.current().fields.back(), 4u);
}

TEST (LatestValue, AReaderBesideTheWriterNeverSeesAValueHalfWrittenNorAnOlderOne)
{
    constexpr std::uint64_t last = 100000;
    LatestValue<Numbered> latest;
    std::atomic<bool> started { false };

    std::thread writer ([&]
                        {
                            started = true;

                            for (std::uint64_t number = 1; number <= last; ++number)
                                latest.write (Numbered::of (number));
                        });

    // Waits until the writer runs, so the reader's loop overlaps the writes.
    while (! started.load())
        std::this_thread::yield();

    std::uint64_t newest = 0;
    int taken = 0;

    // Ends only once the reader has taken the final number, so the writer's last write is always
    // observed.
    while (newest < last)
    {
        if (! latest.takeNewest())
            continue;

        ++taken;
        const auto& value = latest.current();

        for (const auto field : value.fields)
            ASSERT_EQ (field, value.fields[0]) << "a value read while it was written";

        ASSERT_GT (value.fields[0], newest) << "an older value came after a newer one";
        newest = value.fields[0];
    }

    writer.join();
    EXPECT_GT (taken, 0);
}
