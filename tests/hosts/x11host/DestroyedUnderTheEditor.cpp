#include "tests/hosts/x11host/HostRunLoop.h"
#include "tests/hosts/x11host/Vst2Module.h"
#include "tests/hosts/x11host/Vst3Module.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

/*  A host of our own, as bare as a GTK host's X side: its own X connection and window, the VST3
    editor attached to that window, JUCE's event loop run by the host's run loop, and an X error
    handler that ends the program on any error it did not ask for, whatever connection it came on,
    as GDK's does. Fifty times it opens the editor and destroys the window under it the ways hosts
    do, with input and repaints around the destroy: any X error of the plug-in's that reaches
    the host's handler ends the run. The host's own errors must still reach its handler, also
    through a handler installed over the plug-in's, and the plug-in must leave the handlers as it
    found them. Last, the VST 2.4 module joins the VST3 bundle in the process, as two formats of
    one plug-in do in a host: two copies, each with JUCE and an error handler of its own, opened
    and closed in either order over windows destroyed under both.

    Usage: zelvar_x11_host_destroys [--bundle PATH] [--vst2 PATH] [--only-cycle N]
    Exits 0 when every cycle survived and every check held, 1 otherwise, 77 without a display.
*/

namespace
{
using namespace std::chrono_literals;
using namespace ZelvarX11Host;
using Steinberg::IPlugView;
using Steinberg::ViewRect;

constexpr int cycleCount = 50;
constexpr int phaseLength = cycleCount / 2;

enum class Ending
{
    destroyedWhileMapped,      // the host destroys its window with the editor inside
    unmappedThenDestroyed,     // the host hides its window first, then destroys it
    editorRemovedFirst,        // the host removes the view, then destroys its window
    destroyedByAnotherClient,  // another client destroys the window (xdotool windowclose)
    destroyedJustAfterOpening  // closed again within a few tens of milliseconds
};

enum class Prelude
{
    nothing,
    click,
    pointerMotion,
    hostResize
};

constexpr const char* endingNames[] { "destroyed while mapped", "unmapped then destroyed", "editor removed first",
                                      "destroyed by another client", "destroyed just after opening" };
constexpr const char* preludeNames[] { "nothing", "a click", "pointer motion", "a host resize" };

/** What the host's error handler knows; it runs inside Xlib, so it only reads and counts. */
struct HostErrorState
{
    Display* host = nullptr;
    ::Window deliberateTarget = 0;
    int deliberateErrorsSeen = 0;
    int errorsSeenByLayeredHandler = 0;
    XErrorHandler belowLayeredHandler = nullptr;
    int cycle = -1;
    int ending = 0;
};

HostErrorState errorState;

int endLikeGtk (Display* display, XErrorEvent* event)
{
    if (display == errorState.host && event->resourceid == errorState.deliberateTarget && event->error_code == BadWindow
        && event->request_code == X_GetWindowAttributes)
    {
        ++errorState.deliberateErrorsSeen;
        return 0;
    }

    std::fprintf (stderr,
                  "DEATH: an X error ended the host, as GTK's handler does: error %d, request %d.%d, resource 0x%lx, "
                  "on %s, in cycle %d (%s)\n",
                  event->error_code, event->request_code, event->minor_code, event->resourceid,
                  display == errorState.host ? "the host's own connection" : "another connection (the plug-in's)",
                  errorState.cycle, errorState.cycle >= 0 ? endingNames[errorState.ending] : "outside the cycles");
    std::fflush (stderr);
    _exit (1);
}

/** What another library of the host's would install over the plug-in's handler: it counts and
    passes every error down the chain. */
int layeredOverThePlugIns (Display* display, XErrorEvent* event)
{
    ++errorState.errorsSeenByLayeredHandler;
    return errorState.belowLayeredHandler (display, event);
}

/** The handler in place, read without leaving another one there. */
XErrorHandler handlerInPlace()
{
    const auto current = XSetErrorHandler (endLikeGtk);
    XSetErrorHandler (current);
    return current;
}

int failures = 0;

void check (bool condition, const std::string& what)
{
    if (! condition)
    {
        std::fprintf (stderr, "FAILED: %s\n", what.c_str());
        ++failures;
    }
}

class Host
{
public:
    Host (Display* hostDisplay, Display* otherClient) : display (hostDisplay), outsider (otherClient)
    {
        runLoop.onResizeRequest = [this] (IPlugView* view, ViewRect& size)
        {
            if (window != 0)
                XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));

