#include "ui/meters/PeakRmsMeter.h"
#include "ui/meters/RadialMeter.h"
#include "ui/theme/Theme.h"
#include "processor/PluginProcessor.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using ZelvarTest::coloursNear;
using ZelvarTest::pixelAt;
using ZelvarTest::render;

/** Readings set by the test, per channel, as depths below 0 dB (peaks) and bar shares (RMS). */
struct FakeSource : public PeakRmsMeter::DataSource
{
    float getPeakHoldLevel (int meter) const override { return meter == expectedMeter ? hold : 0.5f; }
    float getPeakLevel (int meter, int channel) const override { return meter == expectedMeter ? peak[channel] : 0.5f; }
    float getRmsLevel (int meter, int channel) const override { return meter == expectedMeter ? rms[channel] : 0.5f; }

    int expectedMeter = 1;
    float hold = 1.0f;
    float peak[2] { 1.0f, 1.0f };
    float rms[2] { 0.0f, 0.0f };
};

const juce::Colour background { 0xFF101010 }, peakColour { 0xFF808080 }, rmsColour { 0xFFFFFFFF }, clipColour { 0xFFFF0000 };
const juce::Colour surround { 0xff2e313b };

/** A 21 x 116 output meter: a 16-pixel header, bars 100 high; the left bar spans x 0 to 9,
    the right one x 11.5 to 21.
*/
struct MeterFixture : public ::testing::Test
{
    MeterFixture()
    {
        meter.setColour (PeakRmsMeter::backgroundColourId, background);
        meter.setColour (PeakRmsMeter::peakColourId, peakColour);
        meter.setColour (PeakRmsMeter::rmsColourId, rmsColour);
        meter.setColour (PeakRmsMeter::clipColourId, clipColour);
        meter.setSize (21, 116);
    }

    /** Rows of the bar (x in the bar) drawn in the colour, counted from the bar's top. */
    static int rowsOf (const juce::Image& image, int x, juce::Colour colour)
    {
        int rows = 0;
        for (int y = 16; y < image.getHeight(); ++y)
            if (coloursNear (image.getPixelAt (x, y), colour, 30))
                ++rows;
        return rows;
    }

    FakeSource source;
    PeakRmsMeter meter { 1, &source };
};

TEST_F (MeterFixture, BarsStandAtTheirSharesOfTheHeightWithTheRmsOverThePeak)
{
    source.peak[0] = 0.25f;   // peak bar 75 high
    source.rms[0] = 0.5f;     // RMS bar 50 high, over it
    source.peak[1] = 0.5f;
    source.rms[1] = 0.1f;
    source.hold = 0.2f;       // hold line at 16 + 20

    const auto image = render (meter);
    EXPECT_EQ (rowsOf (image, 4, rmsColour), 51);          // 50 plus the hold line above them
    EXPECT_EQ (rowsOf (image, 4, peakColour), 25);          // 75 minus the RMS part
    EXPECT_EQ (rowsOf (image, 4, background), 24);          // 25 less the hold line
    EXPECT_EQ (rowsOf (image, 16, rmsColour), 11);
    EXPECT_EQ (rowsOf (image, 16, peakColour), 40);
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 36), rmsColour));
    EXPECT_TRUE (coloursNear (pixelAt (image, 16, 36), rmsColour));

    // The 2-pixel gap between the bars and the header above them keep the surround.
    EXPECT_TRUE (coloursNear (pixelAt (image, 10, 60), surround));
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 12), surround));
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 3), background));   // the unlit marker
}

TEST_F (MeterFixture, SilenceShowsEmptyBarsAndOutOfRangeReadingsAreClamped)
{
    auto image = render (meter);
    EXPECT_EQ (rowsOf (image, 4, background), 100);
    EXPECT_EQ (rowsOf (image, 16, background), 100);

    source.peak[0] = -0.5f;   // above 0 dB: a full bar
    source.rms[0] = 1.5f;
    source.peak[1] = 2.0f;
    source.rms[1] = -1.0f;
    image = render (meter);
    EXPECT_EQ (rowsOf (image, 4, rmsColour), 100);
    EXPECT_EQ (rowsOf (image, 16, background), 100);
}

