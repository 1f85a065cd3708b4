#pragma once

#include "dsp/metering/FloatFifo.h"
#include "ui/threading/PendingUpdates.h"
#include "ui/visibility/OnScreenActivity.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class Effect;

/** One spectrum of the audio, drawn as a filled area behind the EQ curves.

    Its "FFT Thread" pulls as many samples from an analyser queue as real time has produced, keeps
    the newest 4096, transforms them under a Hann window, smooths the magnitudes over time and
    builds the outline; the message thread only fills the finished outline, and repaints only the
    strips of the view where the new outline differs from the one on screen. Frequencies map
    logarithmically from 20 Hz to 20 kHz across the frequency axis, levels linearly in dB from
    -80 dB at the bottom to 0 dB at the top.

    The thread never touches the component: the message thread publishes the size, position,
    frequency axis and enablement it needs through atomics. While the window is not on screen the
    thread sleeps and does no analysis; shown again, it drops what queued up meanwhile and draws
    from a full ring of new samples.
*/
class FFTComponent : public juce::Component,
                     public OnScreenActivity
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr float lowestHz = 20.0f;
    static constexpr float highestHz = 20000.0f;
    static constexpr float floorDb = -80.0f;

    /** A new outline repaints the view in up to this many vertical strips, each from the highest
        to the lowest point either outline reaches in it: below both the view is filled, above both
        clear. Neighbours that cover nearly the same rows are joined: every rectangle of a clip
        region costs the software renderer a pass over each shape it fills. */
    static constexpr int numStrips = 48;

    FFTComponent (Effect& source, FloatFifo& fifo, int refreshHz);
    ~FFTComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void enablementChanged() override;
    void parentHierarchyChanged() override;
    void windowShownChanged (bool isShown) override;

    /** Where 20 Hz and 20 kHz lie, in the component's own x coordinates. Until set, the axis spans
        the whole width. The graph puts it under its plot, so a spectral peak sits under the curve's
        peak of the same frequency. */
    void setFrequencyAxis (float left, float width);

    juce::Colour fillColour { 0xFF808080 };

    //==============================================================================
    /** The level of a linear magnitude as y in a view of the given height: 0 dB at the top edge,
        -80 dB two pixels below the bottom edge. */
    float magnitudeToY (float magnitude, float height) const noexcept;

    /** One pass of the analysis on whatever is in the ring: window, transform, smoothing and the
        outline. The thread runs it after pulling the due samples; tests and benchmarks call it. */
    void analyseRing();

    /** Pulls numSamples from the queue into the ring (the newest 4096 stay). */
    void pullIntoRing (int numSamples);

    /** The newest outline of the thread; a copy taken under the lock. */
    juce::Path getDisplayPath() const;

    /** What a new outline asked to repaint last, in the view's coordinates (message thread). */
    const juce::RectangleList<int>& getLastRepaintedArea() const noexcept   { return lastRepaintedArea; }

    const float* getMagnitudes() const noexcept     { return magnitudes; }
    double getSmoothing() const noexcept            { return smoothing; }
    float getBinWidthHz() const noexcept;

    /** The thread's pass loop can be held (tests drive analyseRing themselves). */
    void stopAnalysisThread();
    bool isAnalysisThreadRunning() const            { return thread.isThreadRunning(); }

    /** How many passes the thread has analysed (transform and outline) since construction. */
    int getAnalysisPassCount() const noexcept       { return analysisPasses.load(); }

private:
    class FFTThread : public juce::Thread
    {
    public:
        explicit FFTThread (FFTComponent& ownerToUse);
        void run() override;

    private:
        FFTComponent& owner;
        juce::int64 lastTimeNs;
    };

    /** The vertical extent of an outline over each strip, and where the strips lie. */
    struct OutlineExtent
    {
        struct Span
        {
            float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
            std::uint64_t fingerprint = 0;   // of the segments through the strip

            bool isSet() const noexcept   { return top <= bottom; }
            bool sameAs (const Span& other) const noexcept
            {
                return top == other.top && bottom == other.bottom && fingerprint == other.fingerprint;
            }
        };

        float left = 0.0f, stripWidth = 0.0f, height = 0.0f;
        std::array<Span, numStrips> spans {};
        bool valid = false;

        void reset (float leftToUse, float widthToCover, float heightToUse) noexcept;
        void addSegment (juce::Point<float> from, juce::Point<float> to) noexcept;
        bool sameGeometry (const OutlineExtent& other) const noexcept;
    };

    void showNewOutline();
    void publishGeometry();
    void runPass (juce::int64 elapsedMicroseconds);
    void resumeAfterSleep();
    void updatePath();

    std::function<float (float)> frequencyToX;
    Effect& source;
    int refreshHz;
    double smoothingRate;
    double smoothing;
    float smoothingLogTarget = -4.470036f;
    juce::Array<float> previousMagnitudes;
    juce::Array<float> scratchMagnitudes;
    juce::Path displayPath;
    juce::Path workPath;
    OutlineExtent displayExtent, workExtent;

    // The outline paint fills and its extent: only the message thread touches them, so what a
    // repaint covers is always the difference between two outlines it knows.
    juce::Path shownPath;
    OutlineExtent shownExtent;
    juce::RectangleList<int> lastRepaintedArea;
    FloatFifo& fifo;
    juce::dsp::FFT fft { fftOrder };
    float edgeMargin = 1.0f;
    float fftData[fftSize * 2] {};
    float magnitudes[numBins] {};
    juce::SpinLock pathLock;
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::vector<float> ring;
    int ringWritePosition = 0;

    // What the thread needs of the component, published by the message thread.
    std::atomic<float> publishedWidth { 0.0f };
    std::atomic<float> publishedHeight { 0.0f };
    std::atomic<float> publishedX { 0.0f };
    std::atomic<float> publishedAxisLeft { 0.0f };
    std::atomic<float> publishedAxisWidth { -1.0f };
    std::atomic<bool> publishedEnabled { true };
    std::atomic<bool> publishedShown { true };
    std::atomic<int> analysisPasses { 0 };

    // After a sleep: samples the next pass waits for (a whole ring), and a smoothing that starts
    // over, so the first outline shows the sound of now. Thread only.
    int freshSamplesNeeded = 0;
    bool restartSmoothing = false;

    // Posted by the thread for each new outline that differs from the one before.
    PendingUpdates outlineChanged;

    FFTThread thread { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTComponent)
};
