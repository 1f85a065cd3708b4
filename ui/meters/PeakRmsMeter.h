#pragma once

#include "dsp/metering/MeterDataSource.h"
#include "ui/visibility/OnScreenActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical stereo level meter over 48 dB: per channel a peak bar, the RMS bar over it, a
    one-pixel peak-hold line across both, and a clip marker that stays lit for a second after a
    peak reaches 0 dB. It reads its source only while painting, about 30 times a second, and not
    at all while its window is not on screen.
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

    Geometry getGeometry() const;

    const int meterIndex;
    DataSource* source;
    float peakHold = 1.0f, peakLeft = 1.0f, peakRight = 1.0f, rmsLeft = 1.0f, rmsRight = 1.0f;
    bool clipLeft = false, clipRight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeakRmsMeter)
};
