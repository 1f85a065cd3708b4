#include "tests/hosts/x11host/HostRunLoop.h"
#include "tests/hosts/x11host/Vst3Module.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/*  The time a host's user waits for the editor's first complete picture, measured as a bare X11
    host sees it, in a process that has never opened the editor before.

    The host loads the VST3 bundle, shows its own window and then, with the clock started, makes
    the editor's view (createView), sizes its window to it and attaches the view, running the
    plug-in's file descriptors and timers on its own run loop. Meanwhile a thread of its own, on
    a display connection of its own, reads the window's pixels (XGetImage, with the editor's window
    inside) every few milliseconds and notes each moment they changed. Once nothing has changed
    for a while, the picture at the end is the settled one: the first complete picture is the
    first read that equals it. The first read that differs from the empty window is the first
    frame of any kind.

    Usage: zelvar_x11_first_frame [--bundle PATH] [--poll-ms N] [--settle-ms N] [--save FILE.ppm]
    Prints the times in milliseconds from createView. Exits 0 when the picture settled, 1 when
    it did not or the editor did not open, 77 without a display.
*/

namespace
{
using namespace ZelvarX11Host;
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

/** A picture's fingerprint: FNV-1a over its pixel bytes. */
std::uint64_t fingerprint (const XImage& image)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*> (image.data);
    const auto count = static_cast<std::size_t> (image.bytes_per_line) * static_cast<std::size_t> (image.height);

    for (std::size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;

    return hash;
}

struct Reading
{
    Clock::time_point at;
    std::uint64_t picture;
};

/** Reads the window's pixels on its own connection until told to stop; keeps every change. */
class PictureWatch
{
public:
    PictureWatch (::Window windowToRead, int pollMs) : window (windowToRead), pollInterval (pollMs) {}

    ~PictureWatch() { stop(); }

    void start (unsigned width, unsigned height)
    {
        size = { width, height };
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        keepGoing = false;

        if (thread.joinable())
            thread.join();
    }

    void resize (unsigned width, unsigned height)
    {
        const std::lock_guard<std::mutex> lock (sizeLock);
        size = { width, height };
    }

    /** The last change so far. */
    Clock::time_point lastChange()
    {
        const std::lock_guard<std::mutex> lock (readingsLock);
        return readings.empty() ? Clock::time_point() : readings.back().at;
    }

    std::vector<Reading> changes()
    {
        const std::lock_guard<std::mutex> lock (readingsLock);
        return readings;
    }

    int reads() const noexcept { return readCount.load(); }
    double averageReadMs() const noexcept { return readCount.load() > 0 ? readTotalMs.load() / readCount.load() : 0.0; }

    void save (const char* path)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto [width, height] = currentSize();

        if (auto* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap))
        {
            if (auto* file = std::fopen (path, "wb"))
            {
                std::fprintf (file, "P6\n%u %u\n255\n", width, height);

                for (int y = 0; y < image->height; ++y)
                {
                    for (int x = 0; x < image->width; ++x)
                    {
                        const auto pixel = XGetPixel (image, x, y);
                        const unsigned char rgb[] { static_cast<unsigned char> ((pixel >> 16) & 0xff),
                                                    static_cast<unsigned char> ((pixel >> 8) & 0xff),
                                                    static_cast<unsigned char> (pixel & 0xff) };
                        std::fwrite (rgb, 1, 3, file);
                    }
                }

                std::fclose (file);
            }

            XDestroyImage (image);
        }

        XCloseDisplay (display);
    }

private:
    std::pair<unsigned, unsigned> currentSize()
    {
        const std::lock_guard<std::mutex> lock (sizeLock);
        return size;
    }

    void run()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        std::uint64_t last = 0;
        bool any = false;

        while (keepGoing)
        {
            const auto [width, height] = currentSize();
            const auto before = Clock::now();

            if (auto* image = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap))
            {
                const auto picture = fingerprint (*image);
                XDestroyImage (image);
                const auto after = Clock::now();
                readTotalMs = readTotalMs.load() + millisecondsBetween (before, after);
                ++readCount;

                if (! any || picture != last)
                {
                    // The pixels were read somewhere between the request and its answer.
                    const std::lock_guard<std::mutex> lock (readingsLock);
                    readings.push_back ({ before, picture });
                    last = picture;
                    any = true;
                }
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (pollInterval));
        }

        XCloseDisplay (display);
    }

    const ::Window window;
    const int pollInterval;
    std::mutex sizeLock, readingsLock;
    std::pair<unsigned, unsigned> size;
    std::vector<Reading> readings;
    std::atomic<bool> keepGoing { true };
    std::atomic<int> readCount { 0 };
    std::atomic<double> readTotalMs { 0.0 };
    std::thread thread;
};

