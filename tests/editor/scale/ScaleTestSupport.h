#pragma once

#include "processor/PluginProcessor.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ScaleTest
{
constexpr int cMajor = 0xAB5;      // C D E F G A B, also A minor
constexpr int dDorian = 0xAB5;     // D E F G A B C: the same seven notes as C major
constexpr int dMajor = 0xAD6;      // C# D E F# G A B
constexpr int bMajor = 0xD5A;      // C# D# E F# G# A# B
constexpr int cSharpMajor = 0x56B; // C# D# F F# G# A# C
constexpr int aMajor = 0xB56;      // A B C# D E F# G#
constexpr int eMinorPentatonic = 0xA94; // E G A B D

inline void pump (int milliseconds = 100)
{
    ZelvarTest::pumpFor (milliseconds);
}

inline bool pumpUntil (const std::function<bool()>& condition, int boundMs = 3000)
{
    return ZelvarTest::pumpUntil (condition, boundMs);
}

/** Counts parameter changes reported to the host, per parameter index. */
struct HostNotificationCounter : public juce::AudioProcessorListener
{
    explicit HostNotificationCounter (juce::AudioProcessor& p) : processor (p)  { processor.addListener (this); }
    ~HostNotificationCounter() override                                         { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override  { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int count = 0;
};

/** A processor with the helpers the scale and notes tests share. */
struct ScaleFixture : public ::testing::Test
{
    juce::ValueTree& state() { return processor.getParameterManager().getValueTreeState().state; }

    juce::String toggleId (int band, int note)
    {
        return processor.bandParameters[(size_t) band]->getNoteParameters().getReference (note).id;
    }

    /** The band's twelve toggles as bits, C in bit 0. */
    int togglesOf (int band)
    {
        int bits = 0;

        for (int note = 0; note < 12; ++note)
            if (processor.getParameterManager().getParameterValue (toggleId (band, note)) > 0.5f)
                bits |= 1 << note;

        return bits;
    }

    void setToggles (int band, int bits)
    {
        for (int note = 0; note < 12; ++note)
            setNote (band, note, ((bits >> note) & 1) != 0);
    }

    void setNote (int band, int note, bool on)
    {
        processor.getParameterManager().setParameterValue (toggleId (band, note), on ? 1.0f : 0.0f, true);
    }

    int rootOf (int band)  { return (int) state().getProperty ("node_root_note_selection_" + juce::String (band)); }
    int keyOf (int band)   { return (int) state().getProperty ("node_key_selection_" + juce::String (band)); }

    void setScaleProperties (int band, int root, int key)
    {
        state().setProperty ("node_root_note_selection_" + juce::String (band), root, nullptr);
        state().setProperty ("node_key_selection_" + juce::String (band), key, nullptr);
    }

    /** This processor's state with changes made to its tree, as a host would hand it back. */
    juce::MemoryBlock craftBlob (const std::function<void (juce::ValueTree&)>& change)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        change (tree);
        juce::MemoryBlock crafted;
        juce::MemoryOutputStream stream (crafted, false);
        tree.writeToStream (stream);
        stream.flush();
        return crafted;
    }

    ZelvarEQAudioProcessor processor;
};

inline juce::Point<float> centreOf (const juce::Component& component)
{
    return component.getLocalBounds().toFloat().getCentre();
}
} // namespace ScaleTest
