/*
 * Keeps a cascade of up to six sections in step with its fields. Each setter stores its value and
 * rebuilds the cascade, unless the filter is off and idle; then the rebuild waits until setEnabled
 * switches it on. updateStages turns on ceil(order / 2) sections, makes the last one first-order
 * for an odd order, and gives each section the Q of its Butterworth pole pair.
 */
#include "dsp/filters/HighOrderFilter.h"

void HighOrderFilter::setDesignValue (double& field, double value)
{
    if (value == field)
        return;

    field = value;

    // An enabled filter, or one still fading out or with a bypass callback pending, is heard, so
    // it is rebuilt at once.
    if (! enabled && isIdle())
    {
        stagesOutOfDate = true;
        return;
    }

    updateStages();
}

void HighOrderFilter::setFrequency (float hz)           { setDesignValue (frequency, (double) hz); }
void HighOrderFilter::setGainDecibels (float decibels) { setDesignValue (gainDb, (double) decibels); }
void HighOrderFilter::setQ (float newQ)                { setDesignValue (q, (double) newQ); }

void HighOrderFilter::setOrder (int newOrder)
{
    const auto limited = juce::jlimit (0, maxOrder, newOrder);

    if (limited == order)
        return;

    order = limited;
    updateStages();
}

bool HighOrderFilter::setEnabled (bool on)
{
    if (on && stagesOutOfDate)
        updateStages();

    return MixableEffectBase::setEnabled (on);
}

int HighOrderFilter::getNumActiveStages() const noexcept
{
    const auto usedOrder = juce::jmin (order, maxOrder);
    // For example, order 5 needs 5 / 2 + 1 = 3 sections, the third being first-order; order 0
    // needs none.
    return usedOrder > 0 ? usedOrder / 2 + usedOrder % 2 : 0;
}

void HighOrderFilter::updateStages()
{
    stagesOutOfDate = false;
    const auto count = getNumActiveStages();
    const auto usedOrder = juce::jmin (order, maxOrder);
    const auto odd = usedOrder % 2 != 0;

    for (int i = 0; i < maxStages; ++i)
    {
        auto& stage = stages[(size_t) i];
        stage.setEnabled (i < count);

        if (! stage.isEnabled())
            continue;

        const auto isFirstOrderStage = odd && i == count - 1;

        if (type == lowPass)
            stage.setType (isFirstOrderStage ? BiquadFilter::matchedLowPass1 : BiquadFilter::matchedLowPass2);
        else
            stage.setType (isFirstOrderStage ? BiquadFilter::highPass1 : BiquadFilter::highPass2);

        stage.setFrequency ((double) (float) frequency);
        stage.setGainDecibels ((float) gainDb);
    }

    for (int j = 0; j < count; ++j)
    {
        // Pole pair j of order n gets Q = 1 / (2 sin((2j + 1)π / 2n)). For order 4 that is about
        // 1.307 and 0.541. For order 3 the first-order section gets 0.5.
        auto quality = 1.0 / (2.0 * std::sin ((2.0 * j + 1.0) * juce::MathConstants<double>::pi / (2.0 * usedOrder)));

        if (j == 0)
            quality *= q / butterworthQ;

        stages[(size_t) j].setQ (quality);
    }
}

void HighOrderFilter::clearState() noexcept
{
    for (auto& stage : stages)
        stage.clearState();
}

double HighOrderFilter::getMagnitudeForFrequency (float hz) const
{
    double magnitude = 1.0;

    for (auto& stage : stages)
        if (stage.isEnabled())
            magnitude *= stage.getMagnitudeForFrequency (hz);

    return magnitude;
}

void HighOrderFilter::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    // Switching the unused sections off before they are prepared lets them start silent.
    updateStages();

    for (auto& stage : stages)
        prepareChild (stage, spec);

    // Rebuilds again once the sections are prepared, so each is designed at the new rate.
    updateStages();
}

void HighOrderFilter::processEffect (juce::AudioBuffer<float>& buffer)
{
    for (auto& stage : stages)
        if (! stage.isIdle())
            stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
