#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/hosts/renderer/JuceXlibQueue.h"
#include "tests/hosts/renderer/RealTimePlayer.h"
#include "tests/hosts/renderer/ScriptedPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace juce
{
// JUCE's own dispatcher (juce_linux_Messaging.cpp): it blocks in poll until the next event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/*  How late the user's mouse events reach the editor's components in a real window on an X display
    (run through tests/hosts/support/run_on_display.sh): the pointer is driven through XTEST, as a
    mouse drives it, while the message loop sleeps between events as a host's does, and every event
    a component receives is timed against the moment its X event was made. An event that Xlib has
    read off the socket outside JUCE's dispatch waits in Xlib's own queue, where the loop's poll()
    cannot see it, until something else arrives: the probe also watches that queue.
*/

using ZelvarTest::monotonicMs;
using ZelvarTest::ScriptedPointer;

namespace
{
constexpr double allowedLagMs = 100.0;
// A user's timing: a click's press and release 100 ms apart, and longer than the allowed lag
// between gestures, so that an event left waiting waits at least that long. The resize corner is
// dragged slowly: the first frame of every new size (the frame artwork resampled to it, the whole
// window repainted) takes up to a second of the message thread on a loaded machine; a faster drag
// would time those frames, not the delivery of its events.
constexpr int pauseBetweenGesturesMs = 250;
constexpr int pauseInAClickMs = 100;
constexpr int pauseInADragMs = 1000;
constexpr int settleTimeoutMs = 15000;
constexpr int settleAfterFirstFrameMs = 1500;
constexpr int queueWatchIntervalMs = 10;
// What the loop still runs after the last event: any event still waiting by then waits for good.
constexpr int afterLastEventMs = 1000;
constexpr int positionTolerance = 2;
constexpr int rounds = 4;
constexpr int dragSteps = 3;
constexpr int dragStepX = 28;
constexpr int dragStepY = 20;

/** A busy loop in a process of its own on every core, ended by its id. */
class EveryCoreBusy
{
public:
    EveryCoreBusy()
    {
        const auto cores = std::max (1L, sysconf (_SC_NPROCESSORS_ONLN));

        for (long i = 0; i < cores; ++i)
        {
            char shell[] = "sh";
            char option[] = "-c";
            char loop[] = "while :; do :; done";
            char* arguments[] = { shell, option, loop, nullptr };
            pid_t pid = 0;

            if (posix_spawnp (&pid, "sh", nullptr, nullptr, arguments, environ) == 0)
                pids.push_back (pid);
        }
    }

    ~EveryCoreBusy()
    {
        for (const auto pid : pids)
            kill (pid, SIGKILL);

        for (const auto pid : pids)
            waitpid (pid, nullptr, 0);
    }

    std::vector<pid_t> pids;
};

/** A see-through child over the whole editor: every frame painted anywhere in the editor paints it. */
struct PaintCounter : public juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

enum class Kind
{
    move,
    drag,
    down,
    up
};

const char* kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::move: return "move";
        case Kind::drag: return "drag";
        case Kind::down: return "press";
        case Kind::up:   return "release";
    }

    return "?";
}

/** One mouse event as a component of the editor received it. */
struct Delivery
{
    Kind kind;
    juce::Point<int> positionInEditor;
    double atMs;
    juce::Component* component;
};

/** Every mouse event that reaches any component of the editor, with the time it arrived. */
class DeliveryRecorder : public juce::MouseListener
{
public:
    explicit DeliveryRecorder (juce::Component& editorToWatch) : editor (editorToWatch) {}

    void mouseMove (const juce::MouseEvent& e) override { record (Kind::move, e); }
    void mouseDrag (const juce::MouseEvent& e) override { record (Kind::drag, e); }
    void mouseDown (const juce::MouseEvent& e) override { record (Kind::down, e); }
    void mouseUp (const juce::MouseEvent& e) override   { record (Kind::up, e); }

    std::vector<Delivery> deliveries;

private:
    void record (Kind kind, const juce::MouseEvent& e)
    {
        // In the editor's own coordinates, which JUCE takes from the X event's place in the window.
        deliveries.push_back ({ kind, e.getEventRelativeTo (&editor).getPosition(), monotonicMs(), e.eventComponent });
    }

