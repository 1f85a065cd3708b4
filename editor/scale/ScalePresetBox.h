#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ScalePresetWindow;
class ZelvarEQAudioProcessor;

/** The box with the selected band's scale name ("A Min / C Maj"). A click shows or hides the
    scale popup; the name carries a "*" while the band's note toggles differ from its scale, and
    the box flashes white when a key detection ends.

    It follows the selected band: a stored selection outside 0..5 (-1 among them) keeps the band
    shown last. Changes from the audio thread or a host thread reach it through PendingUpdates.
    The window must outlive the box: the box sets and clears the window's onScaleSelected.
*/
class ScalePresetBox : public juce::Component,
                       public HelpEmitter,
                       private ParameterManager::Listener,
                       private juce::ValueTree::Listener,
                       private juce::Timer
{
public:
    ScalePresetBox (ZelvarEQAudioProcessor& processor, ScalePresetWindow& window);
    ~ScalePresetBox() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Writes root and type into the state of the selected band (every band while
        "scale_global_state" is on), then sets those bands' twelve note toggles to the scale.
        A type outside 0..14 is ignored, and so is a call made while this box is updating.
    */
    void applyScale (int root, int key);

    /** Moves the root of the shown band, or of every band, one semitone up or down. Only the
        root moves: the note toggles are the caller's.
    */
    void transposeRoot (bool up, bool allBands);

    const juce::String& getDisplayText() const noexcept { return displayText; }

    /** The text as drawn: the scale name, with "*" while the note toggles differ from it. */
    juce::String getShownText() const;

    bool doNotesMatchScale() const noexcept { return notesMatchScale; }
    int getCurrentBand() const noexcept { return currentBand; }
    int getRoot() const noexcept { return root; }
    int getKey() const noexcept { return key; }

    /** 0 at rest, rising to 1 halfway through the flash and falling back. */
    float getFlashAmount() const noexcept;
    bool isFlashing() const noexcept { return isTimerRunning(); }

    static constexpr int flashTicks = 30;
    static constexpr int flashRateHz = 60;

private:
    enum UpdateBits : std::uint32_t
    {
        notesChanged = 1u << 0,
        selectionChanged = 1u << 1,
        scaleChanged = 1u << 2,
        sharpsChanged = 1u << 3,
        detectionChanged = 1u << 4,
        stateReplaced = 1u << 5
    };

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void timerCallback() override;

    std::uint32_t bitsFor (const juce::Identifier& property) const;
    void handleUpdates (std::uint32_t bits);
    void listenToBand (int band);
    void stopListeningToBand (int band);
    void followSelectedBand();
    void loadBandScale();
    void refresh();

    juce::ValueTree& state() const;

    ZelvarEQAudioProcessor& processor;
    ScalePresetWindow& window;
    juce::String displayText;
    bool notesMatchScale = false;
    int currentBand = 0;
    bool updating = false;
    int root = 0;
    int key = 0;
    int flashCounter = 0;
    PendingUpdates pendingUpdates { [this] (std::uint32_t bits) { handleUpdates (bits); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalePresetBox)
};
