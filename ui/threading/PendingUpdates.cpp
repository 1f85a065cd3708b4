/*
 * Delivers bit flags of pending updates to one handler on the message thread, polled by a
 * frame-paced timer that slows while no window is seen.
 */
#include "ui/threading/PendingUpdates.h"

// A poll interval of 0 or less becomes 1 ms, since startTimer stops the timer at 0.
PendingUpdates::PendingUpdates (Handler handlerToUse, int pollIntervalMs)
    : FramePacedTimer (Kind::slowWhileUnseen),
      handler (std::move (handlerToUse)),
      pollInterval (juce::jmax (1, pollIntervalMs))
{
    JUCE_ASSERT_MESSAGE_THREAD
    startTimer (pollInterval);
}

PendingUpdates::PendingUpdates (std::function<void()> handlerToUse, int pollIntervalMs)
    : PendingUpdates (Handler ([update = std::move (handlerToUse)] (std::uint32_t) { if (update) update(); }), pollIntervalMs)
{
}

PendingUpdates::~PendingUpdates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
}

void PendingUpdates::postOrDeliver (std::uint32_t bits)
{
    // The exchange empties pending, so earlier bits join this call and run once.
    if (juce::MessageManager::existsAndIsCurrentThread())
        run (bits | pending.exchange (0));
    else
        post (bits);
}

void PendingUpdates::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD
    run (pending.exchange (0));
}

void PendingUpdates::run (std::uint32_t bits)
{
    if (bits != 0 && handler)
        handler (bits);
}
