#include "editor/keyboard/KeyboardVisualizer.h"

#include "dsp/band/LogRange.h"
#include "ui/theme/Theme.h"

namespace
{
constexpr float lowestKeyHz = 20.0f;
constexpr float highestKeyHz = 20000.0f;
} // namespace

KeyboardVisualizer::KeyboardVisualizer()
    : frequencyRange (makeLogRange (lowestKeyHz, highestKeyHz)),
      noteFrequencies (EqualiserNoteGrid::makeBaseFrequencies())
{
    noteInScale.fill (true);
    keys.reserve ((size_t) numGridNotes);
}

void KeyboardVisualizer::setKeyWidths (float blackWidth, float whiteWidth)
{
    blackKeyWidth = blackWidth;
    whiteKeyWidth = whiteWidth;
    resized();
}

bool KeyboardVisualizer::setNoteState (int note, bool enabled, bool inScale) noexcept
{
    if (note < 0 || note >= numGridNotes)
        return false;

    const auto index = (size_t) note;
    const auto changed = noteEnabled[index] != enabled || noteInScale[index] != inScale;
    noteEnabled[index] = enabled;
    noteInScale[index] = inScale;
    return changed;
}

void KeyboardVisualizer::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    keys.clear();
    firstKeyNote = 0;

    for (int n = 0; n < numGridNotes; ++n)
    {
        const auto f = noteFrequencies.getUnchecked (n);

        if (f < lowestKeyHz)
        {
            ++firstKeyNote;
            continue;
        }

        if (f > highestKeyHz)
            break;

        const auto black = isBlackKey (n);
        const auto keyWidth = black ? blackKeyWidth : whiteKeyWidth;
        const auto keyHeight = black ? height / 1.5f : height;
        const auto p = frequencyRange.convertTo0to1 (f);
        keys.emplace_back (width * p - keyWidth / 2.0f, 0.0f, keyWidth, keyHeight);
    }

    // White keys meet in the middle of the black keys between them; E-F and B-C keep their gap.
    // A key's colour comes from its note: on a narrow strip a trimmed white key is as narrow as
    // a black one.
    auto isBlackAt = [this] (size_t j) { return isBlackKey (firstKeyNote + (int) j); };

    for (size_t j = 0; j < keys.size(); ++j)
    {
        auto& key = keys[j];

        if (isBlackAt (j))
            continue;

        if (j + 1 < keys.size() && isBlackAt (j + 1))
        {
            const auto centre = keys[j + 1].getCentreX();
            const auto x = juce::jmin (centre, key.getX());
            key.setX (x);
            key.setWidth (juce::jmax (centre - x, 0.0f));
        }

        if (j > 0 && isBlackAt (j - 1))
        {
            const auto centre = keys[j - 1].getCentreX();
            const auto right = key.getRight();
            key.setX (centre);
            key.setWidth (juce::jmax (right - centre, 0.0f));
        }
    }
}

juce::Colour KeyboardVisualizer::getKeyColour (bool isBlack, bool enabled, bool inScale)
{
    if (! enabled)
        return isBlack ? juce::Colours::black : juce::Colours::white;

    return inScale ? Theme::keyAccent : Theme::keyMarked;
}

void KeyboardVisualizer::paintKeys (juce::Graphics& g, bool black) const
{
    const auto corner = black ? 2.0f : 3.0f;

    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];

        if ((key.getWidth() <= blackKeyWidth) != black)
            continue;

        const auto note = (size_t) (firstKeyNote + (int) i);
        g.setColour (getKeyColour (black, noteEnabled[note], noteInScale[note]));
        g.fillRoundedRectangle (key, corner);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (key, corner, 0.5f);
    }
}

void KeyboardVisualizer::paint (juce::Graphics& g)
{
    // Black keys lie over the white ones.
    paintKeys (g, false);
    paintKeys (g, true);
}
