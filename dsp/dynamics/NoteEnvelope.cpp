/*
 * Keeps attack and release smoothing coefficients plus per-channel hold and state values for an
 * envelope follower. The times and the sample rate are both stored, so a coefficient is recomputed
 * whenever either changes.
 */
#include "dsp/dynamics/NoteEnvelope.h"

NoteEnvelope::NoteEnvelope()
    : attackCoeff (computeCoefficient (attackMs, sampleRate)),
      releaseCoeff (computeCoefficient (releaseMs, sampleRate)),
      hold (1, 0.0),
      state (1, 0.0)
{
}

double NoteEnvelope::computeCoefficient (float milliseconds, double rate) noexcept
{
    // Negative, non-finite or zero times, or an unusable rate, mean no smoothing: a coefficient
    // above 1 would make the follower grow without bound.
    if (! (milliseconds > 0.0f) || ! std::isfinite (milliseconds) || ! (rate > 0.0) || ! std::isfinite (rate))
        return 0.0;

    // For example, 10 ms at 48000 Hz gives exp (timeConstant / 480).
    return std::exp ((double) timeConstant / ((double) milliseconds * 0.001 * rate));
}

void NoteEnvelope::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    attackCoeff = computeCoefficient (attackMs, sampleRate);
    releaseCoeff = computeCoefficient (releaseMs, sampleRate);

    // A spec with zero channels still leaves one slot per vector.
    const auto channels = (size_t) juce::jmax (1, (int) spec.numChannels);
    hold.resize (channels, 0.0);
    state.resize (channels, 0.0);
    // Resize keeps existing values, so this clears the old per-channel state.
    reset();
}

void NoteEnvelope::reset() noexcept
{
    std::fill (hold.begin(), hold.end(), 0.0);
    std::fill (state.begin(), state.end(), 0.0);
}

void NoteEnvelope::setAttack (float milliseconds)
{
    attackMs = milliseconds;
    attackCoeff = computeCoefficient (milliseconds, sampleRate);
}

void NoteEnvelope::setRelease (float milliseconds)
{
    releaseMs = milliseconds;
    releaseCoeff = computeCoefficient (milliseconds, sampleRate);
}
