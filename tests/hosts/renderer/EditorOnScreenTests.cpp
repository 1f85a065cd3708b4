#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/hosts/renderer/DisplayConnection.h"
#include "tests/hosts/renderer/RealTimePlayer.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/threading/FramePacedTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

/*  What the editor does for a window nobody sees, and how it fills a window of any size, in real
    windows on an X display (run through tests/hosts/support/run_on_display.sh).
*/

using ZelvarTest::DisplayConnection;

namespace
{
constexpr int settleTimeoutMs = 5000;
constexpr int hiddenListeningMs = 1500;
constexpr int sampleStep = 9;
constexpr int matchTolerance = 24;
constexpr double matchingShare = 0.9;

/** A see-through child over the whole editor: every frame painted anywhere in the editor paints it. */
struct PaintCounter : public juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** How the window stops being seen. */
enum class Hiding
{
    hostUnmapsItsWindow,   // the editor's window inside a host's, which the host unmaps (a "closed" plug-in window)
    hostHidesTheEditor,    // the component is hidden inside its window
    minimised              // the editor's own top-level window is iconified
};

struct HidingCase
{
    const char* name;
    Hiding hiding;
};

/** An editor on the display: in a host window of the test's own, or in a top-level window. */
class EditorOnDisplay
{
public:
    EditorOnDisplay (const DisplayConnection& displayToUse, ZelvarEQAudioProcessor& processor, bool inHostWindow,
                     juce::Point<int> hostSize = { 1700, 1050 })
        : display (displayToUse),
          editor (std::make_unique<ZelvarEQPluginEditor> (processor))
    {
        if (inHostWindow)
        {
            hostWindow = display.createHostWindow (hostSize.x, hostSize.y);
            editor->setVisible (true);
            editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow)));
        }
        else
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            editor->toFront (false);
        }

        editor->addAndMakeVisible (counter);
        counter.setBounds (editor->getLocalBounds());
    }

    ~EditorOnDisplay()
    {
        editor.reset();

        // JUCE takes up what the server still sends about the editor's window while the host's
        // window is there; only then does the host's window go.
        ZelvarTest::pumpFor (100);

        if (hostWindow != 0)
        {
            display.destroy (hostWindow);
            ZelvarTest::pumpFor (50);
        }
    }

    ::Window nativeWindow() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
    }

    void hide (Hiding hiding)   { setShown (hiding, false); }
    void show (Hiding hiding)   { setShown (hiding, true); }

    int paints() const noexcept { return counter.paints; }

    int analyserPasses()
    {
        auto& graph = editor->getMainView().getGraph();
        return graph.getInputAnalyser().getAnalysisPassCount() + graph.getOutputAnalyser().getAnalysisPassCount();
    }

    const DisplayConnection& display;
    std::unique_ptr<ZelvarEQPluginEditor> editor;
    ::Window hostWindow = 0;
    PaintCounter counter;

private:
    void setShown (Hiding hiding, bool shouldShow)
    {
        switch (hiding)
        {
            case Hiding::hostUnmapsItsWindow:
                shouldShow ? display.map (hostWindow) : display.unmap (hostWindow);
                break;

            case Hiding::hostHidesTheEditor:
                editor->setVisible (shouldShow);
                break;

            case Hiding::minimised:
                if (auto* peer = editor->getPeer())
                    peer->setMinimised (! shouldShow);
                break;
        }
    }
};

class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' display wrapper";

        ASSERT_TRUE (display.isOpen()) << "cannot open the display " << std::getenv ("DISPLAY");

        // Away from every window: a pointer leaving the editor when it is hidden would change the
        // help line, a repaint that is the pointer's, not the editor's own.
        display.movePointer (1915, 1075);
    }

    DisplayConnection display;
};

class EditorOffScreen : public DisplayTest,
                        public ::testing::WithParamInterface<HidingCase> {};

class EditorInAForcedSize : public DisplayTest,
                            public ::testing::WithParamInterface<juce::Point<int>> {};
} // namespace

