#include "tests/hosts/renderer/ScriptedPointer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <ctime>

namespace
{
Display* asDisplay (void* display) { return static_cast<Display*> (display); }
} // namespace

double ZelvarTest::monotonicMs()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

ZelvarTest::ScriptedPointer::ScriptedPointer() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    auto* connection = asDisplay (display);
    clockWindow = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput (connection, clockWindow, PropertyChangeMask);
    XSync (connection, False);
}

ZelvarTest::ScriptedPointer::~ScriptedPointer()
{
    if (display == nullptr)
        return;

    XDestroyWindow (asDisplay (display), clockWindow);
    XCloseDisplay (asDisplay (display));
}

bool ZelvarTest::ScriptedPointer::hasXTest() const
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (asDisplay (display), &eventBase, &errorBase, &major, &minor) != False;
}

double ZelvarTest::ScriptedPointer::moveTo (juce::Point<int> screenPosition)
{
    const auto sent = monotonicMs();
    XTestFakeMotionEvent (asDisplay (display), -1, screenPosition.x, screenPosition.y, CurrentTime);
    XSync (asDisplay (display), False);
    return sent;
}

double ZelvarTest::ScriptedPointer::press()   { return sendButton (true); }
double ZelvarTest::ScriptedPointer::release() { return sendButton (false); }

double ZelvarTest::ScriptedPointer::sendButton (bool pressed)
{
    const auto sent = monotonicMs();
    XTestFakeButtonEvent (asDisplay (display), Button1, pressed ? True : False, CurrentTime);
    XSync (asDisplay (display), False);
    return sent;
}

juce::Point<int> ZelvarTest::ScriptedPointer::screenOrigin (unsigned long window) const
{
    auto* connection = asDisplay (display);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (connection, window, DefaultRootWindow (connection), 0, 0, &x, &y, &child);
    return { x, y };
}

ZelvarTest::ScriptedPointer::ClockReading ZelvarTest::ScriptedPointer::readServerClock() const
{
    ClockReading reading;

    if (display == nullptr)
        return reading;

    auto* connection = asDisplay (display);
    const unsigned char value = 0;
    reading.before = monotonicMs();
    XChangeProperty (connection, clockWindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace, &value, 0);

    XEvent event {};
    XWindowEvent (connection, clockWindow, PropertyChangeMask, &event);
    reading.after = monotonicMs();
    reading.serverMs = static_cast<std::uint32_t> (event.xproperty.time);
    reading.valid = true;
    return reading;
}
