#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZelvarEQAudioProcessor;

/** The plug-in's window. */
class ZelvarEQPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZelvarEQPluginEditor (ZelvarEQAudioProcessor& processor);
    ~ZelvarEQPluginEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ZelvarEQAudioProcessor& audioProcessor;
    juce::GenericAudioProcessorEditor parameterView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarEQPluginEditor)
};