TEST_P (EditorOffScreen, PaintsNothingAndAnalysesNothingWhileMusicPlaysThenResumesWhenShown)
{
    const auto hiding = GetParam().hiding;
    ZelvarEQAudioProcessor processor;
    ZelvarTest::RealTimePlayer music (processor, ZelvarTest::RealTimePlayer::Signal::noise);
    EditorOnDisplay window (display, processor, hiding == Hiding::hostUnmapsItsWindow);

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return window.paints() > 0 && window.analyserPasses() > 0; }, settleTimeoutMs))
        << "the editor never painted or never analysed: " << window.paints() << " paints, " << window.analyserPasses() << " passes";

    auto& graph = window.editor->getMainView().getGraph();
    ASSERT_TRUE (graph.getInputAnalyser().isAnalysisThreadRunning());
    ASSERT_TRUE (window.editor->isShownOnScreen());

    // Past the one-shot work of an opening (a caption that returns, the first curves).
    ZelvarTest::pumpFor (1000);
    window.hide (hiding);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! window.editor->isShownOnScreen(); }, settleTimeoutMs))
        << "the editor did not notice that nobody sees it";

    // A frame or a pass already under way when the window went may still finish.
    ZelvarTest::pumpFor (200);
    const auto paintsHidden = window.paints();
    const auto passesHidden = window.analyserPasses();

    ZelvarTest::pumpFor (hiddenListeningMs);
    EXPECT_EQ (window.paints(), paintsHidden) << "frames were painted for a window nobody sees";
    EXPECT_EQ (window.analyserPasses(), passesHidden) << "the analyser ran for a window nobody sees";
    EXPECT_TRUE (graph.getInputAnalyser().isAnalysisThreadRunning()) << "the analyser thread only sleeps while hidden";

    window.show (hiding);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return window.editor->isShownOnScreen(); }, settleTimeoutMs))
        << "the editor did not notice that it is seen again";
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return window.paints() > paintsHidden + 10 && window.analyserPasses() > passesHidden + 10; },
                                        settleTimeoutMs))
        << "shown again, it painted " << window.paints() - paintsHidden << " frames and analysed "
        << window.analyserPasses() - passesHidden << " passes";
}

INSTANTIATE_TEST_SUITE_P (Hidings, EditorOffScreen,
                          ::testing::Values (HidingCase { "host_unmaps_its_window", Hiding::hostUnmapsItsWindow },
                                             HidingCase { "host_hides_the_editor", Hiding::hostHidesTheEditor },
                                             HidingCase { "minimised", Hiding::minimised }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_P (EditorOffScreen, LetsGoOfItsWindowsFramesWhileHiddenAndTakesThemAgainWhenShown)
{
    // Each way of hiding takes the editor's whole native window off the screen (a hidden
    // top-level component unmaps its window too).
    const auto hiding = GetParam().hiding;
    ZelvarEQAudioProcessor processor;
    EditorOnDisplay window (display, processor, hiding == Hiding::hostUnmapsItsWindow);
    auto& watch = window.editor->getVisibilityWatch();

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return window.paints() > 0 && FramePacedTimer::arePacedByFrames(); }, settleTimeoutMs))
        << "the window's frames never paced the editor";
    EXPECT_TRUE (watch.isAttachedToFrames());

    window.hide (hiding);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! window.editor->isShownOnScreen(); }, settleTimeoutMs))
        << "the editor did not notice that nobody sees it";

    // Let go of at once, not only once the frames count as stopped.
    EXPECT_FALSE (watch.isAttachedToFrames());
    EXPECT_FALSE (FramePacedTimer::arePacedByFrames()) << "the frames of a hidden window still pace the editor";
    ZelvarTest::pumpFor (hiddenListeningMs);
    EXPECT_FALSE (FramePacedTimer::arePacedByFrames()) << "the frames of a hidden window took the pacing back";

    // The window exposed again is painted by the first frames; they pace the editor again.
    const auto paintsHidden = window.paints();
    window.show (hiding);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return window.editor->isShownOnScreen(); }, settleTimeoutMs))
        << "the editor did not notice that it is seen again";
    EXPECT_TRUE (watch.isAttachedToFrames());
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return FramePacedTimer::arePacedByFrames() && window.paints() > paintsHidden; }, settleTimeoutMs))
        << "shown again, the frames did not pace the editor or paint it";
}

TEST_P (EditorOffScreen, ItsPeriodicWorkRidesOnItsFramesWhileSeenAndOnTimersOfItsOwnWhileHidden)
{
    const auto hiding = GetParam().hiding;
    ZelvarEQAudioProcessor processor;
    EditorOnDisplay window (display, processor, hiding == Hiding::hostUnmapsItsWindow);

    struct CountingTimer : public FramePacedTimer
    {
        void timerCallback() override   { ++calls; }
        int calls = 0;
    } periodic;

    periodic.startTimer (30);

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return window.paints() > 0 && FramePacedTimer::arePacedByFrames(); }, settleTimeoutMs))
        << "the window's frames never paced the periodic work";
    const auto callsSeen = periodic.calls;
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return periodic.calls > callsSeen + 5; }, settleTimeoutMs));
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs)
        << "a timer woke the message thread beside the frames";

    // Hidden, the frames are let go of: the work runs from the shared timer, at its own rate.
    window.hide (hiding);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! window.editor->isShownOnScreen(); }, settleTimeoutMs));
    ASSERT_TRUE (ZelvarTest::pumpUntil ([] { return ! FramePacedTimer::arePacedByFrames(); }, settleTimeoutMs))
        << "the frames of a hidden window still paced the periodic work";
    EXPECT_GT (FramePacedTimer::getSharedTimerIntervalMs(), 0);
    EXPECT_LE (FramePacedTimer::getSharedTimerIntervalMs(), 30);
    const auto callsHidden = periodic.calls;
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return periodic.calls > callsHidden + 5; }, settleTimeoutMs))
        << "the periodic work stopped with the frames";

    window.show (hiding);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([] { return FramePacedTimer::arePacedByFrames(); }, settleTimeoutMs))
        << "shown again, the frames did not take the periodic work back";
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs);
}

