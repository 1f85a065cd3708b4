// GoogleTest first: the X headers define macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/x11/XEventQueueDrain.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

/*  The drain leans on JUCE's internal handler of its X connection: called for the connection's
    descriptor, it takes every event Xlib holds, also those Xlib read off the socket outside JUCE's
    dispatch, where poll() does not see them. And JUCE itself leaves those events waiting. Either
    of these changing in JUCE fails a test here.
*/

namespace
{
struct PressTarget : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

class XEventQueueDrainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through tests/hosts/support/run_on_display.sh";

        target.setSize (300, 200);
        target.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        target.setVisible (true);

        // Mapped, painted and idle: nothing of JUCE's comes on the socket any more.
        pump (800);
        ASSERT_NE (target.getPeer(), nullptr);
        display = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (display, nullptr);
    }

    void TearDown() override { target.removeFromDesktop(); }

    /** A press and a release of the first button in the window, read into Xlib's queue by a round
        trip outside JUCE's dispatch, as JUCE's own paints and pointer queries do. */
    void queueAClickOutsideJucesDispatch()
    {
        const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (target.getPeer()->getNativeHandle()));
        const juce::XWindowSystemUtilities::ScopedXLock xLock;

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.x = 150;
            event.xbutton.y = 100;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            XSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        XSync (display, False);
    }

    PressTarget target;
    ::Display* display = nullptr;
};
} // namespace

TEST_F (XEventQueueDrainTest, JucesHandlerOfTheConnectionTakesTheEventsXlibQueuedOutsideItsDispatch)
{
    queueAClickOutsideJucesDispatch();
    ASSERT_GE (XEventQueueDrain::eventsWaiting(), 2);
    EXPECT_EQ (target.presses, 0);

    EXPECT_TRUE (XEventQueueDrain::dispatchWaitingEvents());
    EXPECT_EQ (XEventQueueDrain::eventsWaiting(), 0) << "the handler takes every event Xlib holds";
    EXPECT_EQ (target.presses, 1) << "the press reached the component under it";
}

TEST_F (XEventQueueDrainTest, JuceLeavesTheEventsWaitingAndTheDrainDispatchesThemAtTheNextFrame)
{
    queueAClickOutsideJucesDispatch();
    pump (300);
    EXPECT_EQ (target.presses, 0) << "JUCE now dispatches Xlib's queue by itself: the drain is not needed any more";
    EXPECT_GE (XEventQueueDrain::eventsWaiting(), 2);

    const XEventQueueDrain drain (target);
    target.repaint();
    pump (300);
    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (XEventQueueDrain::eventsWaiting(), 0);
}