    juce::Component& editor;
};

/** How many events wait in Xlib's queue of JUCE's connection, looked at on a timer. */
class QueueWatch : public juce::Timer
{
public:
    QueueWatch() { startTimer (queueWatchIntervalMs); }
    ~QueueWatch() override { stopTimer(); }

    void timerCallback() override
    {
        const auto now = monotonicMs();
        const auto waiting = ZelvarTest::eventsWaitingInJucesXlibQueue();
        mostWaiting = std::max (mostWaiting, waiting);

        if (waiting > 0)
        {
            if (waitingSinceMs < 0.0)
                waitingSinceMs = now;

            longestWaitMs = std::max (longestWaitMs, now - waitingSinceMs);
        }
        else
        {
            waitingSinceMs = -1.0;
        }
    }

    int mostWaiting = 0;
    double longestWaitMs = 0.0;

private:
    double waitingSinceMs = -1.0;
};

/** One event of the user's script: what the pointer does, where, and which component should get it. */
struct ScriptedEvent
{
    Kind kind;
    juce::Point<int> positionInEditor, screenPosition;
    juce::Component* target;
    std::string what;
    // A drag's steps change the window's size under the pointer, and the window manager may move
    // the window meanwhile: where in the window they land is not known beforehand.
    bool placeIsReliable = true;
    int pauseBeforeMs = pauseBetweenGesturesMs;
    double sentMs = 0.0;
};

/** Runs the message loop the way a host's loop does, asleep between events, until the condition holds. */
void runLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = monotonicMs() + timeoutMs;

    // A timer of its own makes sure the loop wakes to look at the condition and the time.
    struct Tick : juce::Timer { void timerCallback() override {} } tick;
    tick.startTimer (20);

    while (! condition() && monotonicMs() < deadline)
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct LoadCase
{
    const char* name;
    bool everyCoreBusy;
};

class EditorInputDelivery : public ::testing::TestWithParam<LoadCase>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' display wrapper";

        ASSERT_TRUE (pointer.isOpen()) << "cannot open the display " << std::getenv ("DISPLAY");
        ASSERT_TRUE (pointer.hasXTest()) << "the display has no XTEST extension";
        pointer.moveTo ({ 1915, 1075 });
    }

    ScriptedPointer pointer;
};

/** A component's centre in the editor's coordinates (through the main view's scale). */
juce::Point<int> centreInEditor (juce::Component& editor, juce::Component& component)
{
    return editor.getLocalPoint (&component, component.getLocalBounds().getCentre());
}
} // namespace

TEST (XServerClock, StampsEventsWithTheMonotonicClockInMilliseconds)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through the host tests' display wrapper";

    // What makes a lag from an X timestamp comparable with the monotonic clock here.
    ScriptedPointer pointer;
    ASSERT_TRUE (pointer.isOpen());

    const auto reading = pointer.readServerClock();
    ASSERT_TRUE (reading.valid);
    const auto wrap = 4294967296.0;
    const auto before = std::fmod (std::floor (reading.before), wrap);
    const auto after = std::fmod (std::ceil (reading.after), wrap);
    std::cout << "server time " << reading.serverMs << " ms, monotonic " << reading.before << " .. " << reading.after << " ms\n";
    EXPECT_GE (static_cast<double> (reading.serverMs), before - 1.0);
    EXPECT_LE (static_cast<double> (reading.serverMs), after + 1.0);
}

