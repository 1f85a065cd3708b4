#pragma once

#include "dsp/band/FilterBank.h"

#include <array>

/** The values of one band that decide its filters, as the band's parameters hold them. */
struct BandSettings
{
    float frequency = 1000.0f;
    float gain = -3.0f;

    /** Which pitch classes are in the scale, C (0) first. */
    std::array<bool, EqualiserNoteGrid::notesPerOctave> inKey {};
    float windowQ = 1.0f;

    /** The harmonic window's width in octaves. */
    float windowWidth = 1.0f;
    bool autoFlip = true;
    bool inOutScale = true;
    float centerOffset = 0.0f;

    /** The Q percentage, 0..100. */
    float q = 0.707f;
    int filterMode = FilterMode::harmonicPeak;
    int order = 1;
    bool power = true;
    bool smartQ = true;
};

/** Turns the values of one band into the settings of its FilterBank.

    In the harmonic modes it decides for every note of the grid whether it gets a narrow peak,
    and with which gain, Q and frequency, from the band's frequency window, its twelve note
    toggles, the in/out-scale and auto-flip switches, the cents offset and the Q percentage. In
    the other modes it maps the Q percentage to a filter Q and hands frequency, gain, Q and order
    to the bank. It always sets the band's power and the two edges used when the band is soloed.
    It keeps no state: the same arguments give the same bank.
*/
void configureBand (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank);

/** The filter Q of a single-filter mode (0..6) for a Q percentage: a skewed range from 0.1 to 7
    (100 for Peak) whose middle is 1/sqrt 2 (10 for Peak). */
float mapQPercentToFilterQ (float qPercent, int mode);

/** The triangular taper of a note's gain across the window: 1 at the band frequency, 0 at the
    window edges, raised to windowQ. */
float computeWindowTaper (float noteHz, float lowEdgeHz, float highEdgeHz, float windowQ);

/** The smart-Q exponent of a note: 1 from about 448 Hz up, falling to 1/sqrt 2 at 20 Hz. */
float computeSmartQExponent (float noteHz);