            view->onSize (&size);
        };
    }

    void pump (std::chrono::milliseconds duration)
    {
        runLoop.run (duration, ConnectionNumber (display), [this]
                     {
                         while (XPending (display) > 0)
                         {
                             XEvent event;
                             XNextEvent (display, &event);

                             if (event.type == MapNotify && event.xmap.window == window)
                                 mapped = true;
                         }
                     });
    }

    /** An error the host causes itself: it must reach the host's own handler. */
    void causeOwnError()
    {
        const auto gone = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (display, gone);
        errorState.deliberateTarget = gone;
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, gone, &attributes);
        XSync (display, False);
        errorState.deliberateTarget = 0;
    }

    /** One opening and destroy; whileOpen runs once the editor shows in the window. */
    bool runCycle (Vst3Module& module, int cycle, const std::function<void()>& whileOpen = {})
    {
        const auto ending = static_cast<Ending> (cycle % 5);
        const auto prelude = static_cast<Prelude> ((cycle / 5) % 4);
        errorState.cycle = cycle;
        errorState.ending = static_cast<int> (ending);

        openWindow();

        auto* view = module.createEditorView();

        if (view == nullptr)
        {
            check (false, "cycle " + std::to_string (cycle) + ": the plug-in made no editor view");
            return false;
        }

        view->setFrame (&runLoop);
        ViewRect size;

        if (view->getSize (&size) == Steinberg::kResultTrue)
            XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));

        if (view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
        {
            check (false, "cycle " + std::to_string (cycle) + ": the view did not attach to an X window");
            view->release();
            return false;
        }

        if (ending == Ending::destroyedJustAfterOpening)
        {
            pump (std::chrono::milliseconds (10 + cycle % 30));
        }
        else
        {
            const auto editor = waitForEditorWindow();
            check (editor != 0, "cycle " + std::to_string (cycle) + ": the editor never showed in the host's window");

            // Past its first frame, at a different moment of its timers each time.
            pump (std::chrono::milliseconds (120 + (cycle * 37) % 280));

            if (editor != 0 && whileOpen)
                whileOpen();

            if (editor != 0)
                provoke (prelude, editor, *view);
        }

        close (ending, *view);
        std::printf ("cycle %d: %s after %s\n", cycle, endingNames[static_cast<int> (ending)], preludeNames[static_cast<int> (prelude)]);
        std::fflush (stdout);
        return true;
    }

    /** Both formats' editors in two windows of the host's, the windows destroyed under both. */
    bool runTwoCopies (Vst3Module& vst3, Vst2Module& vst2, int round)
    {
        errorState.cycle = cycleCount + round;
        errorState.ending = static_cast<int> (Ending::destroyedWhileMapped);
        const auto vst2First = round % 2 == 1;
        const auto name = "two copies, round " + std::to_string (round);

        const auto vst2Window = createMappedWindow (1000);
        openWindow();
        IPlugView* view = nullptr;

        const auto openVst3 = [&]
        {
            view = vst3.createEditorView();

            if (view == nullptr)
                return false;

            view->setFrame (&runLoop);
            return view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultTrue;
        };

        const auto openedBoth = vst2First ? (vst2.openEditor (vst2Window) && openVst3()) : (openVst3() && vst2.openEditor (vst2Window));
        check (openedBoth, name + ": both editors opened");

        if (! openedBoth)
        {
            if (view != nullptr)
                view->release();

            return false;
        }

        pumpWithIdle (vst2, 800ms);
        check (childCount (window) > 0 && childCount (vst2Window) > 0, name + ": both editors showed in the host's windows");

        XDestroyWindow (display, vst2Window);
        destroyWindow (display);
        pumpWithIdle (vst2, 300ms);

        // The copy that installed its handler first is not always the one closed first.
        if (vst2First)
            vst2.closeEditor();

        removeView (*view);

        if (! vst2First)
            vst2.closeEditor();

        pumpWithIdle (vst2, 500ms);
        std::printf ("%s: VST 2.4 editor opened %s, both windows destroyed under them\n", name.c_str(), vst2First ? "first" : "second");
        std::fflush (stdout);
        return true;
    }

    HostRunLoop runLoop;

