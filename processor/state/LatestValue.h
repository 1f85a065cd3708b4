#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Hands the newest of a series of values from one writer to one reader, neither ever waiting:
    three copies, of which the writer fills one, the reader reads another, and the third is the
    newest finished one, which an exchange passes on. A value the reader never took is replaced
    by the next one. Writers on several threads must take turns under a lock of their own.
*/
template <typename Value>
class LatestValue
{
public:
    /** The writer: copies the value in and makes it the newest. */
    void write (const Value& value) noexcept
    {
        copies[(std::size_t) writing] = value;
        writing = newest.exchange (writing | fresh, std::memory_order_acq_rel) & indexMask;
    }

    /** The reader: takes the newest value when one arrived since the last call. True when it did. */
    bool takeNewest() noexcept
    {
        if ((newest.load (std::memory_order_acquire) & fresh) == 0)
            return false;

        reading = newest.exchange (reading, std::memory_order_acq_rel) & indexMask;
        return true;
    }

    /** The reader: the value it took last (a default value before the first). */
    const Value& current() const noexcept { return copies[(std::size_t) reading]; }

private:
    static constexpr int indexMask = 3;
    static constexpr int fresh = 4;

    std::array<Value, 3> copies {};
    int writing = 0;
    std::atomic<int> newest { 1 };
    int reading = 2;
};
