#include "dsp/dynamics/SnapshotFifo.h"

namespace
{
std::uint32_t roundUpToPowerOfTwo (int size) noexcept
{
    std::uint32_t result = 1;

    while ((int) result < size && result < (1u << 30))
        result <<= 1;

    return result;
}

/** A ring that keeps losing its slot under the reader can only mean a writer far ahead; after
    this many tries the read gives up rather than chase it. */
constexpr int maxReadAttempts = 4;
} // namespace

std::unique_ptr<SnapshotFifo> SnapshotFifo::create (int size, std::uint32_t firstCount)
{
    return std::unique_ptr<SnapshotFifo> (new SnapshotFifo (roundUpToPowerOfTwo (size), firstCount));
}

SnapshotFifo::SnapshotFifo (std::uint32_t size, std::uint32_t firstCount)
    : mask (size - 1),
      slots (new Slot[size]),
      stamps (new std::atomic<std::uint32_t>[size]),
      writeCount (firstCount),
      readCount (firstCount)
{
    const auto identity = CoefficientSnapshot::identity();

    for (std::uint32_t i = 0; i < size; ++i)
    {
        slots[i].store (identity);

        // A stamp that no counter near firstCount can match: an unwritten slot is never taken
        // for a written one.
        stamps[i].store (firstCount - size, std::memory_order_relaxed);
    }

    std::atomic_thread_fence (std::memory_order_release);
}

void SnapshotFifo::write (const CoefficientSnapshot& snapshot) noexcept
{
    const auto count = writeCount.load (std::memory_order_relaxed);
    const auto index = count & mask;

    // The stamp goes first and the fence keeps the coefficients behind it, so a reader that sees
    // any of the new coefficients also sees the new stamp and drops the slot.
    stamps[index].store (count, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    slots[index].store (snapshot);

    writeCount.store (count + 1, std::memory_order_release);
}

bool SnapshotFifo::read (CoefficientSnapshot& result) noexcept
{
    const auto size = mask + 1;
    auto count = readCount.load (std::memory_order_relaxed);

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const auto written = writeCount.load (std::memory_order_acquire);

        if (written == count)
            break;

        // Lapped: the snapshots older than one ring's length are gone.
        if (written - count > size)
            count = written - size;

        const auto index = count & mask;

        if (stamps[index].load (std::memory_order_acquire) == count)
        {
            const auto copy = slots[index].load();

            std::atomic_thread_fence (std::memory_order_acquire);

            if (stamps[index].load (std::memory_order_relaxed) == count)
            {
                result = copy;
                readCount.store (count + 1, std::memory_order_release);
                return true;
            }
        }

        // The writer has moved on into this slot: its snapshot is lost, try the next one.
        ++count;
    }

    readCount.store (count, std::memory_order_release);
    return false;
}

std::uint32_t SnapshotFifo::getNumUnread() const noexcept
{
    const auto difference = writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_relaxed);
    return juce::jmin (difference, mask + 1);
}

std::size_t SnapshotFifo::getMemoryFootprint (int size) noexcept
{
    const auto slotsInRing = (std::size_t) roundUpToPowerOfTwo (size);
    return sizeof (SnapshotFifo) + slotsInRing * (sizeof (Slot) + sizeof (std::atomic<std::uint32_t>));
}

OnDemandSnapshotFifo::~OnDemandSnapshotFifo()
{
    delete fifo.load (std::memory_order_acquire);
}

SnapshotFifo& OnDemandSnapshotFifo::getForReader()
{
    if (auto* ring = fifo.load (std::memory_order_acquire))
        return *ring;

    auto* created = SnapshotFifo::create (defaultSize).release();
    fifo.store (created, std::memory_order_release);
    return *created;
}
