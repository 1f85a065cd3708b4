#include "editor/FreedMemoryRelease.h"

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

FreedMemoryRelease::FreedMemoryRelease()
{
    ++holders;
}

FreedMemoryRelease::~FreedMemoryRelease()
{
    if (--holders > 0)
        return;

    // After the editor's members and JUCE's peer are gone, not in the middle of them.
    juce::MessageManager::callAsync ([]
    {
        if (holders > 0)
            return;

        // The caches first: their blocks are what splits the free pages.
        juce::Typeface::clearTypefaceCache();

       #if defined(__GLIBC__)
        const auto start = juce::Time::getHighResolutionTicks();
        malloc_trim (0);
        lastTrimMs = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
       #endif
    });
}
