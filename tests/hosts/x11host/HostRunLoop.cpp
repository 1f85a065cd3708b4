/*
 * Implements the frame and Linux run loop that a VST3 editor sees on the host's side.
 * registerEventHandler and registerTimer store the plug-in's descriptors and timers in two
 * vectors. run then polls them, together with the host's X connection, until the given time has
 * passed. Each pass first drains the host's queued events, then sleeps in poll until the earliest
 * timer or the end. After waking it calls handlers whose descriptors are ready, then fires due
 * timers, all on the thread calling run. addRef and release do no counting, so the object has to
 * outlive every view holding it.
 */
#include "tests/hosts/x11host/HostRunLoop.h"

#include <algorithm>
#include <poll.h>

namespace ZelvarX11Host
{
using namespace Steinberg;

// The two bases sit at different places in the object, so each interface gets its own cast of
// this: FUnknown and IPlugFrame get the frame pointer, and IRunLoop gets the run-loop pointer.
tresult PLUGIN_API HostRunLoop::queryInterface (const TUID interfaceId, void** object)
{
    if (FUnknownPrivate::iidEqual (interfaceId, FUnknown_iid) || FUnknownPrivate::iidEqual (interfaceId, IPlugFrame_iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (interfaceId, Linux::IRunLoop_iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

// A null view or size is refused. Otherwise the callback gets a reference to the plug-in's own
// rect. With no callback set, the request is still reported as accepted.
tresult PLUGIN_API HostRunLoop::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    if (onResizeRequest)
        onResizeRequest (view, *newSize);

    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // Duplicates are not checked, and each registration adds its own entry to the poll set.
    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Removes every registration of this handler, whatever its descriptor. An unknown handler
    // still returns kResultTrue.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // A request of 0 ms becomes 1 ms, so a rescheduled due time always moves forward. The first
    // firing comes one interval after registration.
    const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultTrue;
}

void HostRunLoop::run (std::chrono::milliseconds duration, int hostConnection, const std::function<void()>& onHostEvents)
{
    const auto end = Clock::now() + duration;

    for (;;)
    {
        // Events the host's own Xlib calls have read already sit in its queue, not on the socket.
        onHostEvents();

        const auto now = Clock::now();

        // The end is checked after onHostEvents, so even a zero duration drains the host's queue
        // once.
        if (now >= end)
            return;

        // poll waits until the earliest timer, capped at the end of the run. For example, with 300
        // ms left and a timer due in 16 ms, it waits at most 16 ms.
        auto wakeUp = end;

        for (const auto& timer : timers)
            wakeUp = std::min (wakeUp, timer.due);

        std::vector<pollfd> descriptors;
        // The host connection takes slot 0 and is not dispatched below. It only wakes poll, so
        // that the next pass's onHostEvents reads it.
        descriptors.push_back ({ hostConnection, POLLIN, 0 });

        for (const auto& handler : handlers)
            descriptors.push_back ({ handler.fd, POLLIN, 0 });

        // An overdue timer gives a negative difference. It is clamped to 0 because a negative poll
        // timeout would block with no limit.
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - now).count();
        ::poll (descriptors.data(), descriptors.size(), static_cast<int> (std::max<long long> (0, timeout)));

        // A callback may register or unregister handlers: each ready one is looked up again.
        for (std::size_t i = 1; i < descriptors.size(); ++i)
        {
            // Hang-up and error count as ready too, so a handler can see its descriptor close.
            if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            const auto fd = descriptors[i].fd;
            // The index into descriptors stops matching handlers once a callback has changed that
            // vector.
            const auto registered = std::find_if (handlers.begin(), handlers.end(), [fd] (const Handler& h) { return h.fd == fd; });

            if (registered != handlers.end())
                registered->handler->onFDIsSet (fd);
        }

        // Timers are measured after the descriptor callbacks, which may have taken time.
        const auto afterEvents = Clock::now();
        std::vector<Linux::ITimerHandler*> due;

        for (auto& timer : timers)
        {
            if (timer.due <= afterEvents)
            {
                due.push_back (timer.handler);
                // The next due time counts from now, not from the missed due time. A 10 ms timer
                // checked 35 ms late fires once and is next due 10 ms later.
                timer.due = afterEvents + timer.interval;
            }
        }

        // Due handlers are collected before any is called, because onTimer may change timers
        // mid-loop. A handler removed by an earlier callback in this pass is skipped.
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }))
                handler->onTimer();
    }
}
} // namespace ZelvarX11Host
