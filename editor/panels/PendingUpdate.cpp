#include "editor/panels/PendingUpdate.h"

PendingUpdate::PendingUpdate (std::function<void()> updateToRun)
    : update (std::move (updateToRun))
{
    startTimer (pollIntervalMs);
}

PendingUpdate::~PendingUpdate()
{
    stopTimer();
}

void PendingUpdate::post() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pending = false;

        if (update)
            update();

        return;
    }

    pending = true;
}

void PendingUpdate::deliverPending()
{
    if (pending.exchange (false) && update)
        update();
}
