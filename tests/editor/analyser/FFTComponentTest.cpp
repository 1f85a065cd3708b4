/*
 * Tests the spectrum view by driving its analysis by hand, pushing samples into its FIFO, pulling
 * them into the ring and analysing, so that bin width, the 20 kHz cutoff, the fall after silence,
 * the outline's shape and its frequency axis can be checked pass by pass. Two tests let the view's
 * own thread run and check that it reads the FIFO only while the view is enabled and shown, and
 * that it stops at once when asked. The rest put a held view in a test window and check that each
 * new outline repaints only the areas it or the previous outline cross, and that painting just
 * those areas still gives the full frame.
 */
#include "editor/analyser/FFTComponent.h"

#include "dsp/chain/Effect.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// xOf and the expected positions below spread 20 Hz to 20 kHz across this whole width.
constexpr int viewWidth = 1318;
constexpr int viewHeight = 700;

/** A view whose thread is held, so the test feeds and analyses the ring itself. */
struct HeldView
{
    HeldView()
    {
        view.setSize (viewWidth, viewHeight);
        // With the thread stopped, only the test moves samples from the FIFO into the ring, so
        // nothing races the test for them.
        view.stopAnalysisThread();
    }

    void feed (const std::vector<float>& samples)
    {
        fifo.addToFifo (samples.data(), (int) samples.size());
        // Pulls exactly as many samples as were just queued, so each feed moves its whole vector
        // into the ring.
        view.pullIntoRing ((int) samples.size());
    }

    void pass (const std::vector<float>& samples)
    {
        feed (samples);
        // One analysis pass per call; the smoothed magnitudes change once per pass, which is what
        // the pass counts in the tests rely on.
        view.analyseRing();
    }

    // Declared before the view, so the effect and FIFO it is built on exist first and are
    // destroyed after it.
    Effect effect;
    FloatFifo fifo;
    FFTComponent view { effect, fifo, 30 };
};

// One ring of samples at 48 kHz; the tests pass whole multiples of the 11.71875 Hz bin width so a
// tone lands exactly on one bin.
std::vector<float> sine (double hz, float amplitude = 1.0f)
{
    std::vector<float> samples ((size_t) FFTComponent::fftSize);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);

    return samples;
}

struct PathShape
{
    int elements = 0;
    // topY starts far below any pixel, so the first point that has coordinates replaces it.
    float topY = 1.0e9f, topX = 0.0f;
};

PathShape shapeOf (const juce::Path& path)
{
    PathShape shape;

    for (juce::Path::Iterator it (path); it.next();)
    {
        ++shape.elements;

        // Close elements carry no point of their own, so they are not counted as the highest
        // point.
        if (it.elementType != juce::Path::Iterator::closePath && it.y1 < shape.topY)
        {
            shape.topY = it.y1;
            shape.topX = it.x1;
        }
    }

    return shape;
}
} // namespace

TEST (FFTComponent, BinsAre11Point7HzWideAndStopBelow20kHz)
{
    HeldView rig;
    // 48000 / 11.71875 = 4096 samples per analysis window.
    EXPECT_FLOAT_EQ (rig.view.getBinWidthHz(), 11.71875f);

    // Bin 1706 (19992 Hz) is the last one drawn: its peak reaches the right edge.
    for (int pass = 0; pass < 40; ++pass)
        rig.pass (sine (1706 * 11.71875));

    const auto drawn = shapeOf (rig.view.getDisplayPath());
    EXPECT_LT (drawn.topY, 10.0f);
    // xOf (19992.2) works out to about 1317.9, the right edge of the 1318-pixel view.
    EXPECT_NEAR (drawn.topX, (float) viewWidth, 2.0f);

    // Bin 1708 lies above 20 kHz and leaves no trace beyond its skirt's lowest levels.
    HeldView above;

    for (int pass = 0; pass < 40; ++pass)
        above.pass (sine (1708 * 11.71875));

    // Bin 1708 is 20015.6 Hz; its highest point has to sit more than 100 pixels lower than the
    // drawn peak.
    EXPECT_GT (shapeOf (above.view.getDisplayPath()).topY, drawn.topY + 100.0f);
}

