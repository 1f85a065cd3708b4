#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/** A lock-free queue of parameter indices that any number of threads may write and one
    thread reads.

    Each index is queued at most once until the reader has taken it: a second change of a
    parameter that is still waiting only marks it again. The queue therefore never holds more
    entries than there are parameters, so nothing is ever dropped, and the reader sees each
    changed parameter once, in order of first change.
*/
class ParameterIdFifo
{
public:
    ParameterIdFifo() = default;

    /** Sizes the queue for indices 0 .. numIndices - 1. Not thread-safe; call before use. */
    void prepare (int numIndices);

    /** Queues the index unless it is already waiting. Returns true when it was queued. */
    bool push (int index) noexcept;

    /** Takes the oldest waiting index; its mark is cleared before this returns, so a change
        made after the pop queues the index again. Single reader only.
    */
    bool pop (int& index) noexcept;

    bool isPending (int index) const noexcept;

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        int index = -1;
    };

    bool enqueue (int index) noexcept;

    std::unique_ptr<Cell[]> cells;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::size_t mask = 0;
    int numIndices = 0;
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::atomic<std::size_t> readPosition { 0 };
};
