#pragma once

#include "dsp/metering/MeterDataSource.h"
#include "ui/threading/FramePacedTimer.h"
#include "ui/visibility/OnScreenActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A vertical stereo level meter over 48 dB: per channel a peak bar, the RMS bar over it, a
    one-pixel peak-hold line across both, and a clip marker that stays lit for a second after a
    peak reaches 0 dB. It reads its source about 30 times a second while its window is on screen
    and repaints only the rows whose colour a new reading changes; a paint of the whole meter reads
    the source itself.
*/
class PeakRmsMeter : public juce::Component,
                     public juce::MultiTimer,
                     public OnScreenActivity
{
public:
    /** The meter's read-only view of the signal chain (the chain's Effect implements it). */
    using DataSource = MeterDataSource;

    enum ColourIds
    {
        backgroundColourId = 0,   // bar background, and the clip marker while unlit
        peakColourId = 1,
        rmsColourId = 2,          // RMS bar and peak-hold line
        clipColourId = 4          // clip marker while lit
    };

    static constexpr int repaintTimerId = 0;
    static constexpr int leftClipTimerId = 1;
    static constexpr int rightClipTimerId = 2;
    static constexpr int repaintIntervalMs = 33;
    static constexpr int clipHoldMs = 1000;
    static constexpr float headerHeight = 16.0f;

    PeakRmsMeter (int meterIndex, DataSource* source);
    ~PeakRmsMeter() override;

    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;
    void windowShownChanged (bool isShown) override;

    bool isClipLit (int channel) const noexcept { return channel == 0 ? clipLeft : clipRight; }

private:
    struct Geometry
    {
        juce::Rectangle<float> left, right;   // the two bars
        float header;
    };

    /** One reading: the hold line, peaks as depths below the top and RMS as shares of the bar. */
    struct Levels
    {
        float hold = 1.0f;
        std::array<float, 2> peaks { 1.0f, 1.0f }, rms { 0.0f, 0.0f };

        bool operator== (const Levels& other) const noexcept
        {
            return hold == other.hold && peaks == other.peaks && rms == other.rms;
        }
    };

    Geometry getGeometry() const;
    Levels readLevels() const;
    void noteClips (const Levels& levels);
    void repaintChanges (const Levels& before, const Levels& after);
    void repaintMarker (int channel);

    /** The readings, paced by the window's frames while it shows them. */
    struct RepaintTicks : public FramePacedTimer
    {
        explicit RepaintTicks (PeakRmsMeter& meterToTick) : meter (meterToTick) {}
        void timerCallback() override   { meter.timerCallback (repaintTimerId); }

        PeakRmsMeter& meter;
    };

    const int meterIndex;
    DataSource* source;
    RepaintTicks repaintTicks { *this };
    Levels shown;
    bool clipLeft = false, clipRight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakRmsMeter)
};
