// The X headers define macros (None, Bool, Status) that clash with the rest of the code: only the
// files under editor/x11/ and editor/NativeWindowViewable.cpp include them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/x11/XErrorShield.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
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
    still runs a release: the lock keeps the two apart. The handler never takes it.

    Plain data of the module's, not of JUCE's: uses and the display are back to none once JUCE
    has shut down (ShieldRelease sees to it), and inChain describes Xlib's chain, which is the
    process's and outlives any one JUCE. */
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

/** A handler installed over ours may call it at any time, long after the host has unloaded the
    plug-in: once ours cannot leave the chain, the module that holds it stays loaded for the
    life of the process. A host that loads the plug-in again gets the same copy back. */
void keepThisModuleLoaded()
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<const void*> (&absorbOwnErrors), &info) == 0 || info.dli_fname == nullptr)
        return;

    // The main program is not found by its name this way, and is never unloaded anyway. The
    // handle is never closed: the pin is all it is for.
    juce::ignoreUnused (dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
}

void joinChain()
{
    auto& state = shieldState();

    // Also where an earlier load could not leave: the handler installed over ours then still
    // calls ours, and installing ours over it again would make a loop (it calls ours, ours
    // calls it).
    if (state.inChain)
        return;

    // Xlib hands back its own default handler (print and exit) when none was set, never null.
    const auto current = juce::X11Symbols::getInstance()->xSetErrorHandler (absorbOwnErrors);

    if (current != absorbOwnErrors)
        previousHandler.store (current, std::memory_order_release);

    state.inChain = true;
}

void leaveChain()
{
    auto& state = shieldState();

    if (! state.inChain)
        return;

    // XSetErrorHandler cannot ask which handler is in place without replacing it: put back the
    // one from before ours and look at what came back.
    auto* x11 = juce::X11Symbols::getInstance();
    const auto replaced = x11->xSetErrorHandler (previousHandler.load (std::memory_order_acquire));

    if (replaced == absorbOwnErrors)
    {
        state.inChain = false;
        return;
    }

    // Another handler was installed over ours since: it goes back at once, and ours stays in
    // its chain, passing on every error not on a shielded connection. Until it is back (a few
    // instructions) the one from before ours gets every error. Nothing of ours can fail in that
    // instant: Xlib calls a handler only for an error it reads off a connection, and with no
    // editor left (no OpenGL thread either) our connections are read only by the message
    // thread, which is here. An error another thread reads in that instant goes to the handler
    // below both: the host's own errors reach the host's handler as they would without either
    // handler, and only the other handler misses one. The one risk left is an error of another
    // copy of the plug-in read on a message thread of its own within those instructions: safe
    // enough for a window that short, and no better is possible without Xlib's private state.
    x11->xSetErrorHandler (replaced);
    keepThisModuleLoaded();
}

/** Takes the shield off once no Use is held and it is safe to.

    Errors come back asynchronously: a request made while the shield is on can fail after the
    last editor is gone. The editor's native window goes after its destructor has run (JUCE
    destroys the peer when the host's wrapper leaves the desktop, and destroying a window the
    host destroyed already fails), and whatever JUCE has sent about it is answered only later. So
    the shield stays on until no peer of JUCE's is left and every request JUCE sent has been
    answered and read: the release sends an empty client message to a window of its own on
    JUCE's connection, which the server hands back to that connection as an event. JUCE's own
    dispatch reads it (and ignores it: no peer has the window), and once Xlib has read it, it
    has read every error before it. No round trip of ours reads events outside JUCE's dispatch,
    where the poll of JUCE's event loop would no longer see them.

    JUCE deletes this at its shutdown, before its display goes: whatever is left is taken off
    then. In a host whose loop stops serving the plug-in once its last view is gone, the check
    waits until the loop serves it again (the next editor, or the plug-in's own message thread
    after its last instance), with the shield on.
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

        // JUCE closes its display next and drops whatever events are queued by then.
        if (auto* display = shieldState().juceDisplay)
        {
            const juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }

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

        if (shieldState().juceDisplay != nullptr && ! everyAnswerRead())
            return;

        stopTimer();
        takeOff();
    }

    /** Whether every request sent on JUCE's connection has been answered and its answer read;
        if not, asks for an event that will show it. */
    bool everyAnswerRead()
    {
        auto* display = shieldState().juceDisplay;
        auto* x11 = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock xLock;

        // The server answers a client's requests in order: the event made by the marker request
        // comes after every error of the requests before it. Requests sent after the marker
        // need a marker of their own.
        if (markerRequest != 0 && LastKnownRequestProcessed (display) >= markerRequest && NextRequest (display) == markerRequest + 1)
            return true;

        if (markerWindow == 0)
            markerWindow = x11->xCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, CopyFromParent,
                                               InputOnly, nullptr, 0, nullptr);

        XEvent marker {};
        marker.xclient.type = ClientMessage;
        marker.xclient.window = markerWindow;
        marker.xclient.format = 8;

        // With no event mask the server sends the event to the window's creator: this connection.
        markerRequest = NextRequest (display);
        x11->xSendEvent (display, markerWindow, False, NoEventMask, &marker);
        x11->xFlush (display);
        return false;
    }

    void takeOff()
    {
        auto& state = shieldState();

        if (state.juceDisplay != nullptr)
        {
            if (markerWindow != 0)
            {
                const juce::XWindowSystemUtilities::ScopedXLock xLock;
                juce::X11Symbols::getInstance()->xDestroyWindow (state.juceDisplay, markerWindow);
                juce::X11Symbols::getInstance()->xFlush (state.juceDisplay);
            }

            XErrorShield::removeConnection (state.juceDisplay);
            state.juceDisplay = nullptr;
        }

        markerWindow = 0;
        markerRequest = 0;
        leaveChain();
    }

    ::Window markerWindow = 0;
    unsigned long markerRequest = 0;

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
