#pragma once

#include "dsp/band/FilterBank.h"

#include <array>
#include <limits>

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

/** Turns the values of one band into the settings of its FilterBank, and keeps that bank at
    them as they change.

    In the harmonic modes it decides for every note of the grid whether it gets a narrow peak,
    and with which gain, Q and frequency, from the band's frequency window, its twelve note
    toggles, the in/out-scale and auto-flip switches, the cents offset and the Q percentage. In
    the other modes it maps the Q percentage to a filter Q and hands frequency, gain, Q and order
    to the bank. It always sets the band's power and the two edges used when the band is soloed.

    The first call, and every call that changes the mode, sets the whole bank up; the others only
    hand the bank what their values change, and work out again only the terms whose inputs
    changed (the window's edges, a note's taper, the mapped Q). Either way the bank ends as a
    full set-up with the same values would leave it: one configuration object per bank, which
    nothing else configures meanwhile.
*/
class BandConfiguration
{
public:
    BandConfiguration() = default;

    void apply (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank);

private:
    static constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

    /** What a note's values are worked out from, and what they came to. */
    struct NoteTerms
    {
        float forHz = unknown;
        float smartQExponent = 1.0f;
        float qForBase = unknown;
        float smartQ = 1.0f;
        int taperWindow = -1;
        float taper = 1.0f;
    };

    /** The harmonic window: its edges, and the span of its logarithm that every taper divides by. */
    struct Window
    {
        float lowEdge = unknown, highEdge = unknown, windowQ = unknown;
        float logSpan = 0.0f;
        int number = 0;
    };

    void applyHarmonic (const BandSettings& settings, int mode, const juce::Array<float>& noteFrequencies, FilterBank& bank);
    void applySingleFilter (const BandSettings& settings, int mode, bool everything, FilterBank& bank);
    float taperOf (NoteTerms& terms, float noteHz);
    float filterQOf (float qPercent, int mode);

    bool configured = false;
    BandSettings applied;
    int appliedNoteCount = 0;
    std::array<NoteTerms, FilterBank::numGridNotes> notes;
    Window window;
    float halfWidthFor = unknown, halfWidthRatio = 1.0f;
    float centsFor = unknown, centsRatio = 1.0f;
    float filterQForPercent = unknown, filterQ = 1.0f;
    int filterQForMode = -1;
};

/** Sets a bank up completely for one band's values: the same arguments give the same bank. */
void configureBand (const BandSettings& settings, const juce::Array<float>& noteFrequencies, FilterBank& bank);

/** The filter Q of a single-filter mode (0..6) for a Q percentage: a skewed range from 0.1 to 7
    (100 for Peak) whose middle is 1/sqrt 2 (10 for Peak). */
float mapQPercentToFilterQ (float qPercent, int mode);

/** The triangular taper of a note's gain across the window: 1 at the band frequency, 0 at the
    window edges, raised to windowQ. */
float computeWindowTaper (float noteHz, float lowEdgeHz, float highEdgeHz, float windowQ);

/** The smart-Q exponent of a note: 1 from about 448 Hz up, falling to 1/sqrt 2 at 20 Hz. */
float computeSmartQExponent (float noteHz);
