#include "editor/analyser/FFTComponent.h"

#include "dsp/chain/Effect.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int viewWidth = 1318;
constexpr int viewHeight = 700;

/** A view whose thread is held, so the test feeds and analyses the ring itself. */
struct HeldView
{
    HeldView()
    {
        view.setSize (viewWidth, viewHeight);
        view.stopAnalysisThread();
    }

    void feed (const std::vector<float>& samples)
    {
        fifo.addToFifo (samples.data(), (int) samples.size());
        view.pullIntoRing ((int) samples.size());
    }

    void pass (const std::vector<float>& samples)
    {
        feed (samples);
        view.analyseRing();
    }

    Effect effect;
    FloatFifo fifo;
    FFTComponent view { effect, fifo, 30, true };
};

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
    float topY = 1.0e9f, topX = 0.0f;
};

PathShape shapeOf (const juce::Path& path)
{
    PathShape shape;

    for (juce::Path::Iterator it (path); it.next();)
    {
        ++shape.elements;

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
    EXPECT_FLOAT_EQ (rig.view.getBinWidthHz(), 11.71875f);

    // Bin 1706 (19992 Hz) is the last one drawn: its peak reaches the right edge.
    for (int pass = 0; pass < 40; ++pass)
        rig.pass (sine (1706 * 11.71875));

    const auto drawn = shapeOf (rig.view.getDisplayPath());
    EXPECT_LT (drawn.topY, 10.0f);
    EXPECT_NEAR (drawn.topX, (float) viewWidth, 2.0f);

    // Bin 1708 lies above 20 kHz and leaves no trace beyond its skirt's lowest levels.
    HeldView above;

    for (int pass = 0; pass < 40; ++pass)
        above.pass (sine (1708 * 11.71875));

    EXPECT_GT (shapeOf (above.view.getDisplayPath()).topY, drawn.topY + 100.0f);
}

TEST (FFTComponent, AFullScaleSineReachesTheTopAndFallsAbout2Point6dBAPassAfterSilence)
{
    HeldView rig;
    const int bin = 85;

    for (int pass = 0; pass < 60; ++pass)
        rig.pass (sine (bin * 11.71875));

    EXPECT_NEAR (rig.view.getMagnitudes()[bin], 1.0f, 0.01f);
    EXPECT_NEAR (rig.view.magnitudeToY (rig.view.getMagnitudes()[bin], viewHeight), 0.0f, 1.0f);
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

    EXPECT_NEAR (20.0f * std::log10 (rig.view.getMagnitudes()[bin]), -80.0f, 2.6f);
}

TEST (FFTComponent, AFlatSpectrumGivesOnlyTheStartTheCornerAndTheClosingLine)
{
    HeldView rig;

    // An impulse in the middle of the window has the same level in every bin.
    std::vector<float> impulse ((size_t) FFTComponent::fftSize, 0.0f);
    impulse[(size_t) FFTComponent::fftSize / 2] = 1.0f;

    for (int pass = 0; pass < 3; ++pass)
    {
        rig.pass (impulse);
        EXPECT_EQ (shapeOf (rig.view.getDisplayPath()).elements, 4) << pass;   // start, corner, closing line, close
    }

    const auto level = rig.view.getMagnitudes()[1];
    EXPECT_GT (level, 0.0f);
    EXPECT_NEAR (rig.view.getMagnitudes()[1000], level, level * 1.0e-3f);

    // One sine on top of it makes a real outline.
    rig.pass (sine (1000.0, 0.5f));
    EXPECT_GT (shapeOf (rig.view.getDisplayPath()).elements, 8);
}

TEST (FFTComponent, TheSpectrumLiesOnTheAxisItIsGiven)
{
    HeldView rig;
    rig.view.setFrequencyAxis (3.0f, 1312.0f);
    const auto hz = 171 * 11.71875;

    for (int pass = 0; pass < 40; ++pass)
        rig.pass (sine (hz));

    const auto expectedX = 3.0f + 1312.0f * std::log ((float) hz / 20.0f) / std::log (1000.0f);
    EXPECT_NEAR (shapeOf (rig.view.getDisplayPath()).topX, expectedX, 0.5f);
}

TEST (FFTComponent, TheThreadReadsOnlyWhileTheViewIsEnabledAndStopsOnRequest)
{
    Effect effect;
    FloatFifo fifo;
    const std::vector<float> block (4000, 0.25f);

    juce::Component parent;
    parent.setEnabled (false);
    auto view = std::make_unique<FFTComponent> (effect, fifo, 30, false);
    parent.addAndMakeVisible (*view);
    view->setSize (400, 200);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    fifo.addToFifo (block.data(), (int) block.size());
    const auto waiting = fifo.getNumReady();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (fifo.getNumReady(), waiting);

    parent.setEnabled (true);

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
    auto view = std::make_unique<FFTComponent> (effect, fifo, 30, false);
    parent.addAndMakeVisible (*view);
    view->setSize (400, 200);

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
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = std::sin (0.3f * (float) i);

    fifo.addToFifo (loud.data(), (int) loud.size());
    ASSERT_TRUE (pumpUntil ([&] { return view->getAnalysisPassCount() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_GT (loudest(), 0.01f);

    view->windowShownChanged (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto passesHidden = view->getAnalysisPassCount();
    const auto leftBeforeHiding = fifo.getNumReady();

    const std::vector<float> whileHidden (6000, 0.25f);
    fifo.addToFifo (whileHidden.data(), (int) whileHidden.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (fifo.getNumReady(), leftBeforeHiding + 6000) << "the thread read the queue for a window nobody sees";
    EXPECT_EQ (view->getAnalysisPassCount(), passesHidden) << "the thread analysed for a window nobody sees";

    // Shown again: what queued up meanwhile is old, and the next outline waits for a ring of new samples.
    view->windowShownChanged (true);
    ASSERT_TRUE (pumpUntil ([&] { return fifo.getNumReady() == 0; })) << "the old samples were kept";

    const std::vector<float> silence ((size_t) FFTComponent::fftSize / 2, 0.0f);
    fifo.addToFifo (silence.data(), (int) silence.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (view->getAnalysisPassCount(), passesHidden) << "an outline was drawn from a ring that was half old sound";

    fifo.addToFifo (silence.data(), (int) silence.size());
    ASSERT_TRUE (pumpUntil ([&] { return view->getAnalysisPassCount() > passesHidden; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (loudest(), 0.0f) << "the first outline after the sleep still carries the sound from before it";

    // A sleeping thread also stops at once.
    view->windowShownChanged (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    view->stopAnalysisThread();
    EXPECT_FALSE (view->isAnalysisThreadRunning());
}

namespace
{
/** A view that repaints for a companion beside it, both with their threads held. */
struct RepaintingPair
{
    RepaintingPair()
    {
        parent.setSize (400, 100);
        primary.setBounds (0, 0, 200, 100);
        companion.setBounds (200, 0, 200, 100);

        for (auto* view : { &primary, &companion })
        {
            view->stopAnalysisThread();
            parent.addAndMakeVisible (*view);
        }

        primary.setCompanion (&companion);
    }

    Effect effect;
    FloatFifo primaryFifo, companionFifo;
    juce::Component parent;
    FFTComponent primary { effect, primaryFifo, 30, true };
    FFTComponent companion { effect, companionFifo, 30, false };
};
} // namespace

TEST (FFTComponent, ANewOutlineRepaintsTheViewThatDrawsIt)
{
    struct Case { bool onCompanion; };

    for (const auto testCase : { Case { false }, Case { true } })
    {
        SCOPED_TRACE (testCase.onCompanion ? "companion's outline" : "own outline");
        RepaintingPair pair;
        ZelvarTest::TestWindow window (pair.parent);
        ZelvarTest::pumpFor (50);
        window.clearRepaints();

        auto& view = testCase.onCompanion ? pair.companion : pair.primary;
        auto& fifo = testCase.onCompanion ? pair.companionFifo : pair.primaryFifo;
        const auto samples = sine (1000.0);
        fifo.addToFifo (samples.data(), (int) samples.size());
        view.pullIntoRing ((int) samples.size());
        view.analyseRing();

        // The view that repaints draws for both; the companion never asks for a repaint itself.
        EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return window.wasRepainted (pair.primary); }, 2000));
        EXPECT_FALSE (window.wasRepainted (pair.companion));
    }
}

TEST (FFTComponent, AnOutlineThatDidNotChangeRepaintsNothing)
{
    RepaintingPair pair;
    ZelvarTest::TestWindow window (pair.parent);
    ZelvarTest::pumpFor (50);
    window.clearRepaints();

    ZelvarTest::pumpFor (150);
    EXPECT_FALSE (window.wasRepainted (pair.parent));
}
