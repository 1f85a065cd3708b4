/*
 * Tests an emitter that gives listeners either its idle caption or a value text, and the slider
 * label that listens to it. The emitter starts out emitting; stopShowingValue and
 * startShowingValue switch that, with a message-loop timer sending the caption back once the hold
 * time has run, and value changes reach listeners only while emitting. The label tests check that
 * it follows the emitter, unhooks itself when destroyed, and draws centred, faded inside a
 * disabled parent and shortened when too long.
 */
#include "ui/labels/ControlAttachedLabelEmitter.h"
#include "ui/labels/SliderAttachedLabel.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Keeps every text it hears, in order, so a test can compare the whole history joined with |.
struct RecordingListener : public ControlAttachedLabelEmitter::Listener
{
    void labelTextChanged (const juce::String& newText) override { texts.add (newText); }
    juce::StringArray texts;
};

// A short hold time in milliseconds; the timer tests wait only a few multiples of it.
constexpr float holdMs = 60.0f;

TEST (ControlAttachedLabelEmitterTest, ANewListenerHearsTheCurrentTextAtOnceAndAgainWhenAddedTwice)
{
    ControlAttachedLabelEmitter emitter ("in", holdMs);
    emitter.setValueText ("-3.0 dB");
    RecordingListener listener;

    emitter.addListener (&listener);    // emitting from construction: the value text
    emitter.stopShowingValue();
    emitter.addListener (&listener);    // not emitting: the idle text, and still one entry
    emitter.setValueText ("-4.0 dB");   // not emitting: nobody is told

    // The value set while idle reached nobody, so the history holds only the two texts sent by
    // adding the listener.
    EXPECT_EQ (listener.texts.joinIntoString ("|"), "-3.0 dB|in");

    emitter.startShowingValue();
    EXPECT_EQ (listener.texts.joinIntoString ("|"), "-3.0 dB|in|-4.0 dB");   // told once, not twice
    emitter.removeListener (&listener);
    emitter.setValueText ("-5.0 dB");
    // After removal a value change no longer reaches the listener, so the count stays at 3.
    EXPECT_EQ (listener.texts.size(), 3);
}

TEST (ControlAttachedLabelEmitterTest, RunsThroughItsFourStatesWithTheTimerOnTheMessageLoop)
{
    ControlAttachedLabelEmitter emitter ("out", holdMs);
    RecordingListener listener;
    emitter.addListener (&listener);

    // Emitting, timer idle.
    EXPECT_TRUE (emitter.isEmitting());
    EXPECT_FALSE (emitter.isTimerRunning());

    // Emitting, timer ticking: ticks change nothing.
    emitter.setValueText ("1.0 dB");
    emitter.startShowingValue();
    EXPECT_TRUE (emitter.isTimerRunning());
    ZelvarTest::pumpFor ((int) holdMs * 3);
    EXPECT_TRUE (emitter.isTimerRunning());
    // The listener heard the caption when added, the value when it was set while emitting, and the
    // value again from startShowingValue; the ticks since added nothing.
    EXPECT_EQ (listener.texts.joinIntoString ("|"), "out|1.0 dB|1.0 dB");

    // Not emitting, timer ticking: the caption comes back at the next tick, then the timer stops.
    emitter.stopShowingValue();
    EXPECT_TRUE (emitter.isTimerRunning());
    // stopShowingValue itself sends nothing, so the last text is still the value until the tick.
    EXPECT_EQ (listener.texts[listener.texts.size() - 1], "1.0 dB");
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! emitter.isTimerRunning(); }, 2000));
    EXPECT_EQ (listener.texts[listener.texts.size() - 1], "out");

    // Not emitting, timer stopped: a stop starts the full hold time again.
    const auto count = listener.texts.size();
    emitter.stopShowingValue();
    EXPECT_TRUE (emitter.isTimerRunning());
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! emitter.isTimerRunning(); }, 2000));
    // A stop in the stopped state gives one more tick, which sends the caption once: one new
    // entry.
    EXPECT_EQ (listener.texts.size(), count + 1);
}