TEST_F (MeterFixture, APeakAtZeroDecibelsLightsItsChannelsClipMarkerForASecond)
{
    source.peak[0] = 0.0f;
    auto image = render (meter);
    EXPECT_TRUE (meter.isClipLit (0));
    EXPECT_FALSE (meter.isClipLit (1));
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 3), clipColour));
    EXPECT_TRUE (coloursNear (pixelAt (image, 16, 3), background));
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 9), surround));   // 8 high, then the gap

    // The peak falls back; the marker stays lit well into its second, then goes out.
    source.peak[0] = 0.3f;
    ZelvarTest::pumpFor (300);
    render (meter);
    EXPECT_TRUE (meter.isClipLit (0));
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return ! meter.isClipLit (0); }, 5000));
    EXPECT_TRUE (coloursNear (pixelAt (render (meter), 4, 3), background));
}

TEST_F (MeterFixture, ContinuedClippingKeepsTheMarkerLit)
{
    source.peak[1] = -0.01f;   // above 0 dB counts too
    render (meter);
    ZelvarTest::pumpFor (600);
    render (meter);            // still clipping: the second starts again
    ZelvarTest::pumpFor (600);
    EXPECT_TRUE (meter.isClipLit (1));
}

TEST_F (MeterFixture, ATenPixelMeterHasNoBarsAndTwoPixelMarkers)
{
    meter.setSize (21, 10);
    source.peak[0] = 0.0f;
    source.rms[0] = 1.0f;
    const auto image = render (meter);

    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 0), clipColour));
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 1), clipColour));
    for (int y = 2; y < 10; ++y)
        EXPECT_TRUE (coloursNear (pixelAt (image, 4, y), surround)) << y;
}

TEST_F (MeterFixture, ADisabledMeterReadsNothingAndShowsSilence)
{
    source.peak[0] = source.peak[1] = 0.0f;
    source.rms[0] = source.rms[1] = 1.0f;
    juce::Component parent;
    parent.addAndMakeVisible (meter);
    parent.setEnabled (false);

    const auto image = render (meter);
    EXPECT_EQ (rowsOf (image, 4, background), 100);
    EXPECT_EQ (rowsOf (image, 16, background), 100);
    EXPECT_FALSE (meter.isClipLit (0));
}

TEST_F (MeterFixture, ANewReadingRepaintsOnlyTheRowsItChangesAndTheyGiveTheWholeNewFrame)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeSource&)> change;
        std::vector<juce::Rectangle<int>> untouched;   // no repaint may reach into these parts
    };

    const auto rightBar = juce::Rectangle<int> (12, 0, 9, 116);
    const auto leftBar = juce::Rectangle<int> (0, 0, 9, 116);

    for (const auto& c : { Case { "left peak falls", [] (FakeSource& s) { s.peak[0] = 0.6f; }, { rightBar, { 0, 16, 21, 45 } } },
                           Case { "right RMS rises", [] (FakeSource& s) { s.rms[1] = 0.7f; }, { leftBar, { 0, 16, 21, 10 } } },
                           Case { "hold line moves", [] (FakeSource& s) { s.hold = 0.1f; }, { { 0, 0, 21, 22 }, { 0, 30, 21, 22 }, { 0, 60, 21, 56 } } },
                           Case { "left clips", [] (FakeSource& s) { s.peak[0] = 0.0f; }, { rightBar } } })
    {
        SCOPED_TRACE (c.name);
        source = {};
        source.peak[0] = source.peak[1] = 0.5f;
        source.rms[0] = source.rms[1] = 0.3f;
        source.hold = 0.4f;

        juce::Component parent;
        parent.setSize (meter.getWidth(), meter.getHeight());
        parent.addAndMakeVisible (meter);
        ZelvarTest::TestWindow window (parent);
        auto frame = render (window);
        window.clearRepaints();

        // The same reading again asks for nothing.
        meter.timerCallback (PeakRmsMeter::repaintTimerId);
        EXPECT_TRUE (window.getRepaintedAreas().isEmpty());

        c.change (source);
        meter.timerCallback (PeakRmsMeter::repaintTimerId);
        const auto areas = window.getRepaintedAreas();
        EXPECT_FALSE (areas.isEmpty());
        for (const auto& part : c.untouched)
            EXPECT_FALSE (areas.intersectsRectangle (part)) << part.toString();

        ZelvarTest::renderOnly (frame, window, areas);
        EXPECT_EQ (ZelvarTest::differingPixels (frame, render (window)), 0);
        parent.removeChildComponent (&meter);
    }
}

