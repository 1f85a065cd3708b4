#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A message-thread timer for the editor's periodic work (meters, analysers, the graph, the
    hand-offs to the widgets, the help line, the processor's message-thread tick while an editor
    is open), all of which run from one place: the frame ticks of an editor window on screen while
    one is, and else one juce::Timer shared by every such timer.

    Every wake-up of an idle message thread costs about the same whatever it then does (the timer
    thread's message, the poll, two task switches), and a window already wakes it at every frame:
    a dozen timers of 30 Hz beside the frames would wake it again a few hundred times a second.
    While a FrameSource ticks, a running timer is called at the first frame tick that comes less
    than half a frame before it is due, and its due time then advances by its interval: it keeps
    its rate on average, each call at most half a frame early or a frame late. Once no frame has
    come for framesStoppedMs, or no window with a FrameSource is on screen, the shared juce::Timer
    wakes the message thread when the next timer is due, and calls every timer due by then.

    What the timers share (the running timers, the frame sources, the shared timer) lives exactly
    as long as JUCE does: it is made at the first use and destroyed with JUCE's other
    DeletedAtShutdown objects, so a plug-in whose JUCE is shut down and started again in the same
    process (a second load, the module kept in memory) starts with nothing left over.

    The interface is juce::Timer's. Message thread only; a callback may start, stop or destroy
    any timer, its own included.
*/
class FramePacedTimer
{
public:
    /** No frame for this long, and the shared timer calls the timers again. */
    static constexpr double framesStoppedMs = 100.0;

    /** How often the shared timer looks for frames that stopped, while frames pace the timers. */
    static constexpr int frameCheckIntervalMs = 250;

    /** The fastest the timers that only hand over what someone sees (slowWhileUnseen) are called
        while windows with a FrameSource exist and none of them is on screen. */
    static constexpr int unseenIntervalMs = 250;

    /** How the timer keeps its pace. */
    enum class Kind
    {
        /** Its interval counts from startTimer: a restarted countdown starts anew. */
        ownInterval,

        /** It hands over what someone sees: every such timer of one interval is called at the same
            moments (whole multiples of the interval), and while every window with a FrameSource is
            off the screen no faster than unseenIntervalMs; shown again, each is called at once. */
        slowWhileUnseen
    };

    explicit FramePacedTimer (Kind kindToUse = Kind::ownInterval)
        : kind (kindToUse)
    {}
    virtual ~FramePacedTimer();

    virtual void timerCallback() = 0;

    /** Starts the timer, or starts its interval anew; 0 or less stops it. */
    void startTimer (int intervalMs);
    void startTimerHz (int timesPerSecond);
    void stopTimer();

    bool isTimerRunning() const noexcept { return running; }
    int getTimerInterval() const noexcept { return running ? interval : 0; }

    /** The interval the timer is called at now: its own, or unseenIntervalMs while nobody sees
        a window (message thread). */
    int getCurrentIntervalMs() const;

    /** Whether frame ticks pace the timers now. */
    static bool arePacedByFrames();

    /** The interval the shared juce::Timer runs at now, 0 while it is stopped: while frames pace
        the timers only the check for stopped frames, else the time to the next due timer
        (message thread). */
    static int getSharedTimerIntervalMs();

    /** How many timers run now (message thread). */
    static int getNumRunning();

    /** True while windows with a FrameSource exist and none of them is on screen. */
    static bool isUnseen();

    /** One frame tick at the given time (Time::getMillisecondCounterHiRes): calls the timers that
        are due. FrameSource calls it at every frame; tests call it with times of their own. */
    static void frameTick (double nowMs);

    /** Hands the timers back to the shared timer when no frame has come for framesStoppedMs
        before the given time. The shared timer runs it while frames pace the timers. */
    static void checkFramesStillCome (double nowMs);

    /** The frame ticks of one editor's window: while the window is on screen a
        juce::VBlankAttachment on the component calls frameTick; while it is off the screen
        nothing is attached, and the timers run from the shared timer. */
    class FrameSource
    {
    public:
        /** The component must outlive the source. Starts out on screen. */
        explicit FrameSource (juce::Component& componentOnTheWindow);
        ~FrameSource();

        /** Attaches to the window's frames or lets go of them (message thread). */
        void setOnScreen (bool isOnScreen);
        bool isOnScreen() const noexcept { return onScreen; }
        bool isAttachedToFrames() const noexcept { return frameTicks != nullptr; }

    private:
        juce::Component& component;
        std::unique_ptr<juce::VBlankAttachment> frameTicks;
        bool onScreen = true;

        JUCE_DECLARE_NON_COPYABLE (FrameSource)
    };

private:
    class Pacing;

    const Kind kind;
    int interval = 0;
    double dueMs = 0.0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (FramePacedTimer)
};