TEST (ControlAttachedLabelEmitterTest, AStopWhileTheTimerRunsKeepsItsCountdown)
{
    ControlAttachedLabelEmitter emitter ("in", 400.0f);
    RecordingListener listener;
    emitter.addListener (&listener);

    emitter.startShowingValue();
    ZelvarTest::pumpFor (300);
    const auto stoppedAt = juce::Time::getMillisecondCounter();
    // The hold is 400 ms and the stop comes about 300 ms after the start, so the tick is due some
    // 100 ms later; the 350 ms bound leaves room for a slow loop yet rules out a fresh 400 ms
    // hold.
    emitter.stopShowingValue();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! emitter.isTimerRunning(); }, 2000));

    // The countdown started with the start, 300 ms earlier: the tick comes well before a full hold.
    EXPECT_LT (juce::Time::getMillisecondCounter() - stoppedAt, 350u);
    EXPECT_EQ (listener.texts[listener.texts.size() - 1], "in");
}

TEST (SliderAttachedLabelTest, ShowsTheEmittersTextAndUnregistersWhenDestroyed)
{
    ControlAttachedLabelEmitter emitter ("in", holdMs);
    emitter.setValueText ("-6.0 dB");
    // The emitter is idle before the label exists, so the label's first text comes from being
    // added as a listener.
    emitter.stopShowingValue();

    {
        SliderAttachedLabel label (emitter);
        EXPECT_EQ (label.getText(), "in");
        emitter.startShowingValue();
        EXPECT_EQ (label.getText(), "-6.0 dB");
        emitter.setValueText ("-7.0 dB");
        EXPECT_EQ (label.getText(), "-7.0 dB");
    }

    // The label is gone: telling the listeners must not reach it.
    emitter.setValueText ("-8.0 dB");
    emitter.stopShowingValue();
    // Nothing is checked afterwards: the test passes if the caption sent on the tick does not
    // touch the destroyed label.
    ZelvarTest::pumpUntil ([&] { return ! emitter.isTimerRunning(); }, 2000);
}

TEST (SliderAttachedLabelTest, DrawsCentredInTheLabelColourAndAtHalfAlphaInsideADisabledParent)
{
    ControlAttachedLabelEmitter emitter ("in", holdMs);
    juce::Component parent;
    SliderAttachedLabel label (emitter);
    parent.setSize (80, 24);
    label.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (label);

    // Picks the most opaque pixel, a glyph's core, where the text colour is least blended with the
    // clear background.
    const auto strongestIn = [] (const juce::Image& image)
    {
        juce::Colour strongest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        return strongest;
    };

    auto image = ZelvarTest::render (label);
    // The box of all non-transparent pixels must be centred on the 80 by 24 label's middle, (40,
    // 12), within 2 and 3 pixels.
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    EXPECT_NEAR (ink.getCentreX(), 40, 2);
    EXPECT_NEAR (ink.getCentreY(), 12, 3);
    EXPECT_TRUE (ZelvarTest::coloursNear (strongestIn (image), Theme::sliderLabelText, 3));

    // Disabling only the parent must still draw the label at half alpha.
    parent.setEnabled (false);
    image = ZelvarTest::render (label);
    EXPECT_TRUE (ZelvarTest::coloursNear (strongestIn (image), Theme::sliderLabelText.withAlpha (0.5f), 3));
}

TEST (SliderAttachedLabelTest, ALongTextIsShortenedToFit)
{
    ControlAttachedLabelEmitter emitter ("a very long caption that cannot fit", holdMs);
    emitter.stopShowingValue();
    SliderAttachedLabel label (emitter);
    // The caption shows because the emitter is stopped; at width 40 its ink must stay within the
    // label and still span over 20 pixels, so part of the text is drawn.
    label.setSize (40, 24);

    const auto image = ZelvarTest::render (label);
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    EXPECT_GE (ink.getX(), 0);
    EXPECT_LE (ink.getRight(), 40);
    EXPECT_GT (ink.getWidth(), 20);
}
} // namespace
