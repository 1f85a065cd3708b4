#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace ZelvarTest
{
/** The CLOCK_MONOTONIC time in milliseconds: the clock Xvfb stamps its events with. */
double monotonicMs();

/** A user's pointer, driven through the XTEST extension on a display connection of its own, so
    that the X server makes the events exactly as it makes them for a real mouse. Any thread. */
class ScriptedPointer
{
public:
    ScriptedPointer();
    ~ScriptedPointer();

    bool isOpen() const noexcept { return display != nullptr; }
    bool hasXTest() const;

    /** Each sends one event and returns once the server has made it (a round trip after the
        request). The returned time is the monotonic clock read just before the request went out:
        the event's own X timestamp is no earlier, so a lag taken from it is never too short. */
    double moveTo (juce::Point<int> screenPosition);
    double press();
    double release();

    /** Where a window's top-left corner is on the screen, as the X server has it now (a window
        manager's frame moves a window after its program has placed it). */
    juce::Point<int> screenOrigin (unsigned long window) const;

    /** The server's time, from a property change on a window of the connection's own, and the
        monotonic clock read just before the request and just after the event came back. */
    struct ClockReading
    {
        double before = 0.0, after = 0.0;
        std::uint32_t serverMs = 0;
        bool valid = false;
    };
    ClockReading readServerClock() const;

private:
    double sendButton (bool pressed);

    void* display = nullptr;
    unsigned long clockWindow = 0;

    JUCE_DECLARE_NON_COPYABLE (ScriptedPointer)
};
} // namespace ZelvarTest
