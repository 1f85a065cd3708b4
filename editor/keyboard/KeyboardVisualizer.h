#pragma once

#include "dsp/band/FilterTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The piano strip across the top of the EQ graph. Every grid note between 20 Hz and 20 kHz gets
    a key at the note's place on the graph's logarithmic frequency axis, so each key sits above the
    peak of its note. The notes the edited band filters are lit: in the accent colour when they are
    in the band's scale, in grey when they are not.
*/
class KeyboardVisualizer : public juce::Component
{
public:
    static constexpr int numGridNotes = EqualiserNoteGrid::numNotes;

    KeyboardVisualizer();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Writes both flags of a note; returns true when either changed. The owner repaints when any did. */
    bool setNoteState (int note, bool enabled, bool inScale) noexcept;

    bool isNoteEnabled (int note) const noexcept    { return noteEnabled[(size_t) juce::jlimit (0, numGridNotes - 1, note)]; }
    bool isNoteInScale (int note) const noexcept    { return noteInScale[(size_t) juce::jlimit (0, numGridNotes - 1, note)]; }

    void setKeyWidths (float blackWidth, float whiteWidth);

    /** The colour a key is filled with for its note's flags. */
    static juce::Colour getKeyColour (bool isBlack, bool enabled, bool inScale);

    static bool isBlackKey (int note) noexcept      { return ((blackPitchClassMask >> (note % 12)) & 1) != 0; }

    /** One rectangle per drawn key, ascending; keys[i] belongs to note getFirstKeyNote() + i. */
    const std::vector<juce::Rectangle<float>>& getKeys() const noexcept  { return keys; }
    int getFirstKeyNote() const noexcept            { return firstKeyNote; }
    float getBlackKeyWidth() const noexcept         { return blackKeyWidth; }

private:
    /** C#, D#, F#, G#, A#. */
    static constexpr int blackPitchClassMask = 1354;

    juce::NormalisableRange<float> frequencyRange;
    juce::Array<float> noteFrequencies;
    std::vector<juce::Rectangle<float>> keys;
    std::array<bool, numGridNotes> noteEnabled {};
    std::array<bool, numGridNotes> noteInScale {};
    float blackKeyWidth = 7.0f;
    float whiteKeyWidth = 10.0f;
    int firstKeyNote = 0;

    void paintKeys (juce::Graphics& g, bool black) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardVisualizer)
};
