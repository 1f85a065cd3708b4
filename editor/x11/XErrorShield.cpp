// The X headers define macros (None, Bool, Status) that clash with the rest of the code: only the
// files under editor/x11/ and editor/NativeWindowViewable.cpp include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/x11/XErrorShield.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <atomic>
 #include <dlfcn.h>
 #include <mutex>

namespace
{
constexpr int connectionSlots = 8;
constexpr int releaseCheckIntervalMs = 200;

// What the handler reads. It runs inside Xlib on whatever thread made the failing request, with
// Xlib's locks held on some versions: it takes no lock, allocates nothing and calls neither Xlib
// nor JUCE, so these are plain atomics.
std::atomic<::Display*> shieldedConnections[connectionSlots] {};
std::atomic<XErrorHandler> previousHandler { nullptr };
std::atomic<std::uint64_t> absorbedErrors { 0 };

int absorbOwnErrors (::Display* display, XErrorEvent* error)
{
    if (display != nullptr)
    {
        for (auto& connection : shieldedConnections)
        {
            if (connection.load (std::memory_order_acquire) == display)
            {
                absorbedErrors.fetch_add (1, std::memory_order_relaxed);
                return 0;
            }
        }
    }

    // Null only in the instant between installing this handler and learning the one before it.
    if (const auto previous = previousHandler.load (std::memory_order_acquire))
        return previous (display, error);

    return 0;
}

/** Who holds a Use, and whether the handler is in Xlib's chain. The message thread changes it,
    but a host may make its first editor on its own thread while JUCE's plug-in message thread
    still runs a release: the lock keeps the two apart. The handler never takes it. */
struct ShieldState
{
    std::mutex lock;
    int uses = 0;
    bool inChain = false;
    ::Display* juceDisplay = nullptr;
};

ShieldState& shieldState()
{
    static ShieldState state;
    return state;
}

/** A symbol of Xlib's that JUCE's X11Symbols does not load. */
void* xlibSymbol (const char* name)
{
    // libX11 is loaded as long as JUCE's X11Symbols or the OpenGL libraries are.
    static void* const library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return library != nullptr ? dlsym (library, name) : nullptr;
}

/** Once the handler is in Xlib's chain, a handler installed over it later may call it at any
    time, long after the host has unloaded the plug-in: the module that holds it stays loaded
    for the life of the process. A host that loads the plug-in again gets the same copy back. */
void keepThisModuleLoaded()
{
    static const bool kept = []
    {
        Dl_info info {};

        if (dladdr (static_cast<const void*> (&previousHandler), &info) == 0 || info.dli_fname == nullptr)
            return false;

        // The main program is not found by its name this way, and is never unloaded anyway.
        return dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();

    juce::ignoreUnused (kept);
}

void joinChain()
{
    auto& state = shieldState();

    if (state.inChain)
        return;

    keepThisModuleLoaded();
    const auto current = juce::X11Symbols::getInstance()->xSetErrorHandler (absorbOwnErrors);

    // Xlib hands out its own default handler (print and exit) when none was set; a null one
    // stands for the same. The handler may also still be in place though this copy had left the
    // chain: whoever sat over it put it back. Its previous handler is then still the right one,
    // and it must never become its own.
    if (current != absorbOwnErrors)
        previousHandler.store (current != nullptr ? current : reinterpret_cast<XErrorHandler> (xlibSymbol ("_XDefaultError")),
                               std::memory_order_release);

    state.inChain = true;
}

void leaveChain()
{
    auto& state = shieldState();

    if (! state.inChain)
        return;

    // XSetErrorHandler cannot ask which handler is in place without replacing it, and putting
    // back the previous one over a handler installed since would throw that one out. Xlib keeps
    // it in _XErrorFunction (Xlibint.h). Where ours is not the one in place, it stays in the
    // chain of the one that is and passes on every error not on a shielded connection.
    const auto* inPlace = static_cast<const XErrorHandler*> (xlibSymbol ("_XErrorFunction"));

    if (inPlace == nullptr || *inPlace != absorbOwnErrors)
        return;

    juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler.load (std::memory_order_acquire));
    state.inChain = false;
}

/** Takes the shield off once no Use is held and it is safe to.

    Errors come back asynchronously: a request made while the shield is on can fail after the
    last editor is gone. The editor's native window goes after its destructor has run (JUCE
    destroys the peer when the host's wrapper leaves the desktop, and destroying a window the
    host destroyed already fails), and whatever JUCE has sent about it is answered only later. So
    the shield stays on until no peer of JUCE's is left and a round trip on JUCE's display has
    brought back every answer. That round trip may read events into Xlib's queue, where the poll
    of JUCE's event loop does not see them: they are dispatched first, and the next tick looks
    again. JUCE deletes this at its shutdown, before its display goes: whatever is left is taken
    off then. In a host whose loop stops serving the plug-in once its last view is gone, the
    check waits until the loop serves it again (the next editor, or the plug-in's own message
    thread after its last instance), with the shield on.
*/
class ShieldRelease : private juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    /** Made after JUCE's window system, so that JUCE's shutdown deletes it first. */
    static ShieldRelease& getInstance()
    {
        if (instance == nullptr)
            instance = new ShieldRelease();

        return *instance;
    }

