#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The five coefficients b0, b1, b2, a1, a2 of one biquad section at one moment. The default
    value is the identity section {1, 0, 0, 0, 0}. */
struct CoefficientSnapshot
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static constexpr CoefficientSnapshot identity() noexcept { return {}; }

    bool operator== (const CoefficientSnapshot& other) const noexcept
    {
        return b0 == other.b0 && b1 == other.b1 && b2 == other.b2 && a1 == other.a1 && a2 == other.a2;
    }

    bool operator!= (const CoefficientSnapshot& other) const noexcept { return ! operator== (other); }
};

/** A single-producer, single-consumer ring of coefficient snapshots.

    The writer (the audio thread) never waits and never looks at the reader: once the ring is full
    it overwrites the oldest unread snapshots. The reader (the message thread) takes the oldest
    snapshot still in the ring.

    Each slot carries the counter value of the snapshot it holds, stamped before the coefficients
    are written. The reader checks the stamp before and after copying a slot, so it never returns
    a slot that the writer was rewriting meanwhile. Counters are compared only through their
    differences, so they may wrap around freely.
*/
class SnapshotFifo
{
public:
    /** Creates a ring of the given size, rounded up to a power of two. Both counters start at
        firstCount (any value works, since only their differences count). */
    static std::unique_ptr<SnapshotFifo> create (int size, std::uint32_t firstCount = 0);

    /** Writer side: stores one snapshot, overwriting the oldest when the ring is full. */
    void write (const CoefficientSnapshot& snapshot) noexcept;

    /** Reader side: takes the oldest unread snapshot. Returns false when there is none. */
    bool read (CoefficientSnapshot& result) noexcept;

    /** Reader side: how many snapshots a run of reads could return now (at most the size). */
    std::uint32_t getNumUnread() const noexcept;

    int getSize() const noexcept                        { return (int) mask + 1; }
    std::uint32_t getWriteCount() const noexcept        { return writeCount.load (std::memory_order_acquire); }
    std::uint32_t getReadCount() const noexcept         { return readCount.load (std::memory_order_acquire); }

    /** Bytes held by a ring of the given size, its slots included. */
    static std::size_t getMemoryFootprint (int size) noexcept;

private:
    SnapshotFifo (std::uint32_t size, std::uint32_t firstCount);

    struct Slot
    {
        std::atomic<double> values[5];

        void store (const CoefficientSnapshot& snapshot) noexcept
        {
            values[0].store (snapshot.b0, std::memory_order_relaxed);
            values[1].store (snapshot.b1, std::memory_order_relaxed);
            values[2].store (snapshot.b2, std::memory_order_relaxed);
            values[3].store (snapshot.a1, std::memory_order_relaxed);
            values[4].store (snapshot.a2, std::memory_order_relaxed);
        }

        CoefficientSnapshot load() const noexcept
        {
            return { values[0].load (std::memory_order_relaxed),
                     values[1].load (std::memory_order_relaxed),
                     values[2].load (std::memory_order_relaxed),
                     values[3].load (std::memory_order_relaxed),
                     values[4].load (std::memory_order_relaxed) };
        }
    };

    static_assert (std::atomic<double>::is_always_lock_free, "snapshot slots must not take a lock");
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free, "snapshot counters must not take a lock");

    const std::uint32_t mask;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<std::atomic<std::uint32_t>[]> stamps;

    // Each side owns one counter; keeping them on separate cache lines stops the two threads
    // from bouncing one line between them at every snapshot.
    alignas (64) std::atomic<std::uint32_t> writeCount;
    alignas (64) std::atomic<std::uint32_t> readCount;

    JUCE_DECLARE_NON_COPYABLE (SnapshotFifo)
};

/** An owned SnapshotFifo that exists only once its reader has asked for it.

    Banks that are never drawn (no editor open, or the editor's own display banks) thus spend no
    memory on rings. The reader creates the ring on its own thread and publishes it; the writer
    only ever writes into a ring that is already there and skips its snapshots until then.
*/
class OnDemandSnapshotFifo
{
public:
    static constexpr int defaultSize = 512;

    OnDemandSnapshotFifo() = default;
    ~OnDemandSnapshotFifo();

    /** Writer side: the ring if its reader has created it, else nullptr. Never allocates. */
    SnapshotFifo* getForWriter() const noexcept  { return fifo.load (std::memory_order_acquire); }

    /** Writer side: writes the snapshot when the ring exists. */
    void write (const CoefficientSnapshot& snapshot) noexcept
    {
        if (auto* ring = getForWriter())
            ring->write (snapshot);
    }

    /** Reader side: the ring, created on the first call (which allocates). */
    SnapshotFifo& getForReader();

    bool exists() const noexcept                 { return getForWriter() != nullptr; }

private:
    std::atomic<SnapshotFifo*> fifo { nullptr };

    JUCE_DECLARE_NON_COPYABLE (OnDemandSnapshotFifo)
};
