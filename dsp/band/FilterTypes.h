#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The filter modes of a band, in the order of the "filter_mode_" choice parameter. */
struct FilterMode
{
    enum Value : int
    {
        lowCut = 0,
        highCut = 1,
        lowShelf = 2,
        magicLowShelf = 3,
        highShelf = 4,
        magicHighShelf = 5,
        peak = 6,
        harmonicPeak = 7,
        harmonicPeakPlusMinus = 8
    };

    static constexpr int numModes = 9;

    static constexpr bool isHarmonic (int mode) noexcept { return mode == harmonicPeak || mode == harmonicPeakPlusMinus; }
};

/** Which part of a stereo signal a band works on, in the order of the "stereo_mode_" choice parameter. */
struct StereoMode
{
    enum Value : int
    {
        stereo = 0,
        mid = 1,
        side = 2
    };
};

/** The 137-note grid shared by the filter bank, the EQ graph and its keyboard strip. */
struct EqualiserNoteGrid
{
    static constexpr int numNotes = 137;
    static constexpr int notesPerOctave = 12;

    /** Note n at 440 * 2^((n - 69) / 12) Hz, in single precision. */
    static float getBaseFrequency (int note) noexcept
    {
        return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
    }

    static int getPitchClass (int note) noexcept { return note % notesPerOctave; }

    static juce::Array<float> makeBaseFrequencies()
    {
        juce::Array<float> frequencies;
        frequencies.ensureStorageAllocated (numNotes);

        for (int n = 0; n < numNotes; ++n)
            frequencies.add (getBaseFrequency (n));

        return frequencies;
    }
};

/** Frequency limits that keep every filter design stable at every sample rate. */
struct FilterLimits
{
    /** Notes below this are never processed (they are still drawn). */
    static constexpr float lowestProcessedNoteHz = 19.0f;

    /** Designs stay below this share of the sample rate: a bilinear section at or above half the
        rate has poles outside the unit circle. Note filters at or above it are skipped, single
        filters and band limits are clamped to it. */
    static constexpr double highestFrequencyRatio = 0.49;

    static constexpr double lowestDesignHz = 1.0;

    static double getHighestFrequency (double sampleRate) noexcept { return sampleRate * highestFrequencyRatio; }

    static double clampDesignFrequency (double hz, double sampleRate) noexcept
    {
        if (! std::isfinite (hz))
            return lowestDesignHz;

        return juce::jlimit (lowestDesignHz, juce::jmax (lowestDesignHz, getHighestFrequency (sampleRate)), hz);
    }
};