private:
    void pumpWithIdle (Vst2Module& vst2, std::chrono::milliseconds duration)
    {
        // A VST 2.4 host calls effEditIdle from its loop: JUCE dispatches the module's events there.
        for (auto waited = 0ms; waited < duration; waited += 10ms)
        {
            pump (10ms);
            vst2.idle();
        }
    }

    int childCount (::Window parentWindow)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, parentWindow, &root, &parent, &children, &count);

        if (children != nullptr)
            XFree (children);

        return static_cast<int> (count);
    }

    ::Window createMappedWindow (int left)
    {
        const auto screen = DefaultScreen (display);
        const auto created = XCreateSimpleWindow (display, RootWindow (display, screen), left, 60, 900, 640, 0,
                                                  BlackPixel (display, screen), BlackPixel (display, screen));
        XStoreName (display, created, "Zelvar X11 Host (VST 2.4)");
        XMapWindow (display, created);
        XSync (display, False);
        return created;
    }

    void openWindow()
    {
        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 60, 60, 900, 640, 0, BlackPixel (display, screen),
                                      BlackPixel (display, screen));
        XStoreName (display, window, "Zelvar X11 Host");
        XSelectInput (display, window, StructureNotifyMask);
        mapped = false;
        XMapWindow (display, window);
        XFlush (display);

        for (int i = 0; i < 100 && ! mapped; ++i)
            pump (10ms);

        // Hosts give their plug-in window the keyboard focus.
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
    }

    ::Window waitForEditorWindow()
    {
        for (int i = 0; i < 100; ++i)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            ::Window editor = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
                editor = children[0];

            if (children != nullptr)
                XFree (children);

            if (editor != 0)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, editor, &attributes) != 0 && attributes.map_state == IsViewable)
                    return editor;
            }

            pump (30ms);
        }

        return 0;
    }

    void provoke (Prelude prelude, ::Window editor, IPlugView& view)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, editor, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates (display, editor, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        const auto width = attributes.width, height = attributes.height;

        switch (prelude)
        {
            case Prelude::nothing:
                break;

            case Prelude::click:
                XTestFakeMotionEvent (display, -1, x + width / 2, y + height * 2 / 5, CurrentTime);
                XTestFakeButtonEvent (display, 1, True, CurrentTime);
                XTestFakeButtonEvent (display, 1, False, 20);
                break;

            case Prelude::pointerMotion:
                for (int step = 0; step < 8; ++step)
                    XTestFakeMotionEvent (display, -1, x + width * (step + 1) / 10, y + height * (step + 1) / 10, CurrentTime);
                break;

            case Prelude::hostResize:
            {
                ViewRect size (0, 0, width - 90, height - 60);
                XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
                view.onSize (&size);
                break;
            }
        }

        XFlush (display);
        // The editor takes the input up and starts repainting; the destroy comes in the middle.
        pump (std::chrono::milliseconds (prelude == Prelude::nothing ? 0 : 15));
    }

    void close (Ending ending, IPlugView& view)
    {
        switch (ending)
        {
            case Ending::destroyedWhileMapped:
            case Ending::destroyedJustAfterOpening:
                destroyWindow (display);
                pump (200ms);
                removeView (view);
                break;

            case Ending::unmappedThenDestroyed:
                XUnmapWindow (display, window);
                XFlush (display);
                pump (120ms);
                destroyWindow (display);
                pump (200ms);
                removeView (view);
                break;

            case Ending::editorRemovedFirst:
                removeView (view);
                pump (30ms);
                destroyWindow (display);
                break;

            case Ending::destroyedByAnotherClient:
                destroyWindow (outsider);
                pump (200ms);
                removeView (view);
                break;
        }

        pump (150ms);
    }

    void destroyWindow (Display* client)
    {
        XDestroyWindow (client, window);
        XSync (client, False);
        window = 0;
    }

    void removeView (IPlugView& view)
    {
        view.removed();
        view.release();
    }

    Display* display;
    Display* outsider;
    ::Window window = 0;
    bool mapped = false;
};

