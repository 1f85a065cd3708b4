#include "editor/notes/NotesComponent.h"

#include "processor/PluginProcessor.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

namespace
{

constexpr int numNoteToggles = BandParameterSet::numNoteToggles;
constexpr int firstNoteButton = 1;
constexpr int transposeUpButton = NotesComponent::numButtons - 1;
} // namespace

NotesComponent::NotesComponent (ZelvarEQAudioProcessor& processorToUse, int bandToUse)
    : processor (processorToUse),
      band (juce::jlimit (0, ZelvarEQAudioProcessor::numBands - 1, bandToUse)),
      sharps (state(), [this] (bool useSharps) { showSharps (useSharps); })
{
    jassert (band == bandToUse);
    auto& notes = processor.bandParameters[(size_t) band]->getNoteParameters();

    for (int i = 0; i < numButtons; ++i)
    {
        NoteButton* button = nullptr;

        if (i == 0)
        {
            button = buttons.add (std::make_unique<NoteButton> (NoteButton::transposeDownText));
            button->helpText = "Transpose (-) - Transpose notes down by one semi-tone.";
            button->onMouseUp = [this] { transposeDown(); };
        }
        else if (i == transposeUpButton)
        {
            button = buttons.add (std::make_unique<NoteButton> (NoteButton::transposeUpText));
            button->helpText = "Transpose (+) - Transpose notes up by one semi-tone.";
            button->onMouseUp = [this] { transposeUp(); };
        }
        else
        {
            const auto& note = notes.getReference (i - firstNoteButton);
            button = buttons.add (std::make_unique<NoteButton> (note.name.toLowerCase()));
            button->setClickingTogglesState (true);
            attachments.add (std::make_unique<ButtonAttachment> (processor.getParameterManager(), note.id, *button));
            button->helpText = "Note " + note.name + " - Add/Remove note " + note.name + " from the selected EQ band.";
            // The button's own click has already switched this band's note through its attachment.
            button->onMouseUp = [this] { copyPatternToOtherBands(); };
        }

        addAndMakeVisible (button);
    }

    showSharps (sharps.useSharps());
}

NotesComponent::~NotesComponent()
{
    attachments.clear();
    buttons.clear();
}

juce::ValueTree& NotesComponent::state() const
{
    return processor.getParameterManager().getValueTreeState().state;
}

void NotesComponent::resized()
{
    const auto buttonWidth = (getWidth() - 2 * buttonGap * numButtons) / numButtons;
    auto x = 0;

    for (auto* button : buttons)
    {
        x += buttonGap;
        button->setBounds (x, 0, juce::jmax (0, juce::jmin (buttonWidth, getWidth() - x)), getHeight());
        x += buttonWidth + buttonGap;
    }
}

//==============================================================================
bool NotesComponent::isGlobal() const
{
    return static_cast<bool> (state().getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing));
}

const juce::String& NotesComponent::noteId (int bandIndex, int note) const
{
    return processor.bandParameters[(size_t) bandIndex]->getNoteParameters().getReference (note).id;
}

bool NotesComponent::isNoteOn (int bandIndex, int note) const
{
    return processor.getParameterManager().getParameterValue (noteId (bandIndex, note)) > 0.5f;
}

void NotesComponent::setNote (int bandIndex, int note, bool on)
{
    processor.getParameterManager().setParameterValue (noteId (bandIndex, note), on ? 1.0f : 0.0f, true);
}

void NotesComponent::transposeDown()
{
    transpose (false);
}

void NotesComponent::transposeUp()
{
    transpose (true);
}

void NotesComponent::transpose (bool up)
{
    const auto global = isGlobal();
    // Up, every note takes the state of the note a semitone below it; down, of the one above.
    const auto sourceOffset = up ? numNoteToggles - 1 : 1;

    for (int b = 0; b < ZelvarEQAudioProcessor::numBands; ++b)
    {
        if (! global && b != band)
            continue;

        std::array<bool, numNoteToggles> previous {};

        for (int note = 0; note < numNoteToggles; ++note)
            previous[(size_t) note] = isNoteOn (b, note);

        // Hosts are told of every note on the way up, only of the notes that change on the way down.
        for (int note = 0; note < numNoteToggles; ++note)
            if (const auto on = previous[(size_t) ((note + sourceOffset) % numNoteToggles)]; up || on != previous[(size_t) note])
                setNote (b, note, on);
    }

    if (onTranspose)
        onTranspose (up, global);
}

void NotesComponent::copyPatternToOtherBands()
{
    if (! isGlobal())
        return;

    for (int b = 0; b < ZelvarEQAudioProcessor::numBands; ++b)
    {
        if (b == band)
            continue;

        for (int note = 0; note < numNoteToggles; ++note)
            if (const auto on = isNoteOn (band, note); isNoteOn (b, note) != on)
                setNote (b, note, on);
    }
}

//==============================================================================
void NotesComponent::showSharps (bool useSharps)
{
    for (auto* button : buttons)
        button->setUseSharps (useSharps);
}
