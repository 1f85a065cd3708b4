#include "tests/hosts/x11host/HostRunLoop.h"
#include "tests/hosts/x11host/Vst3Module.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

/*  What the plug-in leaves behind in a bare X11 host once its editor has closed and once it has
    been released and unloaded:
    - the host's windows around the editor are left with the event masks they had before it
      opened (no selection of the plug-in's stays on them), and no X connection of the plug-in's
      outlives its last editor but JUCE's own;
    - the module really unloads (dlopen with RTLD_NOLOAD finds it no more) when nothing was put
      over the plug-in's X error handler, and the host's handler is back in place;
    - it stays loaded when the host installed a handler over the plug-in's while an editor was
      open, and that handler's chain still reaches the host's handler through the plug-in's.
    Each load opens and closes the editor twice.

    Usage: zelvar_x11_module_lifetime [--bundle PATH]
    Exits 0 when every check held, 1 otherwise, 77 without a display.
*/

namespace
{
using namespace std::chrono_literals;
using ZelvarX11Host::HostRunLoop;
using ZelvarX11Host::Vst3Module;

int failures = 0;

void check (bool condition, const std::string& what)
{
    std::printf ("%s: %s\n", condition ? "ok" : "FAILED", what.c_str());
    std::fflush (stdout);

    if (! condition)
        ++failures;
}

Display* hostDisplay = nullptr;
::Window deliberateTarget = 0;
int deliberateErrorsSeen = 0;
int errorsSeenByLayeredHandler = 0;
XErrorHandler belowLayeredHandler = nullptr;

int endLikeGtk (Display* display, XErrorEvent* event)
{
    if (display == hostDisplay && event->resourceid == deliberateTarget && event->request_code == X_GetWindowAttributes)
    {
        ++deliberateErrorsSeen;
        return 0;
    }

    std::fprintf (stderr, "DEATH: an X error reached the host's handler: error %d, request %d.%d, resource 0x%lx\n", event->error_code,
                  event->request_code, event->minor_code, event->resourceid);
    std::fflush (stderr);
    _exit (1);
}

int layeredOverThePlugIns (Display* display, XErrorEvent* event)
{
    ++errorsSeenByLayeredHandler;
    return belowLayeredHandler (display, event);
}

XErrorHandler handlerInPlace()
{
    const auto current = XSetErrorHandler (endLikeGtk);
    XSetErrorHandler (current);
    return current;
}

/** An error on the host's own connection: whether it reached the host's handler. */
bool hostsOwnErrorReachesItsHandler()
{
    const auto seen = deliberateErrorsSeen;
    const auto gone = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (hostDisplay, gone);
    deliberateTarget = gone;
    XWindowAttributes attributes {};
    XGetWindowAttributes (hostDisplay, gone, &attributes);
    XSync (hostDisplay, False);
    deliberateTarget = 0;
    return deliberateErrorsSeen == seen + 1;
}

std::string moduleInBundle (const std::string& bundlePath)
{
    auto name = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
    return bundlePath + "/Contents/x86_64-linux/" + name.substr (0, name.rfind (".vst3")) + ".so";
}

bool moduleIsLoaded (const std::string& modulePath)
{
    auto* handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
}

/** Descriptors of this process that are sockets: the X connections, among others. */
int openSockets()
{
    int count = 0;

    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (folder))
        {
            char target[256] {};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;

            if (readlink (path.c_str(), target, sizeof (target) - 1) > 0 && std::strncmp (target, "socket:", 7) == 0)
                ++count;
        }

        closedir (folder);
    }

    return count;
}

/** The host's windows from the editor's parent up to the root's child, with the union of every
    client's event masks on each. */
struct Ancestry
{
    std::vector<::Window> windows;
    std::vector<long> masks;

    static Ancestry of (::Window window)
    {
        Ancestry ancestry;
        const auto root = DefaultRootWindow (hostDisplay);

        for (auto current = window; current != 0 && current != root;)
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (hostDisplay, current, &attributes);
            ancestry.windows.push_back (current);
            ancestry.masks.push_back (attributes.all_event_masks);

            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (hostDisplay, current, &rootReturn, &parent, &children, &count) == 0)
                break;

            if (children != nullptr)
                XFree (children);

            current = parent;
        }

        return ancestry;
    }
};

class Host
{
public:
    Host()
    {
        const auto screen = DefaultScreen (hostDisplay);
        top = XCreateSimpleWindow (hostDisplay, RootWindow (hostDisplay, screen), 60, 60, 1000, 700, 0, BlackPixel (hostDisplay, screen),
                                   BlackPixel (hostDisplay, screen));
        XStoreName (hostDisplay, top, "Zelvar X11 Host (lifetime)");
        XSelectInput (hostDisplay, top, ExposureMask);
        container = XCreateSimpleWindow (hostDisplay, top, 10, 10, 960, 660, 0, 0, 0);
        XSelectInput (hostDisplay, container, ExposureMask);
        XMapWindow (hostDisplay, container);
        XMapWindow (hostDisplay, top);
        XSync (hostDisplay, False);
        pump (500ms);
    }

    ~Host()
    {
        XDestroyWindow (hostDisplay, top);
        XSync (hostDisplay, False);
    }

