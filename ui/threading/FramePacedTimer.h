#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A message-thread timer for periodic UI work that rides on the frame ticks of a window on
    screen instead of waking the message thread by itself.

    Every wake-up of an idle message thread costs about the same whatever it then does (the timer
    thread's message, the poll, two task switches), and a window already wakes it at every frame:
    a dozen timers of 30 Hz beside the frames would wake it again a few hundred times a second.
    While a FrameSource ticks, a running timer is called at the first frame tick that comes less
    than half a frame before it is due, and its due time then advances by its interval: it keeps
    its rate on average, each call at most half a frame early or a frame late, and its own
    juce::Timer is stopped meanwhile. Once no frame has come for framesStoppedMs (the window off the
    screen with its frame timer stopped, the window gone), every timer runs from its own
    juce::Timer again until frames come back.

    The interface is juce::Timer's. Message thread only; a callback may start, stop or destroy
    any timer, its own included.
*/
class FramePacedTimer
{
public:
    /** No frame for this long, and the timers run by themselves again. */
    static constexpr double framesStoppedMs = 100.0;

    /** How often a check looks for frames that stopped, while frames pace the timers. */
    static constexpr int frameCheckIntervalMs = 250;

    FramePacedTimer() = default;
    virtual ~FramePacedTimer();

    virtual void timerCallback() = 0;

    /** Starts the timer, or starts its interval anew; 0 or less stops it. */
    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond);
    void stopTimer();

    bool isTimerRunning() const noexcept     { return running; }
    int getTimerInterval() const noexcept    { return running ? interval : 0; }

    /** Whether the timer waits on a juce::Timer of its own now, rather than on frames. */
    bool isWaitingOnItsOwnTimer() const noexcept   { return ownTimer.isTimerRunning(); }

    /** Whether frame ticks pace the timers now. */
    static bool arePacedByFrames() noexcept;

    /** One frame tick at the given time (Time::getMillisecondCounterHiRes): calls the timers that
        are due. FrameSource calls it at every frame; tests call it with times of their own. */
    static void frameTick (double nowMs);

    /** Hands the timers back to their own juce::Timers when no frame has come for
        framesStoppedMs before the given time. A check runs it while frames pace the timers. */
    static void checkFramesStillCome (double nowMs);

    /** The frame ticks of the window a component is on, which pace every FramePacedTimer of the
        process while they come. */
    class FrameSource
    {
    public:
        /** The component must outlive the source. */
        explicit FrameSource (juce::Component& componentOnTheWindow);

    private:
        juce::VBlankAttachment frameTicks;

        JUCE_DECLARE_NON_COPYABLE (FrameSource)
    };

private:
    struct OwnTimer : public juce::Timer
    {
        explicit OwnTimer (FramePacedTimer& ownerToCall) : owner (ownerToCall) {}
        void timerCallback() override   { owner.ownTimerFired(); }

        FramePacedTimer& owner;
    };

    class Pacing;

    void ownTimerFired();

    OwnTimer ownTimer { *this };
    int interval = 0;
    double dueMs = 0.0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (FramePacedTimer)
};
