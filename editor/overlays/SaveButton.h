#pragma once

#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The preset save button: a disk icon that asks for a file name and saves the current state
    as a preset there. Every dialog it opens goes through Dialogs, so tests can answer them.
*/
class SaveButton : public juce::Button,
                   public HelpEmitter
{
public:
    static constexpr const char* presetExtension = ".zeq";

    struct Dialogs
    {
        /** Asks for the file to save to and calls back with it (an empty file when cancelled). */
        std::function<void (std::function<void (const juce::File&)>)> chooseFile;

        /** Asks before an existing file is replaced; calls back with true to replace it. */
        std::function<void (const juce::File&, std::function<void (bool)>)> confirmReplace;

        /** Tells the user that a save failed. */
        std::function<void (const juce::String& title, const juce::String& message)> showFailure;
    };

    SaveButton();
    ~SaveButton() override;

    using FileChooserMaker = std::function<std::unique_ptr<juce::FileChooser>()>;

    /** How to make the native save dialog: the first save makes it, and every later one reuses it
        (a window opening with the button need not wait for it). */
    void setFileChooser (FileChooserMaker makeChooser);

    /** Replaces the dialogs (the defaults use the file chooser and JUCE's message boxes). */
    void setDialogs (Dialogs newDialogs);

    /** Writes the preset; false when the save failed. Set by the owner. */
    std::function<bool (const juce::File&)> savePreset;

    /** The file a chosen name is saved as: with the preset extension added when it is missing. */
    static juce::File withPresetExtension (const juce::File& chosen);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Asks for the file and saves (the button's click). */
    void startSaving();

private:
    void fileChosen (const juce::File& chosen);
    void write (const juce::File& file);
    Dialogs createDefaultDialogs();

    std::unique_ptr<juce::Drawable> icon;
    FileChooserMaker makeFileChooser;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Dialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveButton)
};
