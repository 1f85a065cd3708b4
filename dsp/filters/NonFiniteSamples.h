#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Sets every sample that is not finite (NaN or infinite) to silence, so that a stray value
    from a host or an upstream stage cannot reach a filter or detector state. A buffer marked
    as cleared is left alone.
*/
inline void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