TEST (FFTComponent, AFullScaleSineReachesTheTopAndFallsAbout2Point6dBAPassAfterSilence)
{
    HeldView rig;
    const int bin = 85;

    // Sixty passes let the smoothed magnitude settle at the sine's level.
    for (int pass = 0; pass < 60; ++pass)
        rig.pass (sine (bin * 11.71875));

    EXPECT_NEAR (rig.view.getMagnitudes()[bin], 1.0f, 0.01f);
    EXPECT_NEAR (rig.view.magnitudeToY (rig.view.getMagnitudes()[bin], viewHeight), 0.0f, 1.0f);
    // Each silent pass multiplies the magnitude by this factor: 20 × log10 (0.742) ≈ −2.59 dB,
    // which is the fall checked below.
    EXPECT_NEAR (rig.view.getSmoothing(), 0.742, 0.001);

    const std::vector<float> silence ((size_t) FFTComponent::fftSize, 0.0f);

    for (int pass = 0; pass < 5; ++pass)
    {
        const auto before = rig.view.getMagnitudes()[bin];
        rig.pass (silence);
        const auto fall = 20.0f * std::log10 (rig.view.getMagnitudes()[bin] / before);
        EXPECT_NEAR (fall, -2.59f, 0.05f) << pass;
    }

    // From 0 dB to the bottom (-80 dB) in about 31 passes.
    for (int pass = 5; pass < 31; ++pass)
        rig.pass (silence);

    // 31 passes × 2.59 dB ≈ 80.3 dB below full scale; the 2.6 dB tolerance is one pass either way.
    EXPECT_NEAR (20.0f * std::log10 (rig.view.getMagnitudes()[bin]), -80.0f, 2.6f);
}

TEST (FFTComponent, AFlatSpectrumGivesOnlyTheStartTheCornerAndTheClosingLine)
{
    HeldView rig;

    // An impulse in the middle of the window has the same level in every bin.
    std::vector<float> impulse ((size_t) FFTComponent::fftSize, 0.0f);
    // A unit impulse has a flat magnitude spectrum, so every bin gets the same level.
    impulse[(size_t) FFTComponent::fftSize / 2] = 1.0f;

    for (int pass = 0; pass < 3; ++pass)
    {
        rig.pass (impulse);
        // A flat level gives an outline with no interior points: it starts below the left edge,
        // runs at one level to a corner, then closes.
        EXPECT_EQ (shapeOf (rig.view.getDisplayPath()).elements, 4) << pass;   // start below the left edge, the level, corner, close
    }

    const auto level = rig.view.getMagnitudes()[1];
    EXPECT_GT (level, 0.0f);
    // Bins 1 and 1000 agree to within 0.1 %, confirming the spectrum is flat.
    EXPECT_NEAR (rig.view.getMagnitudes()[1000], level, level * 1.0e-3f);

    // One sine on top of it makes a real outline.
    rig.pass (sine (1000.0, 0.5f));
    EXPECT_GT (shapeOf (rig.view.getDisplayPath()).elements, 8);
}

TEST (FFTComponent, TheSpectrumLiesOnTheAxisItIsGiven)
{
    HeldView rig;
    // An offset of 3 pixels and a span of 1312 pixels for the 20 Hz to 20 kHz range.
    rig.view.setFrequencyAxis (3.0f, 1312.0f);
    const auto hz = 171 * 11.71875;

    for (int pass = 0; pass < 40; ++pass)
        rig.pass (sine (hz));

    // 171 × 11.71875 ≈ 2003.9 Hz, so the expected x is 3 + 1312 × ln (100.2) / ln (1000), about
    // 878 pixels.
    const auto expectedX = 3.0f + 1312.0f * std::log ((float) hz / 20.0f) / std::log (1000.0f);
    EXPECT_NEAR (shapeOf (rig.view.getDisplayPath()).topX, expectedX, 0.5f);
}

