#pragma once

#include "dsp/filters/MixableEffectBase.h"

/** A stage that runs a juce::dsp processor (such as juce::dsp::Gain) over the whole block.

    The owner reaches the wrapped processor directly, for instance to set a gain stage's gain
    in decibels and its ramp duration.
*/
template <typename ProcessorType>
class MixableProcessorWrapper : public MixableEffectBase
{
public:
    ProcessorType processor;

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override
    {
        processor.prepare (spec);
    }

    void processEffect (juce::AudioBuffer<float>& buffer) override
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        processor.process (context);
    }
};
