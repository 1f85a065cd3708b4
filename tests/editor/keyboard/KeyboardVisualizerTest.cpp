#include "editor/keyboard/KeyboardVisualizer.h"

#include "dsp/band/LogRange.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int stripWidth = 1312;
constexpr int stripHeight = 54;

float positionOf (float hz)
{
    return stripWidth * makeLogRange (20.0f, 20000.0f).convertTo0to1 (hz);
}

juce::Colour pixelAt (KeyboardVisualizer& keyboard, juce::Point<float> point)
{
    const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds(), false, 1.0f);
    return image.getPixelAt (juce::roundToInt (point.x), juce::roundToInt (point.y));
}
} // namespace

TEST (KeyboardVisualizer, KeysRunFromEAt20HzToNote135)
{
    KeyboardVisualizer keyboard;
    keyboard.setSize (stripWidth, stripHeight);
    const auto& keys = keyboard.getKeys();

    ASSERT_EQ (keys.size(), 120u);
    EXPECT_EQ (keyboard.getFirstKeyNote(), 16);
    EXPECT_NEAR (EqualiserNoteGrid::getBaseFrequency (16), 20.60f, 0.01f);
    EXPECT_GT (EqualiserNoteGrid::getBaseFrequency (136), 20000.0f);    // note 136 has no key
    EXPECT_LT (EqualiserNoteGrid::getBaseFrequency (135), 20000.0f);

    // E (pitch class 4) is white and the lowest key: its left edge is its own.
    EXPECT_NEAR (keys.front().getX(), positionOf (EqualiserNoteGrid::getBaseFrequency (16)) - 5.0f, 1.0e-3f);
    EXPECT_NEAR (keys.front().getHeight(), (float) stripHeight, 1.0e-4f);

    // Note 135 is D#10, a black key: 7 wide, two thirds high, centred on its note.
    const auto& last = keys.back();
    EXPECT_TRUE (KeyboardVisualizer::isBlackKey (135));
    EXPECT_NEAR (last.getWidth(), 7.0f, 1.0e-4f);
    EXPECT_NEAR (last.getHeight(), stripHeight / 1.5f, 1.0e-4f);
    EXPECT_NEAR (last.getCentreX(), positionOf (EqualiserNoteGrid::getBaseFrequency (135)), 1.0e-3f);
}

TEST (KeyboardVisualizer, WhiteKeysMeetInTheMiddleOfTheBlackKeys)
{
    KeyboardVisualizer keyboard;
    keyboard.setSize (stripWidth, stripHeight);
    const auto& keys = keyboard.getKeys();
    const auto first = keyboard.getFirstKeyNote();

    for (size_t j = 1; j + 1 < keys.size(); ++j)
    {
        const auto note = first + (int) j;

        if (KeyboardVisualizer::isBlackKey (note))
        {
            // Both white neighbours reach this key's centre.
            EXPECT_NEAR (keys[j - 1].getRight(), keys[j].getCentreX(), 1.0e-3f) << note;
            EXPECT_NEAR (keys[j + 1].getX(), keys[j].getCentreX(), 1.0e-3f) << note;
        }
        else if (! KeyboardVisualizer::isBlackKey (note + 1) && ! KeyboardVisualizer::isBlackKey (note - 1))
        {
            // E-F and B-C: neither edge moves.
            EXPECT_NEAR (keys[j].getWidth(), 10.0f, 1.0e-3f) << note;
        }
    }
}

TEST (KeyboardVisualizer, AZeroWidthPilesTheKeysOnTheLeftEdgeAndAWidthLaysThemOutAgain)
{
    KeyboardVisualizer keyboard;
    keyboard.setSize (0, stripHeight);

    // Every note lands on x = 0: each key is centred there (a white key that meets a black
    // neighbour keeps only the half up to its centre), at its own height.
    ASSERT_EQ (keyboard.getKeys().size(), 120u);

    for (size_t j = 0; j < keyboard.getKeys().size(); ++j)
    {
        const auto& key = keyboard.getKeys()[j];
        const auto black = KeyboardVisualizer::isBlackKey (keyboard.getFirstKeyNote() + (int) j);
        SCOPED_TRACE (j);

        EXPECT_GE (key.getWidth(), 0.0f);
        EXPECT_GE (key.getX(), black ? -3.5f : -5.0f);
        EXPECT_LE (key.getRight(), black ? 3.5f : 5.0f);
        EXPECT_NEAR (key.getHeight(), black ? stripHeight / 1.5f : (float) stripHeight, 1.0e-4f);

        if (black)
        {
            EXPECT_NEAR (key.getWidth(), 7.0f, 1.0e-4f);
        }
    }

    // Given a width again, the strip is the one a fresh strip of that width lays out.
    keyboard.setSize (stripWidth, stripHeight);
    KeyboardVisualizer fresh;
    fresh.setSize (stripWidth, stripHeight);
    ASSERT_EQ (keyboard.getKeys().size(), fresh.getKeys().size());

    for (size_t j = 0; j < fresh.getKeys().size(); ++j)
        EXPECT_EQ (keyboard.getKeys()[j], fresh.getKeys()[j]) << j;
}

TEST (KeyboardVisualizer, LitKeysShowWhetherTheirNoteIsInTheScale)
{
    struct Case { int note; bool enabled, inScale; juce::Colour expected; };

    // Note 69 is A4 (white), 70 is A#4 (black).
    const Case cases[] = {
        { 69, false, true, juce::Colours::white },
        { 69, true, true, Theme::keyAccent },
        { 69, true, false, Theme::keyMarked },
        { 70, false, false, juce::Colours::black },
        { 70, true, true, Theme::keyAccent },
        { 70, true, false, Theme::keyMarked },
    };

    for (const auto& c : cases)
    {
        KeyboardVisualizer keyboard;
        keyboard.setSize (stripWidth, stripHeight);
        EXPECT_TRUE (keyboard.setNoteState (c.note, c.enabled, c.inScale) || ! c.enabled);
        EXPECT_FALSE (keyboard.setNoteState (c.note, c.enabled, c.inScale));

        const auto& key = keyboard.getKeys()[(size_t) (c.note - keyboard.getFirstKeyNote())];
        // Low on a white key is below the black keys; a black key's middle is its own.
        const auto probe = KeyboardVisualizer::isBlackKey (c.note) ? key.getCentre()
                                                                   : juce::Point<float> (key.getCentreX(), stripHeight - 6.0f);
        EXPECT_EQ (pixelAt (keyboard, probe), c.expected) << c.note << " " << c.enabled << " " << c.inScale;
    }
}