    static void cancelPending()
    {
        if (instance != nullptr)
            instance->stopTimer();
    }

    void releaseSoon() { startTimer (releaseCheckIntervalMs); }

    ~ShieldRelease() override
    {
        stopTimer();
        const std::scoped_lock lock (shieldState().lock);

        if (shieldState().juceDisplay != nullptr)
            syncLeavesEventsQueued();

        takeOff();
        instance = nullptr;
    }

private:
    ShieldRelease() = default;

    void timerCallback() override
    {
        const std::scoped_lock lock (shieldState().lock);

        if (shieldState().uses > 0)
        {
            stopTimer();
            return;
        }

        if (juce::ComponentPeer::getNumPeers() > 0)
            return;

        if (shieldState().juceDisplay != nullptr && syncLeavesEventsQueued())
        {
            juce::MessageManager::callAsync ([connection = ConnectionNumber (shieldState().juceDisplay)]
                                             { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection); });
            return;
        }

        stopTimer();
        takeOff();
    }

    static bool syncLeavesEventsQueued()
    {
        auto* display = shieldState().juceDisplay;
        auto* x = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSync (display, False);
        return x->xEventsQueued (display, QueuedAlready) > 0;
    }

    static void takeOff()
    {
        auto& state = shieldState();

        if (state.juceDisplay != nullptr)
        {
            XErrorShield::removeConnection (state.juceDisplay);
            state.juceDisplay = nullptr;
        }

        leaveChain();
    }

    static inline ShieldRelease* instance = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ShieldRelease)
};
} // namespace

XErrorShield::Use::Use()
{
    auto& state = shieldState();
    const std::scoped_lock lock (state.lock);

    if (state.uses++ > 0)
        return;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    // Without a display nothing talks to an X server.
    if (display == nullptr)
        return;

    ShieldRelease::getInstance();
    ShieldRelease::cancelPending();

    if (state.juceDisplay == nullptr)
    {
        state.juceDisplay = display;
        addConnection (display);
    }

    joinChain();
}

XErrorShield::Use::~Use()
{
    auto& state = shieldState();
    const std::scoped_lock lock (state.lock);

    if (--state.uses == 0 && state.juceDisplay != nullptr)
        ShieldRelease::getInstance().releaseSoon();
}

void XErrorShield::addConnection (_XDisplay* display)
{
    for (auto& connection : shieldedConnections)
    {
        ::Display* expected = nullptr;

        if (connection.compare_exchange_strong (expected, display, std::memory_order_acq_rel))
            return;
    }

    // More private connections than slots: this one's errors reach the host's handler.
    jassertfalse;
}

void XErrorShield::removeConnection (_XDisplay* display)
{
    for (auto& connection : shieldedConnections)
    {
        auto* expected = display;

        if (connection.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel))
            return;
    }
}

bool XErrorShield::isInstalled() noexcept
{
    const std::scoped_lock lock (shieldState().lock);
    return shieldState().inChain;
}

std::uint64_t XErrorShield::getAbsorbedErrorCount() noexcept
{
    return absorbedErrors.load (std::memory_order_relaxed);
}

#else

XErrorShield::Use::Use() = default;
XErrorShield::Use::~Use() = default;
void XErrorShield::addConnection (_XDisplay*) {}
void XErrorShield::removeConnection (_XDisplay*) {}
bool XErrorShield::isInstalled() noexcept { return false; }
std::uint64_t XErrorShield::getAbsorbedErrorCount() noexcept { return 0; }

#endif
