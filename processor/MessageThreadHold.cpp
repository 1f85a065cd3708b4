/*
 * Takes JUCE's message-manager lock from any thread, with a watchdog thread that aborts the
 * attempt after waitLimitMs; the destructor exits the lock only when hold() gained it.
 */
#include "processor/MessageThreadHold.h"

#include <condition_variable>
#include <mutex>
#include <thread>

MessageThreadHold::~MessageThreadHold()
{
    if (held)
        lock.exit();
}

bool MessageThreadHold::hold()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // A second call while held returns true without entering again, so the destructor's single
    // exit stays matched.
    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager() || held)
        return true;

    // The lock waits without a limit of its own: a watchdog gives the wait up.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);

        if (! answered.wait_for (guard, std::chrono::milliseconds (waitLimitMs), [&] { return done; }))
            lock.abort();
    });

    const auto gained = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        done = true;
    }

    answered.notify_one();
    // Joined before returning, since the watchdog captures these locals by reference.
    watchdog.join();
    held = gained;
    return gained;
}
