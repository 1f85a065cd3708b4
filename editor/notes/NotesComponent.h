#pragma once

#include "editor/notes/NoteButton.h"
#include "editor/scale/SharpsSetting.h"
#include "ui/attachments/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvarEQAudioProcessor;

/** The note row of one band: "-", the twelve notes C to B, "+".

    A note button switches that note toggle of the band; while "scale_global_state" is on, a note
    click gives every band this band's twelve-note pattern. The transpose buttons shift the note
    pattern (of every band while global) by one semitone and then ask the owner, through
    onTranspose, to move the root with it.
*/
class NotesComponent : public juce::Component
{
public:
    NotesComponent (ZelvarEQAudioProcessor& processor, int band);
    ~NotesComponent() override;

    void resized() override;

    /** Set by the owner: moves the root of this band, or of every band, up or down one semitone
        (the scale box's transposeRoot). Called after the note toggles have moved.
    */
    std::function<void (bool up, bool allBands)> onTranspose;

    void transposeDown();
    void transposeUp();

    int getBand() const noexcept { return band; }

    /** 0 is "-", 1..12 the notes C..B, 13 is "+". */
    NoteButton& getButton (int index) { return *buttons[index]; }

    static constexpr int numButtons = 14;
    static constexpr int buttonGap = 3;

private:
    void showSharps (bool useSharps);
    void transpose (bool up);

    bool isGlobal() const;
    bool isNoteOn (int band, int note) const;
    void setNote (int band, int note, bool on);
    const juce::String& noteId (int band, int note) const;
    void copyPatternToOtherBands();

    juce::ValueTree& state() const;

    ZelvarEQAudioProcessor& processor;
    int band;
    juce::OwnedArray<NoteButton> buttons;
    juce::OwnedArray<ButtonAttachment> attachments;
    SharpsSetting sharps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesComponent)
};
