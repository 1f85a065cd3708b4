// The window system's view of a native window, in a file of its own: the X headers define macros
// (None, Bool, Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibilityWatch.h"

#include "editor/x11/XErrorShield.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cstdint>
 #include <vector>

namespace
{
/** A connection of the watch's own to the display JUCE is on, opened at the first question and
    kept until JUCE shuts down.

    A round trip on JUCE's connection outside JUCE's event callback reads whatever events are
    waiting into Xlib's queue, where the poll of JUCE's event loop no longer sees them: a click
    would wait there until something else woke the loop. Window ids are the server's, so any
    connection can ask about the editor's window. Its errors (the host destroyed the window under
    the editor) are absorbed by the shield and never reach the host's handler.
*/
class ViewabilityConnection : public juce::DeletedAtShutdown
{
public:
    /** The connection, or null where none could be opened (message thread). */
    ::Display* get (::Display* juceDisplay)
    {
        if (! openingTried)
        {
            openingTried = true;
            display = juce::X11Symbols::getInstance()->xOpenDisplay (DisplayString (juceDisplay));

            if (display != nullptr)
                XErrorShield::addConnection (display);
        }

        return display;
    }

    /** Selects the structure events of the window and of each ancestor below the root on this
        connection (selections are per client: the host's own stay as they are), once for a
        window, and again after an ancestor was reparented or destroyed. */
    void follow (WindowVisibilityWatch& watch, ::Window window)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0 || get (windowSystem->getDisplay()) == nullptr)
            return;

        const auto known = std::find_if (followers.begin(), followers.end(), [&watch] (const Follower& f) { return f.watch == &watch; });

        if (known != followers.end() && known->window == window && known->ancestry == ancestry)
            return;

        if (known == followers.end())
            followers.push_back ({ &watch, window, ancestry });
        else
            *known = { &watch, window, ancestry };

        listen();
        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = DefaultRootWindow (display);

        for (auto current = window; current != 0 && current != root;)
        {
            x11->xSelectInput (display, current, StructureNotifyMask);

            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, current, &rootReturn, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                x11->xFree (children);

            current = parent;
        }

        x11->xFlush (display);
    }

    void stopFollowing (WindowVisibilityWatch& watch)
    {
        followers.erase (std::remove_if (followers.begin(), followers.end(), [&watch] (const Follower& f) { return f.watch == &watch; }),
                         followers.end());
    }

    ~ViewabilityConnection() override
    {
        if (display != nullptr)
        {
            if (listening)
                juce::LinuxEventLoop::unregisterFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display));

            // Closing waits for every answer: errors in it are still absorbed.
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
            XErrorShield::removeConnection (display);
        }

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ViewabilityConnection)

private:
    struct Follower
    {
        WindowVisibilityWatch* watch;
        ::Window window;
        std::uint64_t ancestry;
    };

    /** The message loop wakes when the connection has events (in a plug-in, the host's loop does,
        through JUCE's registration of the descriptor). */
    void listen()
    {
        if (listening)
            return;

        listening = true;
        juce::LinuxEventLoop::registerFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display),
                                                  [this] (int) { handleEvents(); });
    }

    void handleEvents()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto any = false;

        while (x11->xPending (display) > 0)
        {
            XEvent event;
            x11->xNextEvent (display, &event);
            any = true;

            // An ancestor moved to another parent or went: every window is followed anew.
            if (event.type == ReparentNotify || event.type == DestroyNotify)
                ++ancestry;
        }

        if (! any)
            return;

        // A check may follow a window anew: each watch is looked up again before it is asked.
        std::vector<WindowVisibilityWatch*> watches;

        for (const auto& follower : followers)
            watches.push_back (follower.watch);

        for (auto* watch : watches)
            if (std::any_of (followers.begin(), followers.end(), [watch] (const Follower& f) { return f.watch == watch; }))
                watch->check();
    }

    ::Display* display = nullptr;
    bool openingTried = false;
    bool listening = false;
    std::uint64_t ancestry = 0;
    std::vector<Follower> followers;
};

JUCE_IMPLEMENT_SINGLETON (ViewabilityConnection)
} // namespace

bool WindowVisibilityWatch::isNativeWindowViewable (void* nativeHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeHandle));

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return true;

    auto* display = ViewabilityConnection::getInstance()->get (windowSystem->getDisplay());

    if (display == nullptr)
        return true;

    // IsViewable only when the window and all its ancestors are mapped: a host's unmapped
    // window takes ours off the screen with it. A window that no longer exists (the host
    // destroyed it with ours inside) is not on the screen either.
    XWindowAttributes attributes {};

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
}

void WindowVisibilityWatch::followWindow (WindowVisibilityWatch& watch, void* nativeHandle)
{
    ViewabilityConnection::getInstance()->follow (watch, static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeHandle)));
}

void WindowVisibilityWatch::stopFollowing (WindowVisibilityWatch& watch)
{
    if (auto* connection = ViewabilityConnection::getInstanceWithoutCreating())
        connection->stopFollowing (watch);
}
#else
bool WindowVisibilityWatch::isNativeWindowViewable (void*)
{
    return true;
}

void WindowVisibilityWatch::followWindow (WindowVisibilityWatch&, void*) {}

void WindowVisibilityWatch::stopFollowing (WindowVisibilityWatch&) {}
#endif
