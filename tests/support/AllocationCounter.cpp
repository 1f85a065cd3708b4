#include "tests/support/AllocationCounter.h"

#include <csignal>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZELVAR_COUNT_ALLOCATIONS 0
#else
 #define ZELVAR_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool countingOnThisThread = false;
thread_local std::size_t allocationsOnThisThread = 0;

// The sizes of the latest allocations, by allocation number modulo the table size.
constexpr std::size_t recordedSizes = 64;
thread_local std::size_t sizesOnThisThread[recordedSizes] {};

// With ZELVAR_TRAP_ALLOCATIONS set, a counted allocation stops the program under a debugger,
// which shows where an audio-thread allocation comes from.
const bool trapAllocations = std::getenv ("ZELVAR_TRAP_ALLOCATIONS") != nullptr;

inline void noteAllocation (std::size_t size) noexcept
{
    if (countingOnThisThread)
    {
        sizesOnThisThread[allocationsOnThisThread % recordedSizes] = size;
        ++allocationsOnThisThread;

        if (trapAllocations)
            std::raise (SIGTRAP);
    }
}
} // namespace

#if ZELVAR_COUNT_ALLOCATIONS
// glibc lets a program interpose its allocation entry points; operator new calls malloc,
// so this sees both C and C++ allocations.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* memory, std::size_t size)
{
    noteAllocation (size);
    return __libc_realloc (memory, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif

namespace ZelvarTest
{
AllocationScope::AllocationScope()
    : countAtStart (allocationsOnThisThread),
      wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

AllocationScope::~AllocationScope()
{
    countingOnThisThread = wasCounting;
}

std::size_t AllocationScope::getAllocationCount() const
{
    return allocationsOnThisThread - countAtStart;
}

std::size_t AllocationScope::getAllocationSize (std::size_t index) const
{
    const auto count = getAllocationCount();

    if (index >= count || count - index > recordedSizes)
        return 0;

    return sizesOnThisThread[(countAtStart + index) % recordedSizes];
}

bool AllocationScope::isAvailable()
{
    return ZELVAR_COUNT_ALLOCATIONS != 0;
}
} // namespace ZelvarTest
