/*
 * Splits the stereo pair into mid and side sample by sample, runs the side through three peaking
 * biquads that share one gain, and rebuilds left and right as mid plus and minus the filtered
 * side. setStereoWidth sets that shared gain; prepareEffect passes the spec to each filter through
 * prepareChild.
 */
#include "dsp/chain/StereoEnhancer.h"

#include <algorithm>

namespace
{
constexpr float sideFrequencies[] = { 425.0f, 1600.0f, 6750.0f };
constexpr float sideQ = 2.3f;

/** True when a section passes its input exactly from the next sample on. */
bool isTransparent (const BiquadFilter& filter) noexcept
{
    return filter.isIdentity()
           && filter.xState[0][0] == filter.yState[0][0]
           && filter.xState[0][1] == filter.yState[0][1];
}

bool hasFiniteState (const BiquadFilter& filter) noexcept
{
    return std::isfinite (filter.xState[0][0]) && std::isfinite (filter.xState[0][1])
           && std::isfinite (filter.yState[0][0]) && std::isfinite (filter.yState[0][1]);
}
} // namespace

StereoEnhancer::StereoEnhancer()
{
    for (size_t i = 0; i < sideFilters.size(); ++i)
    {
        auto& filter = sideFilters[i];
        filter.type = BiquadFilter::peak;
        filter.frequency = (double) sideFrequencies[i];
        filter.q = (double) sideQ;
        filter.gainDb = 0.0;
        filter.updateCoefficients();
    }
}

void StereoEnhancer::setStereoWidth (float percent)
{
    width = std::isfinite (percent) ? juce::jlimit (-100.0f, 100.0f, percent) : 0.0f;
    // Width maps linearly to gain: 50 % gives 50 x 8 / 100 = 4 dB of side boost, -100 % gives an 8
    // dB cut, and a non-finite width becomes 0, which leaves every filter flat.
    const auto gain = width * maximumGainDecibels / 100.0f;

    for (auto& filter : sideFilters)
        filter.setGainDecibels (gain);
}

void StereoEnhancer::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    for (auto& filter : sideFilters)
        prepareChild (filter, spec);
}

void StereoEnhancer::processEffect (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;

    // At width 0 every side filter is flat: skipping the mid/side round trip keeps the signal bit-exact.
    if (std::all_of (sideFilters.begin(), sideFilters.end(), isTransparent))
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        // With an unfiltered side, mid + side and mid - side give back exactly the original left
        // and right.
        auto side = (left[i] - right[i]) * 0.5f;

        for (auto& filter : sideFilters)
            side = filter.processSampleMixed (side, 0);

        left[i] = mid + side;
        right[i] = mid - side;
    }

    // Clearing a filter whose memory went non-finite keeps one bad sample from corrupting every
    // later block.
    for (auto& filter : sideFilters)
        if (! hasFiniteState (filter))
            filter.clearState();
}