TEST_P (EditorInAForcedSize, ShowsTheWholeViewCentredInMarginsOfTheFramesColour)
{
    const auto size = GetParam();
    ZelvarEQAudioProcessor processor;
    EditorOnDisplay window (display, processor, true);

    // What a VST3 host's onSize does with a size it chose itself.
    window.editor->setSize (size.x, size.y);

    auto& editor = *window.editor;
    const auto area = editor.getViewArea();
    ASSERT_TRUE (editor.getLocalBounds().toFloat().expanded (0.5f).contains (area)) << "the view is cut off: " << area.toString();

    const auto viewScale = area.getWidth() / 1439.0f;
    EXPECT_NEAR (area.getHeight(), 1022.0f * viewScale, 0.01f);
    EXPECT_TRUE (std::abs (area.getWidth() - (float) size.x) < 1.0f || std::abs (area.getHeight() - (float) size.y) < 1.0f)
        << "the view does not fill the direction with less room: " << area.toString();
    EXPECT_NEAR (area.getCentreX(), (float) size.x * 0.5f, 1.0f);
    EXPECT_NEAR (area.getCentreY(), (float) size.y * 0.5f, 1.0f);

    const auto view = editor.getMainView().createComponentSnapshot (editor.getMainView().getLocalBounds(), true, viewScale);
    const auto viewLeft = juce::roundToInt (area.getX());
    const auto viewTop = juce::roundToInt (area.getY());

    // The resize corner stays in the window's corner, over the margin.
    const auto corner = editor.getResizeCorner().getBounds().expanded (2);
    int viewSamples = 0, viewMatches = 0, marginSamples = 0, marginMatches = 0;
    const auto compare = [&] (const juce::Image& screen)
    {
        viewSamples = viewMatches = marginSamples = marginMatches = 0;

        for (int y = sampleStep / 2; y < screen.getHeight(); y += sampleStep)
        {
            for (int x = sampleStep / 2; x < screen.getWidth(); x += sampleStep)
            {
                const auto shown = screen.getPixelAt (x, y);
                const auto inView = juce::Point<int> (x - viewLeft, y - viewTop);

                if (area.reduced (2.0f).contains ((float) x, (float) y) && view.getBounds().contains (inView))
                {
                    ++viewSamples;
                    viewMatches += ZelvarTest::colourDistance (shown, view.getPixelAt (inView.x, inView.y)) <= matchTolerance ? 1 : 0;
                }
                else if (! area.expanded (2.0f).contains ((float) x, (float) y) && ! corner.contains (x, y))
                {
                    ++marginSamples;
                    marginMatches += ZelvarTest::colourDistance (shown, ZelvarEQPluginEditor::marginColour) <= matchTolerance ? 1 : 0;
                }
            }
        }

        return viewSamples > 0 && viewMatches >= matchingShare * viewSamples && marginMatches == marginSamples;
    };

    EXPECT_TRUE (ZelvarTest::pumpUntil ([&]
                                        {
                                            const auto screen = display.capture (window.nativeWindow());
                                            return screen.isValid() && screen.getWidth() == size.x && compare (screen);
                                        },
                                        settleTimeoutMs))
        << viewMatches << " of " << viewSamples << " samples show the view, " << marginMatches << " of " << marginSamples
        << " margin samples the background colour";
    EXPECT_GT (marginSamples, 0);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorInAForcedSize,
                          ::testing::Values (juce::Point<int> (1600, 700),    // wider than the view: margins left and right
                                             juce::Point<int> (900, 1000),    // taller: margins above and below
                                             juce::Point<int> (500, 300)),    // below the smallest scale: still whole
                          [] (const auto& testInfo) { return std::to_string (testInfo.param.x) + "x" + std::to_string (testInfo.param.y); });
