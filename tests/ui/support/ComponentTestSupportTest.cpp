#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Records what reaches it, and which button and modifiers came with it. */
struct EventRecorder : public juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override { log.add ("enter"); }
    void mouseExit (const juce::MouseEvent&) override { log.add ("exit"); }
    void mouseDown (const juce::MouseEvent& e) override
    {
        log.add (juce::String ("down") + (e.mods.isRightButtonDown() ? " right" : "") + (e.mods.isShiftDown() ? " shift" : ""));
    }
    void mouseDrag (const juce::MouseEvent& e) override { log.add ("drag " + juce::String (e.getDistanceFromDragStartY())); }
    void mouseUp (const juce::MouseEvent&) override { log.add ("up"); }
    void mouseDoubleClick (const juce::MouseEvent&) override { log.add ("double"); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        log.add ("wheel " + juce::String (wheel.deltaY) + (e.mods.isCtrlDown() ? " ctrl" : ""));
    }
    bool keyPressed (const juce::KeyPress& key) override
    {
        log.add ("key " + juce::String::charToString (key.getTextCharacter()));
        return true;
    }

    juce::StringArray log;
};

struct ListenerRecorder : public juce::MouseListener
{
    void mouseMove (const juce::MouseEvent& e) override { components.add (e.eventComponent->getName()); }
    juce::StringArray components;
};

TEST (TestWindowTest, MouseEventsTakeJuceRoutingToTheComponentUnderThePointer)
{
    juce::Component view;
    view.setName ("view");
    view.setSize (100, 50);
    EventRecorder left, right;
    left.setName ("left");
    right.setName ("right");
    left.setBounds (0, 0, 50, 50);
    right.setBounds (50, 0, 50, 50);
    view.addAndMakeVisible (left);
    view.addAndMakeVisible (right);

    ListenerRecorder listener;
    view.addMouseListener (&listener, true);

    ZelvarTest::TestWindow window (view);
    window.moveTo ({ 10.0f, 10.0f });
    window.moveTo ({ 70.0f, 10.0f });
    window.click (right, { 5.0f, 5.0f }, juce::ModifierKeys::shiftModifier);
    window.moveAway();

    EXPECT_EQ (left.log.joinIntoString (","), "enter,exit");
    EXPECT_EQ (right.log.joinIntoString (","), "enter,down shift,up,exit");
    // A parent's listener hears the moves of its children, named by the child under the pointer.
    EXPECT_EQ (listener.components.joinIntoString (","), "left,right,right");
    EXPECT_TRUE (left.isMouseOver() == false && right.isMouseOver() == false);

    view.removeMouseListener (&listener);
}

TEST (TestWindowTest, ClicksCountAsDoubleOnlyWhenAskedForAndDragsAndWheelCarryTheirDetails)
{
    EventRecorder recorder;
    recorder.setSize (40, 40);
    recorder.setWantsKeyboardFocus (true);
    ZelvarTest::TestWindow window (recorder);

    window.click ({ 20.0f, 20.0f });
    window.click ({ 20.0f, 20.0f });
    window.doubleClick ({ 20.0f, 20.0f });
    window.rightClick ({ 20.0f, 20.0f });
    window.press ({ 20.0f, 20.0f });
    window.dragTo ({ 20.0f, 10.0f });
    window.release ({ 20.0f, 10.0f });
    window.wheel ({ 20.0f, 20.0f }, 0.0f, 0.5f, juce::ModifierKeys::ctrlModifier);

    recorder.grabKeyboardFocus();
    window.typeText ("4.");

    EXPECT_EQ (recorder.log.joinIntoString (","),
               "enter,down,up,down,up,down,up,down,up,double,down right,up,down,drag -10,up,wheel 0.5 ctrl,key 4,key .");
    EXPECT_TRUE (juce::ModifierKeys::currentModifiers == juce::ModifierKeys());
}

TEST (RenderTest, PaintsWithTheComponentsAlphaAndFindsInk)
{
    struct Box : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::white);
            g.fillRect (10, 5, 4, 3);
        }
    };

    Box box;
    box.setSize (30, 20);
    auto image = ZelvarTest::render (box);

    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 11, 6), juce::Colours::white));
    EXPECT_EQ (ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::black), juce::Rectangle<int> (10, 5, 4, 3));
    EXPECT_EQ (ZelvarTest::inkPixelCount (image, { 0, 0, 12, 20 }, juce::Colours::black), 6);
    EXPECT_TRUE (ZelvarTest::inkBounds (image, { 0, 10, 30, 10 }, juce::Colours::black).isEmpty());

    box.setAlpha (0.5f);
    image = ZelvarTest::render (box, juce::Colours::black);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 11, 6), juce::Colour (0xFF808080)));
}

TEST (PumpTest, DeliversTimersWithinTheBoundAndGivesUpAfterIt)
{
    struct Once : public juce::Timer
    {
        void timerCallback() override { stopTimer(); fired = true; }
        bool fired = false;
    };

    Once timer;
    timer.startTimer (20);
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return timer.fired; }, 2000));
    EXPECT_FALSE (ZelvarTest::pumpUntil ([] { return false; }, 30));
}
} // namespace
