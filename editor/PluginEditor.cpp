#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

ZelvarEQPluginEditor::ZelvarEQPluginEditor (ZelvarEQAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      parameterView (processorToEdit)
{
    addAndMakeVisible (parameterView);
    setResizable (true, true);
    setSize (720, 540);
}

ZelvarEQPluginEditor::~ZelvarEQPluginEditor() = default;

void ZelvarEQPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ZelvarEQPluginEditor::resized()
{
    parameterView.setBounds (getLocalBounds());
}
