#include "ui/meters/RadialMeter.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/Theme.h"

#include <cmath>

RadialMeter::RadialMeter (ZelvarEQAudioProcessor& processor, int limiterIndex)
    : RadialMeter ([&processor, limiterIndex]
      {
          auto& chain = processor.getEffect();
          return limiterIndex == 1 ? chain.getOutputLimiterGainReduction() : chain.getInputLimiterGainReduction();
      })
{
}

RadialMeter::RadialMeter (std::function<float()> gainReductionSource)
    : readGainReduction (std::move (gainReductionSource))
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (repaintRateHz);
}

RadialMeter::~RadialMeter()
{
    stopTimer();
}

void RadialMeter::windowShownChanged (bool isShown)
{
    if (! isShown)
    {
        stopTimer();
        return;
    }

    startTimerHz (repaintRateHz);
    repaint();
}

float RadialMeter::glowFor (float gainReductionDb) noexcept
{
    // A NaN reading shows no glow rather than an undefined one.
    if (std::isnan (gainReductionDb))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, std::abs (gainReductionDb) / fullGlowReductionDb);
}

float RadialMeter::readGlow() const
{
    const auto reduction = readGainReduction != nullptr ? readGainReduction() : 0.0f;
    return isEnabled() ? glowFor (reduction) : 0.0f;
}

void RadialMeter::timerCallback()
{
    if (readGlow() != shownGlow)
        repaint();
}

void RadialMeter::paint (juce::Graphics& g)
{
    // Only a paint of the whole lamp takes a new reading: a partial one matches the rest on screen.
    if (g.getClipBounds().contains (getLocalBounds()))
        shownGlow = readGlow();

    const auto bounds = getLocalBounds().toFloat();
    const auto glow = shownGlow;

    g.setColour (Theme::lampOff);
    g.fillEllipse (bounds);

    if (! (glow > 0.0f))
        return;

    const auto centre = bounds.getCentre();
    const auto r = bounds.transformedBy (juce::AffineTransform::scale (glow, glow, centre.x, centre.y));

    g.setGradientFill (juce::ColourGradient (Theme::lampOn, r.getCentre(), Theme::lampOn.withAlpha (0.0f), r.getBottomRight(), true));
    g.fillEllipse (r);
}