int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle = ZELVAR_VST3_BUNDLE;
    int pollMs = 4;
    int settleMs = 1500;
    const char* savePath = nullptr;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
        else if (std::strcmp (argv[i], "--poll-ms") == 0)
            pollMs = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--settle-ms") == 0)
            settleMs = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--save") == 0)
            savePath = argv[i + 1];
    }

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::printf ("SKIPPED: needs an X display: run through tests/hosts/support/run_on_display.sh\n");
        return 77;
    }

    XInitThreads();
    // A read of a window being resized can fail: the next read is taken instead.
    XSetErrorHandler (ignoreErrors);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "FAILED: cannot open the display\n");
        return 1;
    }

    const auto loadStart = Clock::now();
    Vst3Module module (bundle);

    if (! module.isLoaded())
    {
        std::fprintf (stderr, "FAILED: the VST3 bundle did not load: %s\n", module.getError().c_str());
        return 1;
    }

    const auto loaded = Clock::now();

    const auto screen = DefaultScreen (display);
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 900, 640, 0, BlackPixel (display, screen),
                                             BlackPixel (display, screen));
    XStoreName (display, window, "Zelvar X11 Host");
    XSelectInput (display, window, StructureNotifyMask);
    XMapWindow (display, window);

    for (bool mapped = false; ! mapped;)
    {
        XEvent event;
        XNextEvent (display, &event);
        mapped = event.type == MapNotify && event.xmap.window == window;
    }

    XSync (display, False);

    HostRunLoop runLoop;
    PictureWatch watch (window, pollMs);
    watch.start (900, 640);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    runLoop.onResizeRequest = [&] (Steinberg::IPlugView* view, Steinberg::ViewRect& size)
    {
        XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
        watch.resize (static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
        view->onSize (&size);
    };

    const auto start = Clock::now();
    auto* view = module.createEditorView();

    if (view == nullptr)
    {
        std::fprintf (stderr, "FAILED: the plug-in made no editor view\n");
        return 1;
    }

    const auto created = Clock::now();
    view->setFrame (&runLoop);
    Steinberg::ViewRect size;

    if (view->getSize (&size) == Steinberg::kResultTrue)
    {
        XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
        watch.resize (static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
    }

    if (view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
    {
        std::fprintf (stderr, "FAILED: the view did not attach to the window\n");
        return 1;
    }

    const auto attached = Clock::now();
    const auto pumpHost = [display]
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    };

    // Runs until the picture has not changed for the settling time (and at most ten seconds).
    bool settled = false;

    while (millisecondsBetween (start, Clock::now()) < 10000.0)
    {
        runLoop.run (std::chrono::milliseconds (50), ConnectionNumber (display), pumpHost);
        const auto last = watch.lastChange();

        if (last > attached && millisecondsBetween (last, Clock::now()) >= settleMs)
        {
            settled = true;
            break;
        }
    }

    watch.stop();

    if (savePath != nullptr)
        watch.save (savePath);

    const auto changes = watch.changes();
    double firstFrame = -1.0, complete = -1.0;
    const auto blank = changes.empty() ? 0 : changes.front().picture;
    const auto settledPicture = changes.empty() ? 0 : changes.back().picture;

    for (const auto& change : changes)
    {
        if (change.at < start)
            continue;

        if (firstFrame < 0.0 && change.picture != blank)
            firstFrame = millisecondsBetween (start, change.at);

        if (complete < 0.0 && change.picture == settledPicture)
            complete = millisecondsBetween (start, change.at);
    }

    std::printf ("module load %.1f ms; createView %.1f ms; attached %.1f ms; first frame %.1f ms; first complete picture %.1f ms; "
                 "%zu changes; %d reads of %.2f ms on average%s\n",
                 millisecondsBetween (loadStart, loaded), millisecondsBetween (start, created), millisecondsBetween (start, attached),
                 firstFrame, complete, changes.size(), watch.reads(), watch.averageReadMs(), settled ? "" : "; NOT SETTLED");

    for (const auto& change : changes)
        if (change.at >= start)
            std::printf ("  change at %.1f ms\n", millisecondsBetween (start, change.at));

    view->removed();
    view->release();
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    return settled && complete >= 0.0 ? 0 : 1;
}
