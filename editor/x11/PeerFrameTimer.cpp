#include "editor/x11/PeerFrameTimer.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

#if JUCE_LINUX || JUCE_BSD
 #include <malloc.h>

// The virtual table of the peer's timer type (juce::LinuxComponentPeer::LinuxVBlankManager), which
// JUCE emits with its GUI module into every binary that links it.
extern "C" const void* const zelvarPeerFrameTimerVtable[] __asm__ ("_ZTVN4juce18LinuxComponentPeer18LinuxVBlankManagerE")
    __attribute__ ((visibility ("hidden")));

namespace
{
constexpr int juceFallbackIntervalMs = 10;

juce::Timer* findIn (juce::ComponentPeer& peer)
{
    // Only JUCE's own Linux peer is searched, and only within its allocation: a peer of another
    // kind (a test's display-less one) may not even live on the heap.
    if (std::strcmp (typeid (peer).name(), "N4juce18LinuxComponentPeerE") != 0)
        return nullptr;

    // An object of the type starts with a pointer to its table's first virtual function, past the
    // offset to the top and the type information. The timer is a member of the peer's own class,
    // so it lies past the ComponentPeer base, inside the peer's allocation.
    const auto addressPoint = reinterpret_cast<std::uintptr_t> (zelvarPeerFrameTimerVtable + 2);
    auto* object = static_cast<unsigned char*> (dynamic_cast<void*> (&peer));
    const auto size = malloc_usable_size (object);

    for (auto offset = sizeof (juce::ComponentPeer); offset + sizeof (std::uintptr_t) <= size; offset += alignof (juce::Timer))
    {
        std::uintptr_t word = 0;
        std::memcpy (&word, object + offset, sizeof (word));

        if (word == addressPoint)
            return reinterpret_cast<juce::Timer*> (object + offset);
    }

    return nullptr;
}
} // namespace

juce::Timer* PeerFrameTimer::find (juce::ComponentPeer& peer)
{
    return findIn (peer);
}

int PeerFrameTimer::stop (juce::ComponentPeer& peer)
{
    auto* timer = findIn (peer);

    if (timer == nullptr || ! timer->isTimerRunning())
        return 0;

    const auto interval = timer->getTimerInterval();
    timer->stopTimer();
    return interval;
}

bool PeerFrameTimer::restart (juce::ComponentPeer& peer, int intervalMs)
{
    auto* timer = findIn (peer);

    if (timer == nullptr)
        return false;

    if (! timer->isTimerRunning())
        timer->startTimer (intervalMs > 0 ? intervalMs : juceFallbackIntervalMs);

    return true;
}

bool PeerFrameTimer::isRunning (juce::ComponentPeer& peer)
{
    auto* timer = findIn (peer);
    return timer != nullptr && timer->isTimerRunning();
}
#else
juce::Timer* PeerFrameTimer::find (juce::ComponentPeer&)
{
    return nullptr;
}

int PeerFrameTimer::stop (juce::ComponentPeer&)
{
    return 0;
}

bool PeerFrameTimer::restart (juce::ComponentPeer&, int)
{
    return false;
}

bool PeerFrameTimer::isRunning (juce::ComponentPeer&)
{
    return false;
}
#endif
