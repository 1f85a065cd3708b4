/*
 * Implements a bounded queue of parameter indices: any number of writers, one reader, with a
 * sequence number on each cell. A pending flag per index keeps each index in the queue at most
 * once, so a burst of changes to one parameter queues it a single time. prepare must run before
 * push or pop, and it resets every cell, flag and position. pop advances readPosition without a
 * compare-exchange, so it expects a single reader.
 */
#include "processor/parameters/ParameterIdFifo.h"

void ParameterIdFifo::prepare (int newNumIndices)
{
    numIndices = newNumIndices;

    // Capacity is the next power of two at or above the index count, never below 2, so positions
    // wrap with a mask: 190 indices give 256, 1 gives 2.
    std::size_t capacity = 2;
    while (capacity < static_cast<std::size_t> (numIndices))
        capacity <<= 1;

    cells = std::make_unique<Cell[]> (capacity);
    pending = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (numIndices));
    mask = capacity - 1;

    // Cell i starting with sequence i marks it free for write position i.
    for (std::size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);

    for (int i = 0; i < numIndices; ++i)
        pending[static_cast<std::size_t> (i)].store (false, std::memory_order_relaxed);

    writePosition.store (0);
    readPosition.store (0);
}

bool ParameterIdFifo::push (int index) noexcept
{
    if (index < 0 || index >= numIndices)
        return false;

    // A true previous flag means the index is already queued and not yet popped; that entry covers
    // this change too, so nothing more is queued.
    if (pending[static_cast<std::size_t> (index)].exchange (true, std::memory_order_acq_rel))
        return false;

    return enqueue (index);
}

bool ParameterIdFifo::isPending (int index) const noexcept
{
    return index >= 0 && index < numIndices && pending[static_cast<std::size_t> (index)].load (std::memory_order_acquire);
}

bool ParameterIdFifo::enqueue (int index) noexcept
{
    auto position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // Zero means the cell is free for this position. Negative means it still holds an entry
        // from the previous lap. Positive means another writer took this position, so the position
        // is read again.
        const auto difference = static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position);

        if (difference == 0)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.index = index;
                // The release store publishes the index before the reader can see sequence
                // position + 1.
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            // Cannot happen: every index is queued at most once and there is a cell for each.
            pending[static_cast<std::size_t> (index)].store (false, std::memory_order_release);
            return false;
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

bool ParameterIdFifo::pop (int& index) noexcept
{
    if (cells == nullptr)
        return false;

    const auto position = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[position & mask];
    const auto sequence = cell.sequence.load (std::memory_order_acquire);

    // A cell is ready for reading once its sequence equals position + 1.
    if (static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position + 1) < 0)
        return false;

    index = cell.index;
    readPosition.store (position + 1, std::memory_order_relaxed);
    // Setting position + capacity frees the cell for the writer one lap later: with capacity 4,
    // position 1 becomes 5.
    cell.sequence.store (position + mask + 1, std::memory_order_release);
    // An exchange (not a plain store) so that a writer that found the mark still set, and so did
    // not queue again, has its value visible to the reader after this returns.
    pending[static_cast<std::size_t> (index)].exchange (false, std::memory_order_acq_rel);
    return true;
}
