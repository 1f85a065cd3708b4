#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

/** True when some sample is NaN or infinite: its exponent bits are all ones. One pass that only
    looks, branch-free so that it vectorises; mending comes only for the rare block that needs it. */
inline bool hasNonFiniteSample (const float* samples, int numSamples) noexcept
{
    std::uint32_t found = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        found |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
    }

    return found != 0;
}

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
        const auto numSamples = buffer.getNumSamples();

        if (! hasNonFiniteSample (buffer.getReadPointer (channel), numSamples))
            continue;

        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
