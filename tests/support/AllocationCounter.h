#pragma once

#include <cstddef>

namespace ZelvarTest
{
/** Counts heap allocations (malloc, calloc, realloc, aligned forms, and so every
    operator new) made on the calling thread while a scope is alive.

    Only the thread that opened the scope is counted, so JUCE's other threads do
    not disturb the figure. Under a sanitizer, which owns the allocator itself,
    counting is unavailable and tests that need it skip.
*/
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    std::size_t getAllocationCount() const;

    /** The bytes asked for by the scope's allocation number index (0 first), while it is among
        the latest 64 of the thread; 0 otherwise. */
    std::size_t getAllocationSize (std::size_t index) const;

    static bool isAvailable();

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

private:
    std::size_t countAtStart;
    bool wasCounting;
};
} // namespace ZelvarTest

/** Skips the current test when allocation counting is unavailable in this build. */
#define ZELVAR_REQUIRE_ALLOCATION_COUNTING() \
    if (! ::ZelvarTest::AllocationScope::isAvailable()) GTEST_SKIP() << "allocation counting is off under sanitizers"