TEST (FFTComponent, TheThreadReadsOnlyWhileTheViewIsEnabledAndStopsOnRequest)
{
    Effect effect;
    FloatFifo fifo;
    const std::vector<float> block (4000, 0.25f);

    juce::Component parent;
    // The parent is disabled before the view joins it, so the view is disabled from the start.
    parent.setEnabled (false);
    auto view = std::make_unique<FFTComponent> (effect, fifo, 30);
    parent.addAndMakeVisible (*view);
    view->setSize (400, 200);

    // Gives the analysis thread time to start before any samples are queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    fifo.addToFifo (block.data(), (int) block.size());
    const auto waiting = fifo.getNumReady();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    // While the view is disabled, none of the queued samples may be read.
    EXPECT_EQ (fifo.getNumReady(), waiting);

    parent.setEnabled (true);

    // Waits up to 100 × 10 ms for the thread to start reading once the view is enabled.
    for (int i = 0; i < 100 && fifo.getNumReady() == waiting; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_LT (fifo.getNumReady(), waiting);
    EXPECT_TRUE (view->isAnalysisThreadRunning());

    // The thread's wait is cut short: it stops at once, not at the end of a forced timeout.
    view->stopAnalysisThread();
    EXPECT_FALSE (view->isAnalysisThreadRunning());
    view.reset();
}

TEST (FFTComponent, OffTheScreenTheThreadSleepsAndShownAgainItDrawsOnlyTheSoundOfNow)
{
    Effect effect;
    FloatFifo fifo;
    juce::Component parent;
    auto view = std::make_unique<FFTComponent> (effect, fifo, 30);
    parent.addAndMakeVisible (*view);
    view->setSize (400, 200);

    // Polls the message loop for up to 300 × 10 ms and returns whether the condition finally held.
    const auto pumpUntil = [] (auto condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    };
    const auto loudest = [&view]
    {
        const auto* magnitudes = view->getMagnitudes();
        return *std::max_element (magnitudes, magnitudes + FFTComponent::numBins);
    };

    std::vector<float> loud ((size_t) FFTComponent::fftSize);
    // A loud tone well above 0.01 in at least one bin.
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = std::sin (0.3f * (float) i);

    fifo.addToFifo (loud.data(), (int) loud.size());
    ASSERT_TRUE (pumpUntil ([&] { return view->getAnalysisPassCount() > 0; }));
    // Leaves time for the finished pass's magnitudes to reach the view before they are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_GT (loudest(), 0.01f);

    // Marks the window as hidden, which should put the thread to sleep.
    view->windowShownChanged (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto passesHidden = view->getAnalysisPassCount();
    const auto leftBeforeHiding = fifo.getNumReady();

    const std::vector<float> whileHidden (6000, 0.25f);
    fifo.addToFifo (whileHidden.data(), (int) whileHidden.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // Every one of the 6000 samples queued while hidden must still be waiting.
    EXPECT_EQ (fifo.getNumReady(), leftBeforeHiding + 6000) << "the thread read the queue for a window nobody sees";
    EXPECT_EQ (view->getAnalysisPassCount(), passesHidden) << "the thread analysed for a window nobody sees";

    // Shown again: what queued up meanwhile is old, and the next outline waits for a ring of new samples.
    view->windowShownChanged (true);
    // On showing again, the queue must be emptied of the samples that built up meanwhile.
    ASSERT_TRUE (pumpUntil ([&] { return fifo.getNumReady() == 0; })) << "the old samples were kept";

    const std::vector<float> silence ((size_t) FFTComponent::fftSize / 2, 0.0f);
    fifo.addToFifo (silence.data(), (int) silence.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    // Half a ring of new samples is not enough for a pass.
    EXPECT_EQ (view->getAnalysisPassCount(), passesHidden) << "an outline was drawn from a ring that was half old sound";

    fifo.addToFifo (silence.data(), (int) silence.size());
    ASSERT_TRUE (pumpUntil ([&] { return view->getAnalysisPassCount() > passesHidden; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The second half completes a ring of silence; the loudest bin must be exactly zero, so none
    // of the earlier loud tone is still smoothed into the outline.
    EXPECT_EQ (loudest(), 0.0f) << "the first outline after the sleep still carries the sound from before it";

    // A sleeping thread also stops at once.
    view->windowShownChanged (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    view->stopAnalysisThread();
    EXPECT_FALSE (view->isAnalysisThreadRunning());
}

namespace
{
/** A held view in a window, under the editor's opening scale on a 1080-pixel display, so the
    view's own areas land between pixels as they do on screen. */
struct ViewInWindow
{
    // The view is scaled and the parent sized to the rounded-up scaled size: at 0.845 that is ceil
    // (1113.7) = 1114 by ceil (591.5) = 592.
    explicit ViewInWindow (float scale = 0.845f)
    {
        rig.view.setTransform (juce::AffineTransform::scale (scale));
        parent.setSize ((int) std::ceil ((float) viewWidth * scale), (int) std::ceil ((float) viewHeight * scale));
        parent.addAndMakeVisible (rig.view);
    }

    /** Runs passes of the samples until the outline is ready, and hands it to the view. */
    void show (const std::vector<float>& samples, int passes = 1)
    {
        for (int pass = 0; pass < passes; ++pass)
            rig.pass (samples);

        // Gives the message thread time to hand the finished outline to the view and repaint.
        ZelvarTest::pumpFor (80);
    }

    HeldView rig;
    juce::Component parent;
};

// b must be at least as long as a, since it is indexed over a's length.
std::vector<float> mix (const std::vector<float>& a, const std::vector<float>& b)
{
    auto sum = a;

    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += b[i];

    return sum;
}

float xOf (double hz)
{
    // Maps 20 Hz to 0 and 20 kHz to viewWidth on a logarithmic scale over three decades.
    return (float) viewWidth * std::log ((float) hz / 20.0f) / std::log (1000.0f);
}
} // namespace

TEST (FFTComponent, TheOutlineFillsTheSamePixelsAsOneStartingAtItsFirstLevel)
{
    // The fill goes up its left edge first, so that the renderer gets each row's edges in order;
    // drawn from its first level round to that edge last, the same outline fills the same pixels.
    const auto startingAtTheLevel = [] (const juce::Path& drawn)
    {
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (drawn); it.next();)
            if (it.elementType != juce::Path::Iterator::closePath)
                points.push_back ({ it.x1, it.y1 });

        juce::Path path;
        // points[0] is the start below the left edge; the reference begins at the first level
        // instead and returns to that start point last.
        path.startNewSubPath (points[1]);

        for (size_t i = 2; i < points.size(); ++i)
            path.lineTo (points[i]);

        path.lineTo (points[0]);
        path.closeSubPath();
        return path;
    };

    const auto fill = [] (const juce::Path& path, float scale, juce::Point<float> origin)
    {
        // Two pixels of margin beyond the scaled size leave room for the origin offsets.
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) viewWidth * scale) + 2, (int) std::ceil ((float) viewHeight * scale) + 2,
                           true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF353C46));
        g.addTransform (juce::AffineTransform::scale (scale).translated (origin));
        g.setColour (juce::Colour (0x59808080));
        g.fillPath (path);
        return image;
    };

    juce::Random random (9);
    std::vector<float> noise ((size_t) FFTComponent::fftSize);

    for (auto& sample : noise)
        sample = 0.25f * (random.nextFloat() * 2.0f - 1.0f);

    struct Case
    {
        const char* name;
        std::vector<float> samples;
        int passes;
    };

    for (const auto& c : { Case { "noise", noise, 20 }, Case { "two tones", mix (sine (90.0, 0.5f), sine (5000.0, 0.2f)), 20 },
                           Case { "silence", std::vector<float> ((size_t) FFTComponent::fftSize, 0.0f), 3 } })
    {
        SCOPED_TRACE (c.name);
        HeldView rig;
        rig.view.setFrequencyAxis (3.0f, 1312.0f);

        for (int pass = 0; pass < c.passes; ++pass)
            rig.pass (c.samples);

        const auto drawn = rig.view.getDisplayPath();
        const auto reference = startingAtTheLevel (drawn);
        // The two paths have to differ, or the pixel comparison would prove nothing.
        ASSERT_FALSE (drawn == reference);

        // A whole-pixel case, a fractional scale with a fractional origin, and an enlarged one.
        for (const auto& [scale, origin] : { std::pair { 1.0f, juce::Point<float>() }, std::pair { 0.845564f, juce::Point<float> (0.4f, 57.3f) },
                                             std::pair { 1.3f, juce::Point<float> (2.0f, 1.0f) } })
            EXPECT_EQ (ZelvarTest::differingPixels (fill (drawn, scale, origin), fill (reference, scale, origin)), 0) << scale;
    }
}

TEST (FFTComponent, ANewOutlineRepaintsOnlyWhereItOrTheOutlineBeforeItPasses)
{
    ViewInWindow views (1.0f);
    ZelvarTest::TestWindow window (views.parent);
    auto& view = views.rig.view;
    const auto low = sine (1000.0, 0.5f);

    // The first outline has nothing on screen to differ from: the whole view.
    views.show (low, 60);
    // The first outline has nothing to compare with, so the whole view is repainted.
    EXPECT_EQ (view.getLastRepaintedArea().getBounds(), view.getLocalBounds());

    // A tone at 8 kHz joins: the strips around it change from its peak down to where the old
    // outline lay. Above both outlines nothing is repainted, nor where only the floor was.
    const auto lowPeakY = view.magnitudeToY (view.getMagnitudes()[85], (float) viewHeight);
    window.clearRepaints();
    views.show (mix (low, sine (8000.0, 0.5f)));
    const auto& area = view.getLastRepaintedArea();
    const auto peakY = view.magnitudeToY (view.getMagnitudes()[683], (float) viewHeight);

    EXPECT_LT (peakY, (float) viewHeight / 2.0f);
    // The point just below the new 8 kHz peak lies inside the changed strip.
    EXPECT_TRUE (area.containsPoint (juce::Point<float> (xOf (8000.0), peakY + 1.0f).toInt()));
    // A one-pixel column at 100 Hz, stopping 10 pixels above the bottom, crosses only floor level
    // there and must not be repainted.
    EXPECT_FALSE (area.intersectsRectangle ({ (int) xOf (100.0), 0, 1, viewHeight - 10 }));
    // The band above both peaks, with 3 pixels of margin, must not be repainted.
    EXPECT_FALSE (area.intersectsRectangle ({ 0, 0, viewWidth, (int) juce::jmin (lowPeakY, peakY) - 3 }));

    double repainted = 0.0;

    for (const auto& rectangle : area)
        repainted += (double) rectangle.getWidth() * rectangle.getHeight();

    // All the repainted rectangles together must cover less than a tenth of the view.
    EXPECT_LT (repainted, 0.1 * viewWidth * viewHeight);

    for (const auto& rectangle : area)
        EXPECT_TRUE (window.getRepaintedAreas().containsRectangle (rectangle));
}

TEST (FFTComponent, ARepaintOfOnlyTheAskedAreasLeavesTheWholeNewFrame)
{
    struct Case
    {
        const char* name;
        double fromHz, toHz;
        float scale;
        bool noise = false;         // white noise, new with every pass: the outline moves everywhere
        bool plotAxis = false;      // the axis inset as the graph sets it, so the outline ends inside the view
    };

    for (const auto& c : { Case { "a tone moves up", 200.0, 3000.0, 0.845f },
                           Case { "a tone moves down", 9000.0, 60.0, 1.0f },
                           Case { "a tone fades to silence", 1500.0, 0.0, 0.845f },
                           Case { "a tone rises from silence", 0.0, 450.0, 0.7f },
                           Case { "noise", 0.0, 0.0, 0.845f, true },
                           Case { "noise over the graph's plot", 0.0, 0.0, 0.845f, true, true },
                           Case { "noise over the graph's plot, larger", 0.0, 0.0, 1.3f, true, true },
                           Case { "a tone moves up over the graph's plot", 300.0, 17000.0, 0.845f, false, true } })
    {
        SCOPED_TRACE (c.name);
        ViewInWindow views (c.scale);
        ZelvarTest::TestWindow window (views.parent);
        // A fixed seed gives fresh noise on every pass but the same noise on every run.
        juce::Random random (3);
        const auto signal = [&] (double hz)
        {
            std::vector<float> samples ((size_t) FFTComponent::fftSize, 0.0f);

            if (c.noise)
                for (auto& sample : samples)
                    sample = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
            else if (hz > 0.0)
                samples = sine (hz, 0.7f);

            return samples;
        };

        if (c.plotAxis)
            views.rig.view.setFrequencyAxis (3.0f, (float) viewWidth - 6.0f);

        views.show (signal (c.fromHz), 30);
        // The full frame before the change; after this it is updated only where the window was
        // told to repaint.
        auto frame = ZelvarTest::render (window);

        for (int pass = 0; pass < 4; ++pass)
        {
            window.clearRepaints();
            views.show (signal (c.toHz));
            // Paints only the repainted areas onto the previous frame; matching a full render
            // means those areas covered every pixel that changed.
            ZelvarTest::renderOnly (frame, window, window.getRepaintedAreas());
            EXPECT_EQ (ZelvarTest::differingPixels (frame, ZelvarTest::render (window)), 0) << pass;
        }
    }
}

TEST (FFTComponent, AnOutlineThatDidNotChangeRepaintsNothing)
{
    ViewInWindow views;
    ZelvarTest::TestWindow window (views.parent);

    // Silence analysed twice gives the same outline twice: only the first one is drawn.
    const std::vector<float> silence ((size_t) FFTComponent::fftSize, 0.0f);
    window.clearRepaints();
    views.show (silence);
    // Waits up to 2 s for the first outline of silence to be painted, then lets the painting
    // settle.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return window.wasRepainted (views.parent); }, 2000));
    ZelvarTest::pumpFor (100);

    window.clearRepaints();
    views.show (silence);
    ZelvarTest::pumpFor (150);
    // The second pass gives the same outline, so the parent must not be repainted again.
    EXPECT_FALSE (window.wasRepainted (views.parent));
}
