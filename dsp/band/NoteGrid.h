#pragma once

#include <cmath>

/** The key detector's grid of notes: octaves x 12 semitones upwards from baseFrequency.
    Note j has the frequency baseFrequency * 2^(j/12), pitch class j mod 12 (0 = C when the
    base is a C) and octave j / 12.
*/
struct NoteGrid
{
    int octaves = 6;
    int notes = 72;
    float baseFrequency = 32.7032f;

    double getFrequency (int note) const noexcept    { return std::pow (2.0, note / 12.0) * baseFrequency; }
    static int getPitchClass (int note) noexcept     { return note % 12; }
    static int getOctave (int note) noexcept         { return note / 12; }
};