/** One load of the module: its cycles, then the module released, exited and unloaded. */
void runPhase (Host& host, const std::string& bundle, int firstCycle, int lastCycle, bool layerAHandler)
{
    Vst3Module module (bundle);

    if (! module.isLoaded())
    {
        check (false, "the VST3 bundle did not load: " + module.getError());
        return;
    }

    const auto whileTheFirstEditorIsOpen = [&]
    {
        // With the plug-in's editor open, the host's own errors still reach the host's handler.
        const auto seen = errorState.deliberateErrorsSeen;
        host.causeOwnError();
        check (errorState.deliberateErrorsSeen == seen + 1,
               "an error on the host's own connection did not reach the host's handler while the editor was open");

        if (layerAHandler)
        {
            errorState.belowLayeredHandler = XSetErrorHandler (layeredOverThePlugIns);
            check (errorState.belowLayeredHandler != endLikeGtk,
                   "the plug-in installed no error handler of its own while its editor was open");
        }
    };

    for (int cycle = firstCycle; cycle <= lastCycle; ++cycle)
        if (! host.runCycle (module, cycle, cycle == firstCycle ? std::function<void()> (whileTheFirstEditorIsOpen) : std::function<void()>()))
            return;

    errorState.cycle = -1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle = ZELVAR_VST3_BUNDLE;
    std::string vst2Path = ZELVAR_VST2_MODULE;
    int onlyCycle = -1;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
        else if (std::strcmp (argv[i], "--vst2") == 0)
            vst2Path = argv[i + 1];
        else if (std::strcmp (argv[i], "--only-cycle") == 0)
            onlyCycle = std::atoi (argv[i + 1]);
    }

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("SKIPPED: needs an X display: run through tests/hosts/support/run_on_display.sh\n");
        return 77;
    }

    XSetErrorHandler (endLikeGtk);
    auto* display = XOpenDisplay (nullptr);
    auto* outsider = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (display == nullptr || outsider == nullptr || ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        std::fprintf (stderr, "FAILED: cannot open the display with the XTEST extension\n");
        return 1;
    }

    errorState.host = display;
    Host host (display, outsider);

    if (onlyCycle >= 0)
    {
        runPhase (host, bundle, onlyCycle, onlyCycle, false);
        std::printf ("cycle %d survived\n", onlyCycle);
        return failures == 0 ? 0 : 1;
    }

    // The module loaded, used and released: the handler in place is the host's again.
    runPhase (host, bundle, 0, phaseLength - 1, false);
    check (handlerInPlace() == endLikeGtk, "the host's error handler was not put back once the plug-in was released");

    // Loaded again, with another handler installed over the plug-in's while its editor is open.
    runPhase (host, bundle, phaseLength, cycleCount - 1, true);
    check (handlerInPlace() == layeredOverThePlugIns,
           "a handler installed over the plug-in's was thrown out when the plug-in was released");

    // Its chain still runs through the plug-in's handler, whose code must still be there.
    const auto seenBefore = errorState.deliberateErrorsSeen;
    const auto layeredBefore = errorState.errorsSeenByLayeredHandler;
    host.causeOwnError();
    check (errorState.errorsSeenByLayeredHandler == layeredBefore + 1, "the handler installed last did not see the host's error");
    check (errorState.deliberateErrorsSeen == seenBefore + 1,
           "after the plug-in was unloaded, the host's error did not reach the host's handler through the chain");

    // Both formats in one process: two copies of the plug-in, each installing its own handler.
    {
        Vst2Module vst2 (vst2Path);
        check (vst2.isLoaded(), "the VST 2.4 module did not load: " + vst2.getError());

        if (vst2.isLoaded())
        {
            Vst3Module vst3 (bundle);
            check (vst3.isLoaded(), "the VST3 bundle did not load again: " + vst3.getError());

            for (int round = 0; round < 4 && vst3.isLoaded(); ++round)
                if (! host.runTwoCopies (vst3, vst2, round))
                    break;

            errorState.cycle = -1;
            const auto seen = errorState.deliberateErrorsSeen;
            host.causeOwnError();
            check (errorState.deliberateErrorsSeen == seen + 1,
                   "with both formats loaded, an error on the host's own connection did not reach the host's handler");
        }
    }

    const auto seenAtEnd = errorState.deliberateErrorsSeen;
    host.causeOwnError();
    check (errorState.deliberateErrorsSeen == seenAtEnd + 1,
           "after both formats were released, an error on the host's own connection did not reach the host's handler");

    std::printf ("%d cycles of opening the editor and destroying the window under it survived; %d check%s failed\n", cycleCount,
                 failures, failures == 1 ? "" : "s");
    XCloseDisplay (outsider);
    XCloseDisplay (display);
    return failures == 0 ? 0 : 1;
}