TEST_P (EditorInputDelivery, EveryClickHoverAndDragReachesItsComponentWithinAHundredMilliseconds)
{
    std::unique_ptr<EveryCoreBusy> load;

    if (GetParam().everyCoreBusy)
        load = std::make_unique<EveryCoreBusy>();

    ZelvarEQAudioProcessor processor;
    ZelvarTest::RealTimePlayer silence (processor, ZelvarTest::RealTimePlayer::Signal::silence);
    auto editor = std::make_unique<ZelvarEQPluginEditor> (processor);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    editor->toFront (false);

    PaintCounter counter;
    editor->addAndMakeVisible (counter);
    counter.setBounds (editor->getLocalBounds());

    runLoopUntil ([&] { return counter.paints > 0 && editor->isShownOnScreen(); }, settleTimeoutMs);
    ASSERT_GT (counter.paints, 0) << "the editor never painted";

    // Past the one-shot work of an opening (the renderer check, the first curves).
    runLoopUntil ([] { return false; }, settleAfterFirstFrameMs);

    auto& view = editor->getMainView();
    auto& corner = editor->getResizeCorner();
    const auto nativeWindow = [&] { return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle())); };

    // Rounds of a user's gestures: hovers, clicks on band buttons, the preset display (which opens
    // the preset window) and the help line (which closes it), and a drag of the resize corner that
    // shrinks the window in odd rounds and grows it back in even ones. The window's size changes
    // where its components are, so each round is planned once the one before has been played.
    std::vector<std::vector<ScriptedEvent>> script (rounds);
    const auto planRound = [&] (int round)
    {
        auto& events = script[static_cast<size_t> (round)];
        const auto origin = pointer.screenOrigin (nativeWindow());
        const auto inRound = " (round " + std::to_string (round + 1) + ")";
        const auto add = [&] (Kind kind, juce::Point<int> where, juce::Component& target, const std::string& what,
                              int pauseBeforeMs = pauseBetweenGesturesMs, bool placeIsReliable = true)
        {
            events.push_back ({ kind, where, origin + where, &target, what + inRound, placeIsReliable, pauseBeforeMs });
        };
        const auto hover = [&] (juce::Component& target, const std::string& what) { add (Kind::move, centreInEditor (*editor, target), target, "hover " + what); };
        const auto pressAndRelease = [&] (juce::Component& target, const std::string& what)
        {
            add (Kind::down, centreInEditor (*editor, target), target, "press on " + what);
            add (Kind::up, centreInEditor (*editor, target), target, "release on " + what, pauseInAClickMs);
        };

        // Every step goes somewhere else: a move to where the pointer is makes no event.
        const auto clicked = 1 + round % 2;
        hover (view.getBandButton (0), "band button 1");
        hover (view.getBandButton (3), "band button 4");
        hover (view.getBandButton (clicked), "band button " + std::to_string (clicked + 1));
        pressAndRelease (view.getBandButton (clicked), "band button " + std::to_string (clicked + 1));
        hover (view.getPresetDisplay(), "the preset display");
        pressAndRelease (view.getPresetDisplay(), "the preset display");
        hover (view.getHelpLine(), "the help line");
        pressAndRelease (view.getHelpLine(), "the help line, which closes the preset window");
        hover (view.getBandButton (4), "band button 5");

        const auto direction = round % 2 == 0 ? 1 : -1;
        const auto cornerStart = centreInEditor (*editor, corner);
        const auto step = juce::Point<int> (dragStepX, dragStepY) * direction;
        add (Kind::move, cornerStart, corner, "hover the resize corner");
        add (Kind::down, cornerStart, corner, "press on the resize corner");

        for (int i = 1; i <= dragSteps; ++i)
            add (Kind::drag, cornerStart - step * i, corner, "drag of the resize corner, step " + std::to_string (i),
                 pauseInADragMs, false);

        add (Kind::up, cornerStart - step * dragSteps, corner, "release of the resize corner", pauseInADragMs, false);
    };

    const auto widthBefore = editor->getWidth();
    std::vector<int> widthAfterRound;
    DeliveryRecorder recorder (*editor);
    editor->addMouseListener (&recorder, true);
    QueueWatch queue;

    // The user's hand: a thread of its own, so the message thread only runs its loop meanwhile.
    std::atomic<int> roundsPlanned { 0 }, roundsPlayed { 0 };
    std::thread hand ([&]
                      {
                          for (int round = 0; round < rounds; ++round)
                          {
                              while (roundsPlanned.load (std::memory_order_acquire) <= round)
                                  std::this_thread::sleep_for (std::chrono::milliseconds (5));

                              for (auto& event : script[static_cast<size_t> (round)])
                              {
                                  std::this_thread::sleep_for (std::chrono::milliseconds (event.pauseBeforeMs));

                                  switch (event.kind)
                                  {
                                      case Kind::move:
                                      case Kind::drag: event.sentMs = pointer.moveTo (event.screenPosition); break;
                                      case Kind::down: event.sentMs = pointer.press(); break;
                                      case Kind::up:   event.sentMs = pointer.release(); break;
                                  }
                              }

                              roundsPlayed.store (round + 1, std::memory_order_release);
                          }
                      });

    for (int round = 0; round < rounds; ++round)
    {
        planRound (round);
        roundsPlanned.store (round + 1, std::memory_order_release);

        // Then the events of the round, and any that wait, get what time they take to arrive: the
        // lags below show whether they came in time.
        const auto roundTimeMs = static_cast<int> (script[static_cast<size_t> (round)].size()) * pauseBetweenGesturesMs;
        runLoopUntil ([&] { return roundsPlayed.load (std::memory_order_acquire) > round; }, roundTimeMs * 4 + 10000);
        runLoopUntil ([] { return false; }, pauseBetweenGesturesMs);
        widthAfterRound.push_back (editor->getWidth());
    }

    hand.join();
    runLoopUntil ([] { return false; }, afterLastEventMs);
    editor->removeMouseListener (&recorder);

    // Each scripted event is matched, in order, with the first delivery of its kind at its place
    // made after it was sent: the X server makes one event per scripted step.
    std::ostringstream report;
    double worstLagMs = 0.0;
    std::string worstEvent;
    size_t next = 0;
    int late = 0;

    std::vector<ScriptedEvent> played;

    for (const auto& events : script)
        played.insert (played.end(), events.begin(), events.end());

    for (const auto& event : played)
    {
        const auto& deliveries = recorder.deliveries;
        auto found = std::find_if (deliveries.begin() + static_cast<std::ptrdiff_t> (next), deliveries.end(), [&] (const Delivery& delivery)
                                   {
                                       const auto atItsPlace = std::abs (delivery.positionInEditor.x - event.positionInEditor.x) <= positionTolerance
                                                               && std::abs (delivery.positionInEditor.y - event.positionInEditor.y) <= positionTolerance;
                                       return delivery.kind == event.kind && delivery.atMs >= event.sentMs
                                              && (atItsPlace || ! event.placeIsReliable);
                                   });

        if (found == deliveries.end())
        {
            ++late;
            worstLagMs = std::numeric_limits<double>::infinity();
            worstEvent = event.what;
            report << "  " << event.what << " at " << event.positionInEditor.toString() << " in the editor: never delivered\n";
            continue;
        }

        next = static_cast<size_t> (found - deliveries.begin()) + 1;
        const auto lagMs = found->atMs - event.sentMs;
        const auto toTarget = found->component == event.target || event.target->isParentOf (found->component);
        report << "  " << event.what << ": " << kindName (event.kind) << " after " << juce::String (lagMs, 1) << " ms"
               << (toTarget ? "" : ", to another component") << "\n";

        if (lagMs > worstLagMs)
        {
            worstLagMs = lagMs;
            worstEvent = event.what;
        }

        if (lagMs > allowedLagMs || ! toTarget)
            ++late;
    }

    std::cout << GetParam().name << ": worst lag " << worstLagMs << " ms (" << worstEvent << "); at most " << queue.mostWaiting
              << " events waited in Xlib's queue, for up to " << queue.longestWaitMs << " ms\n";
    RecordProperty ("worst_lag_ms", juce::String (worstLagMs, 1).toStdString());
    RecordProperty ("most_events_waiting", queue.mostWaiting);

    EXPECT_EQ (late, 0) << late << " of " << played.size() << " events came later than " << allowedLagMs
                        << " ms after the X server made them, or never, or to another component:\n" << report.str();
    EXPECT_LT (widthAfterRound.front(), widthBefore) << "the resize corner's first drag did not make the window smaller";
    EXPECT_GT (widthAfterRound[1], widthAfterRound.front()) << "the resize corner's second drag did not make the window larger";
}

INSTANTIATE_TEST_SUITE_P (Loads, EditorInputDelivery,
                          ::testing::Values (LoadCase { "idle_with_silence", false },
                                             LoadCase { "idle_with_silence_and_every_core_busy", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
