#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <functional>
#include <vector>

namespace ZelvarX11Host
{
/** The host's side of a VST3 editor on Linux, as a GTK host gives it: the frame the view is
    attached to, and the run loop it finds through that frame. The plug-in registers its file
    descriptors (its X connection, its message queue) and timers; run polls them with the host's
    own X connection and calls the plug-in when one is readable or due, on the calling thread,
    which becomes the plug-in's message thread.
*/
class HostRunLoop : public Steinberg::IPlugFrame,
                    public Steinberg::Linux::IRunLoop
{
public:
    /** Called for a resizeView of the plug-in: the host resizes its window and then the view. */
    std::function<void (Steinberg::IPlugView*, Steinberg::ViewRect&)> onResizeRequest;

    /** Polls the plug-in's descriptors and hostConnection (whose events go to onHostEvents)
        until the time has passed. */
    void run (std::chrono::milliseconds duration, int hostConnection, const std::function<void()>& onHostEvents);

    int registeredDescriptors() const noexcept { return static_cast<int> (handlers.size()); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

private:
    using Clock = std::chrono::steady_clock;

    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};
} // namespace ZelvarX11Host
