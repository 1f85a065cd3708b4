#include "editor/overlays/SaveButton.h"

#include "ui/theme/EmbeddedDrawables.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

SaveButton::SaveButton()
    : juce::Button ("Save"),
      icon (EmbeddedDrawables::copy (ZelvarAssets::save_svg, static_cast<size_t> (ZelvarAssets::save_svgSize))),
      dialogs (createDefaultDialogs())
{
    helpText = "Save - Save the current Zelvar EQ configuration as a new preset.";

    if (icon != nullptr)
        icon->replaceColour (juce::Colours::white, Theme::iconGrey);

    onClick = [this] { startSaving(); };
}

SaveButton::~SaveButton() = default;

void SaveButton::setFileChooser (FileChooserMaker makeChooser)
{
    makeFileChooser = std::move (makeChooser);
    fileChooser.reset();
}

void SaveButton::setDialogs (Dialogs newDialogs)
{
    dialogs = std::move (newDialogs);
}

juce::File SaveButton::withPresetExtension (const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.hasFileExtension (presetExtension))
        return chosen;

    return chosen.getSiblingFile (chosen.getFileName() + presetExtension);
}

void SaveButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (icon == nullptr)
        return;

    const auto area = juce::Rectangle<float> (17.0f, 17.0f).withCentre (getLocalBounds().toFloat().getCentre());
    icon->drawWithin (g, area, juce::RectanglePlacement::centred, highlighted || down ? 1.0f : 0.75f);
}

void SaveButton::startSaving()
{
    if (! dialogs.chooseFile)
        return;

    juce::Component::SafePointer<SaveButton> safeThis (this);

    dialogs.chooseFile ([safeThis] (const juce::File& chosen)
    {
        if (safeThis != nullptr)
            safeThis->fileChosen (chosen);
    });
}

void SaveButton::fileChosen (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    const auto file = withPresetExtension (chosen);

    if (! file.existsAsFile() || ! dialogs.confirmReplace)
    {
        write (file);
        return;
    }

    juce::Component::SafePointer<SaveButton> safeThis (this);

    dialogs.confirmReplace (file, [safeThis, file] (bool replace)
    {
        if (replace && safeThis != nullptr)
            safeThis->write (file);
    });
}

void SaveButton::write (const juce::File& file)
{
    if (! savePreset || savePreset (file))
        return;

    if (dialogs.showFailure)
        dialogs.showFailure ("Save preset",
                             "The preset could not be saved as \"" + file.getFullPathName() + "\". Presets are saved "
                             "inside the preset folder; check that it can be written to and that the disk is not full.");
}

SaveButton::Dialogs SaveButton::createDefaultDialogs()
{
    Dialogs native;

    native.chooseFile = [this] (std::function<void (const juce::File&)> onChosen)
    {
        if (fileChooser == nullptr && makeFileChooser)
            fileChooser = makeFileChooser();

        if (fileChooser == nullptr)
            return;

        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
    };

    native.confirmReplace = [] (const juce::File& file, std::function<void (bool)> onAnswer)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace preset",
                                            "\"" + file.getFileName() + "\" already exists. Do you want to replace it?",
                                            "Replace", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([onAnswer] (int result) { onAnswer (result != 0); }));
    };

    native.showFailure = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    return native;
}
