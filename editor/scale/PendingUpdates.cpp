#include "editor/scale/PendingUpdates.h"

PendingUpdates::PendingUpdates (Handler handlerToUse, int pollIntervalMs)
    : handler (std::move (handlerToUse))
{
    startTimer (pollIntervalMs);
}

PendingUpdates::~PendingUpdates()
{
    stopTimer();
}

void PendingUpdates::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto bits = pending.exchange (0); bits != 0 && handler)
        handler (bits);
}
