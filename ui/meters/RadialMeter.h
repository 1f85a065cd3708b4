#pragma once

#include "ui/threading/FramePacedTimer.h"
#include "ui/visibility/OnScreenActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvarEQAudioProcessor;

/** The lamp in a limiter switch: a dark disc with a red glow that grows with the limiter's gain
    reduction, full at 12 dB. It lets every mouse event through to the switch under it, and,
    while its window is on screen, repaints only when the glow it shows would change.
*/
class RadialMeter : public juce::Component,
                    public OnScreenActivity,
                    private FramePacedTimer
{
public:
    static constexpr float fullGlowReductionDb = 12.0f;
    static constexpr int repaintRateHz = 30;

    /** Reads the input (0) or output (1) limiter of the processor's chain. */
    RadialMeter (ZelvarEQAudioProcessor& processor, int limiterIndex);

    /** Reads the gain reduction (dB, 0 or below) from any source; the processor's form uses this. */
    explicit RadialMeter (std::function<float()> gainReductionSource);

    ~RadialMeter() override;

    /** The glow for a gain reduction: 0 to 1, full at 12 dB and beyond. */
    static float glowFor (float gainReductionDb) noexcept;

    void paint (juce::Graphics& g) override;
    void windowShownChanged (bool isShown) override;

private:
    void timerCallback() override;
    float readGlow() const;

    std::function<float()> readGainReduction;
    float shownGlow = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadialMeter)
};
