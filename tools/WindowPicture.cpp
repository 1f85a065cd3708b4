// Draws the manual's picture of the editor window: the real main view, rendered as the plug-in
// draws it, with a labelled frame around each area the manual names. Written as a JPEG, which
// tools/manual/make-window-picture.sh wraps into the PDF page the manual typesets.
//
// Usage: zelvar_window_picture <output.jpg> [width in pixels]

#include "editor/main/ZelvarEQEditorComponent.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

#include <iostream>

namespace
{
const juce::Colour markColour { 0xFFFFB020 };
const juce::Colour markText { 0xFF1A1A1A };

/** Where an area's name goes: inside a tall area, above a short one, or as given. */
enum class Tag { fitting, above, belowRight };

struct Area
{
    juce::String name;
    juce::Rectangle<int> bounds;
    Tag tag = Tag::fitting;
};

juce::Rectangle<int> unionOf (std::initializer_list<juce::Component*> components)
{
    juce::Rectangle<int> area;

    for (auto* component : components)
        area = area.isEmpty() ? component->getBounds() : area.getUnion (component->getBounds());

    return area;
}

std::vector<Area> namedAreas (ZelvarEQEditorComponent& view, int band)
{
    auto& graph = view.getGraph();
    const auto keyboard = graph.getKeyboard().getBounds() + graph.getPosition();
    std::vector<Area> areas {
        { "preset bar", view.getPresetDisplay().getBounds() },
        { "top-row buttons", unionOf ({ &view.getResetButton(), &view.getSettingsButton(), &view.getSidechainButton(),
                                        &view.getTooltipsButton(), &view.getPowerButton() }) },
        { "band buttons", unionOf ({ &view.getBandButton (0), &view.getBandButton (5) }) },
        { "Detect Key", view.getDetectButton().getBounds() },
        { "scale box", view.getScaleBox().getBounds() },
        { "Global", view.getGlobalSwitch().getBounds() },
        { "scale slots", unionOf ({ &view.getScaleSwitcherLabel(), &view.getScaleSlotSwitch() }) },
        { "mono freq, stereo width", unionOf ({ &view.getMonoFrequencyLabel(), &view.getStereoWidthBox() }) },
        { "notes panel", view.getNotesPanel (band).getBounds() },
        { "keyboard strip", keyboard, Tag::belowRight },
        { "graph and nodes", graph.getBounds().withTrimmedTop (keyboard.getBottom() - graph.getY()).reduced (6) },
        { "scale lock", view.getScaleLockPanel (band).getBounds(), Tag::above },
        { "band panel", view.getBandPanel (band).getBounds(), Tag::above },
        { "input fader and meter", unionOf ({ &view.getInputFader(), &view.getInputMeter(), &view.getInputLimiterSwitch() }) },
        { "output fader and meter", unionOf ({ &view.getOutputFader(), &view.getOutputMeter(), &view.getOutputLimiterSwitch() }) },
    };

    return areas;
}

void drawMark (juce::Graphics& g, const Area& area)
{
    g.setColour (markColour);
    g.drawRoundedRectangle (area.bounds.toFloat().reduced (1.0f), 4.0f, 3.0f);

    const auto font = Theme::fontBold.withPointHeight (17.0f);
    g.setFont (font);
    const auto tagWidth = font.getStringWidth (area.name) + 12;
    const auto tagHeight = 22;

    // Tall areas carry their name inside, short ones just outside, so no control is covered.
    const auto tall = area.bounds.getHeight() > 3 * tagHeight;
    auto tag = juce::Rectangle<int> (tagWidth, tagHeight);

    if (area.tag == Tag::belowRight)
        tag.setPosition (area.bounds.getRight() - tagWidth - 6, area.bounds.getBottom() + 2);
    else if (area.tag == Tag::above || ! tall)
        tag.setPosition (area.bounds.getX() + 6, area.bounds.getY() - tagHeight - 2);
    else
        tag.setPosition (area.bounds.getX() + 6, area.bounds.getY() + 6);

    // The side areas are narrow: their tags turn on their side along the fader.
    if (area.bounds.getWidth() < tagWidth && tall)
    {
        const auto centre = area.bounds.getCentre().toFloat();
        g.saveState();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        tag = tag.withCentre (centre.toInt());
        g.setColour (markColour);
        g.fillRoundedRectangle (tag.toFloat(), 4.0f);
        g.setColour (markText);
        g.drawText (area.name, tag, juce::Justification::centred, false);
        g.restoreState();
        return;
    }

    g.setColour (markColour);
    g.fillRoundedRectangle (tag.toFloat(), 4.0f);
    g.setColour (markText);
    g.drawText (area.name, tag, juce::Justification::centred, false);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "Usage: zelvar_window_picture <output.jpg> [width in pixels]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto width = argc == 3 ? juce::String (argv[2]).getIntValue() : ZelvarEQEditorComponent::layoutWidth;

    ZelvarEQAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // A band raised and one cut, so the graph shows a curve and its nodes off the zero line.
    auto& manager = processor.getParameterManager();
    manager.setParameterValue (processor.bandParameters[1]->gain.id, 9.0f, true);
    manager.setParameterValue (processor.bandParameters[4]->gain.id, -6.0f, true);
    constexpr int selectedBand = 1;
    manager.getValueTreeState().state.setProperty (StateKeys::selectedBankIndex, selectedBand, nullptr);

    ZelvarEQEditorComponent view (processor);
    view.setBounds (0, 0, ZelvarEQEditorComponent::layoutWidth, ZelvarEQEditorComponent::layoutHeight);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    view.getGraph().runFullUpdate();

    auto picture = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (picture);
        for (const auto& area : namedAreas (view, selectedBand))
            drawMark (g, area);
    }

    const auto height = juce::roundToInt (static_cast<double> (picture.getHeight()) * width / picture.getWidth());
    picture = picture.rescaled (width, height, juce::Graphics::highResamplingQuality);

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.85f);
    output.deleteFile();
    juce::FileOutputStream stream (output);

    if (! stream.openedOk() || ! jpeg.writeImageToStream (picture, stream))
    {
        std::cerr << "Could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