TEST (RadialMeterTest, ALampRepaintsOnlyWhenItsGlowChanges)
{
    float reduction = -3.0f;
    RadialMeter lamp ([&] { return reduction; });
    lamp.setSize (20, 20);
    ZelvarTest::TestWindow window (lamp);
    render (window);
    window.clearRepaints();

    ZelvarTest::pumpFor (150);
    EXPECT_FALSE (window.wasRepainted (lamp));

    reduction = -9.0f;
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return window.wasRepainted (lamp); }, 2000));
}

TEST (PeakRmsMeterOnTheChain, AFullScaleSineFillsThePeakBarAndPutsTheRmsAt94Percent)
{
    ZelvarEQAudioProcessor processor;
    processor.getParameterManager().setParameterValue ("in_limiter", 0.0f, true);
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = static_cast<float> (std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }

        processor.processBlock (buffer, midi);
    }

    PeakRmsMeter meter (0, &processor.getEffect());
    meter.setColour (PeakRmsMeter::backgroundColourId, background);
    meter.setColour (PeakRmsMeter::peakColourId, peakColour);
    meter.setColour (PeakRmsMeter::rmsColourId, rmsColour);
    meter.setSize (21, 216);   // bars 200 high

    const auto image = render (meter);
    int rms = 0, peak = 0;
    for (int y = 16; y < 216; ++y)
    {
        rms += coloursNear (image.getPixelAt (4, y), rmsColour, 30) ? 1 : 0;
        peak += coloursNear (image.getPixelAt (4, y), peakColour, 30) ? 1 : 0;
    }

    EXPECT_NEAR (rms, 187, 3);          // -3 dB of 48: 93.75 %
    EXPECT_LE (rms + peak, 201);        // the rest of the bar is peak: full
    EXPECT_GE (rms + peak, 199);
    EXPECT_TRUE (coloursNear (image.getPixelAt (4, 16), rmsColour, 30));   // the hold line at the top
}

/** The red pixels of a lamp: its glow. */
juce::Rectangle<int> glowBounds (const juce::Image& image)
{
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > Theme::lampOff.getRed() + 12 && c.getRed() > c.getGreen() + 12)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

TEST (RadialMeterTest, TheGlowGrowsWithTheReductionUpToFullAt12Decibels)
{
    float reduction = 0.0f;
    RadialMeter lamp ([&] { return reduction; });
    lamp.setSize (40, 40);
    bool clicks = true, childClicks = true;
    lamp.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    auto image = render (lamp);
    EXPECT_TRUE (glowBounds (image).isEmpty());
    EXPECT_TRUE (coloursNear (pixelAt (image, 20, 20), Theme::lampOff));
    EXPECT_EQ (pixelAt (image, 1, 1).getAlpha(), 0);   // a disc, not a square

    reduction = -6.0f;
    const auto half = glowBounds (render (lamp));
    EXPECT_NEAR (half.getWidth(), 20, 2);
    EXPECT_NEAR (half.getCentreX(), 20, 1);
    EXPECT_TRUE (coloursNear (pixelAt (render (lamp), 20, 20), Theme::lampOn, 20));

    reduction = -12.0f;
    const auto full = glowBounds (render (lamp));
    EXPECT_NEAR (full.getWidth(), 40, 4);

    reduction = -24.0f;
    EXPECT_EQ (glowBounds (render (lamp)), full);

    // Disabled: only the dark disc.
    lamp.setEnabled (false);
    EXPECT_TRUE (glowBounds (render (lamp)).isEmpty());
}

TEST (RadialMeterTest, GlowIsTheReductionsShareOfTwelveDecibels)
{
    struct Case { float reduction; float glow; };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { -3.0f, 0.25f }, Case { -6.0f, 0.5f }, Case { -12.0f, 1.0f },
                          Case { -24.0f, 1.0f }, Case { 6.0f, 0.5f }, Case { std::nanf (""), 0.0f } })
        EXPECT_FLOAT_EQ (RadialMeter::glowFor (c.reduction), c.glow) << c.reduction;
}

TEST (RadialMeterTest, ReadsTheLimiterItWasGivenOfTheProcessor)
{
    ZelvarEQAudioProcessor processor;
    RadialMeter input (processor, 0), output (processor, 1);
    input.setSize (30, 30);
    output.setSize (30, 30);

    // A fresh chain reduces nothing: both lamps are dark.
    EXPECT_TRUE (glowBounds (render (input)).isEmpty());
    EXPECT_TRUE (glowBounds (render (output)).isEmpty());
}
} // namespace