    void pump (std::chrono::milliseconds duration)
    {
        runLoop.run (duration, ConnectionNumber (hostDisplay), []
                     {
                         while (XPending (hostDisplay) > 0)
                         {
                             XEvent event;
                             XNextEvent (hostDisplay, &event);
                         }
                     });
    }

    /** Opens the editor in the container, lets it run, runs whileOpen, closes it. */
    bool openAndClose (Vst3Module& module, const std::string& name, const std::function<void()>& whileOpen = {})
    {
        auto* view = module.createEditorView();

        if (view == nullptr)
        {
            check (false, name + ": the plug-in made an editor view");
            return false;
        }

        view->setFrame (&runLoop);

        if (view->attached (reinterpret_cast<void*> (container), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
        {
            check (false, name + ": the view attached to the host's window");
            view->release();
            return false;
        }

        pump (800ms);

        if (whileOpen)
            whileOpen();

        view->removed();
        view->release();
        pump (1000ms);
        return true;
    }

    ::Window top = 0, container = 0;
    HostRunLoop runLoop;
};

/** One load of the module: two openings with the checks of what each leaves behind. */
void runLoad (Host& host, const std::string& bundle, const std::string& name, bool layerAHandler)
{
    auto module = std::make_unique<Vst3Module> (bundle);

    if (! module->isLoaded())
    {
        check (false, name + ": the VST3 bundle loaded: " + module->getError());
        return;
    }

    host.pump (300ms);
    const auto before = Ancestry::of (host.container);
    const auto socketsBefore = openSockets();

    for (int opening = 0; opening < 2; ++opening)
    {
        const auto what = name + ", opening " + std::to_string (opening + 1);
        auto socketsWhileOpen = 0;
        std::vector<long> masksWhileOpen;

        const auto whileOpen = [&]
        {
            socketsWhileOpen = openSockets();
            masksWhileOpen = Ancestry::of (host.container).masks;

            if (layerAHandler && opening == 0)
                belowLayeredHandler = XSetErrorHandler (layeredOverThePlugIns);
        };

        if (! host.openAndClose (*module, what, whileOpen))
            return;

        // While open, the plug-in follows the host's windows on a connection of its own: the
        // checks below can see what it leaves.
        check (socketsWhileOpen > socketsBefore, what + ": the open editor has a connection of its own (" + std::to_string (socketsWhileOpen)
                                                     + " sockets, " + std::to_string (socketsBefore) + " before)");
        check (masksWhileOpen.size() == before.masks.size() && masksWhileOpen != before.masks,
               what + ": the open editor follows the host's windows");

        const auto after = Ancestry::of (host.container);
        check (after.windows == before.windows && after.masks == before.masks,
               what + ": the host's windows have the event masks they had before the editor opened");
        check (openSockets() == socketsBefore,
               what + ": no connection of the editor's outlives it (" + std::to_string (openSockets()) + " sockets, "
                   + std::to_string (socketsBefore) + " before)");
    }

    check (hostsOwnErrorReachesItsHandler(), name + ": with the plug-in loaded, the host's own error reaches the host's handler");
    module.reset();
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle = ZELVAR_VST3_BUNDLE;

    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[i + 1];

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("SKIPPED: needs an X display: run through tests/hosts/support/run_on_display.sh\n");
        return 77;
    }

    if (! bundle.empty() && bundle.back() == '/')
        bundle.pop_back();

    const auto modulePath = moduleInBundle (bundle);
    XSetErrorHandler (endLikeGtk);
    hostDisplay = XOpenDisplay (nullptr);

    if (hostDisplay == nullptr)
    {
        std::fprintf (stderr, "FAILED: cannot open the display\n");
        return 1;
    }

    {
        Host host;

        // Nothing put over the plug-in's handler: released, it unloads like any plug-in.
        runLoad (host, bundle, "first load", false);
        check (! moduleIsLoaded (modulePath), "first load: the module unloaded once released");
        check (handlerInPlace() == endLikeGtk, "first load: the host's error handler is back in place");

        // Loaded again in the same process, the same.
        runLoad (host, bundle, "second load", false);
        check (! moduleIsLoaded (modulePath), "second load: the module unloaded once released");

        // A handler of the host's over the plug-in's: the plug-in's stays in its chain, and its
        // code with it.
        runLoad (host, bundle, "third load, a handler put over the plug-in's", true);
        check (moduleIsLoaded (modulePath), "third load: the module stays loaded under the handler put over its own");
        check (handlerInPlace() == layeredOverThePlugIns, "third load: the handler put over the plug-in's is still in place");

        const auto layeredBefore = errorsSeenByLayeredHandler;
        check (hostsOwnErrorReachesItsHandler() && errorsSeenByLayeredHandler == layeredBefore + 1,
               "third load: the host's error goes through the handler put over the plug-in's and the plug-in's to the host's");

        // And loaded once more, that copy comes back and works in the same chain.
        runLoad (host, bundle, "fourth load, into the copy kept", false);
        check (moduleIsLoaded (modulePath), "fourth load: the module is still loaded");
        check (handlerInPlace() == layeredOverThePlugIns, "fourth load: the handler put over the plug-in's is still in place");
    }

    std::printf ("%d check%s failed\n", failures, failures == 1 ? "" : "s");
    XCloseDisplay (hostDisplay);
    return failures == 0 ? 0 : 1;
}
