// The window system's view of a native window, in a file of its own: the X headers define macros
// (None, Bool, Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibilityWatch.h"

#include "editor/x11/XErrorShield.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cstdint>
 #include <map>
 #include <vector>

namespace
{
/** A connection of the watch's own to the display JUCE is on, opened at the first question and
    closed once no watch follows a window.

    A round trip on JUCE's connection outside JUCE's event callback reads whatever events are
    waiting into Xlib's queue, where the poll of JUCE's event loop no longer sees them: a click
    would wait there until something else woke the loop. Window ids are the server's, so any
    connection can ask about the editor's window. Its errors (the host destroyed the window under
    the editor) are absorbed by the shield and never reach the host's handler.

    The structure events of the windows it follows (the host's among them) are selected on this
    connection only, and every selection is undone once no watch follows the window any more:
    nothing of the plug-in's wakes for the host's windows after its last editor.
*/
class ViewabilityConnection : public juce::DeletedAtShutdown,
                              private juce::AsyncUpdater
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

        auto known = std::find_if (followers.begin(), followers.end(), [&watch] (const Follower& f) { return f.watch == &watch; });

        if (known != followers.end() && known->window == window && known->ancestry == ancestry)
            return;

        if (known == followers.end())
            known = followers.insert (followers.end(), { &watch, window, ancestry, {} });

        listen();
        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = DefaultRootWindow (display);
        std::vector<::Window> chain;

        for (auto current = window; current != 0 && current != root;)
        {
            chain.push_back (current);

            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (display, current, &rootReturn, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                x11->xFree (children);

            current = parent;
        }

        for (const auto selected : chain)
            select (selected);

        for (const auto previous : known->selected)
            deselect (previous);

        known->window = window;
        known->ancestry = ancestry;
        known->selected = std::move (chain);
        x11->xFlush (display);
    }

    void stopFollowing (WindowVisibilityWatch& watch)
    {
        const auto known = std::find_if (followers.begin(), followers.end(), [&watch] (const Follower& f) { return f.watch == &watch; });

        if (known != followers.end())
        {
            for (const auto previous : known->selected)
                deselect (previous);

            followers.erase (known);
        }

        closeWhenUnused();
    }

    /** Once no watch follows a window (now, or once the events under way are handled), the
        connection and this go. */
    void closeWhenUnused()
    {
        if (! followers.empty())
            return;

        if (handlingEvents)
            triggerAsyncUpdate();
        else
            deleteInstance();
    }

    /** closeWhenUnused once the message loop is back. */
    void closeWhenUnusedSoon()
    {
        if (followers.empty())
            triggerAsyncUpdate();
    }

    ~ViewabilityConnection() override
    {
        cancelPendingUpdate();

        if (display != nullptr)
        {
            auto* x11 = juce::X11Symbols::getInstance();

            if (listening)
                juce::LinuxEventLoop::unregisterFdCallback (x11->xConnectionNumber (display));

            for (const auto& [window, followerCount] : selections)
                x11->xSelectInput (display, window, NoEventMask);

            // Every answer back while the shield still knows the connection: a window destroyed
            // meanwhile fails here, not after. Xlib may give the closed connection's address to
            // one of the host's, whose errors must not be absorbed.
            x11->xSync (display, True);
            XErrorShield::removeConnection (display);
            x11->xCloseDisplay (display);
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
        std::vector<::Window> selected;
    };

    /** Selections are per client, and this connection is the plug-in's alone: a window no
        follower counts has no selection of this client's, the mask to go back to. */
    void select (::Window window)
    {
        if (selections[window]++ == 0)
            juce::X11Symbols::getInstance()->xSelectInput (display, window, StructureNotifyMask);
    }

    void deselect (::Window window)
    {
        const auto found = selections.find (window);

        if (found == selections.end() || --found->second > 0)
            return;

        selections.erase (found);
        juce::X11Symbols::getInstance()->xSelectInput (display, window, NoEventMask);
        juce::X11Symbols::getInstance()->xFlush (display);
    }

    /** The message loop wakes when the connection has events (in a plug-in, the host's loop does,
        through JUCE's registration of the descriptor). */
    void listen()
    {
        if (listening)
            return;

        listening = true;
        // JUCE may call a callback it had collected just before this was deleted by another.
        juce::LinuxEventLoop::registerFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display), [] (int)
        {
            if (auto* connection = getInstanceWithoutCreating())
                connection->handleEvents();
        });
    }

    void handleEvents()
    {
        if (display == nullptr)
            return;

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

        // A check may follow a window anew or stop following: each watch is looked up again
        // before it is asked, and the connection stays until the checks are done.
        std::vector<WindowVisibilityWatch*> watches;

        for (const auto& follower : followers)
            watches.push_back (follower.watch);

        const juce::ScopedValueSetter<bool> handling (handlingEvents, true);

        for (auto* watch : watches)
            if (std::any_of (followers.begin(), followers.end(), [watch] (const Follower& f) { return f.watch == watch; }))
                watch->check();
    }

    void handleAsyncUpdate() override { closeWhenUnused(); }

    ::Display* display = nullptr;
    bool openingTried = false;
    bool listening = false;
    bool handlingEvents = false;
    std::uint64_t ancestry = 0;
    std::vector<Follower> followers;
    std::map<::Window, int> selections;
};

JUCE_IMPLEMENT_SINGLETON (ViewabilityConnection)
} // namespace

bool WindowVisibilityWatch::isNativeWindowViewable (void* nativeHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeHandle));

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return true;

    auto* connection = ViewabilityConnection::getInstance();
    auto* display = connection->get (windowSystem->getDisplay());

    if (display == nullptr)
        return true;

    // IsViewable only when the window and all its ancestors are mapped: a host's unmapped
    // window takes ours off the screen with it. A window that no longer exists (the host
    // destroyed it with ours inside) is not on the screen either.
    XWindowAttributes attributes {};

    const auto exists = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;

    // Asked before any watch follows a window: the connection goes again once the loop is back.
    connection->closeWhenUnusedSoon();
    return exists && attributes.map_state == IsViewable;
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
