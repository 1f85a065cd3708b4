#include "dsp/key/Decimator.h"

#include <cmath>

namespace
{
// Far above any real signal; keeps the transform and the chroma sums finite on garbage input.
constexpr float sampleLimit = 1.0e6f;
}

Decimator::Decimator (const NoteGrid& noteGrid)
    : grid (noteGrid)
{
}

void Decimator::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : targetRate;
    numChannels = (int) spec.numChannels;
    maximumBlockSize = (int) spec.maximumBlockSize;
    chunkLength = juce::jlimit (1, maximumChunkLength, maximumBlockSize);

    factor = juce::jmax (1, (int) std::ceil (sampleRate / targetRate));
    decimatedRate = sampleRate / factor;

    // One chunk plus the leftover of up to factor - 1 samples that the queue carries over.
    workBuffer.setSize (1, chunkLength + factor, false, true, false);
    workBuffer.clear();

    const auto topNote = (float) grid.getFrequency (grid.notes - 3);
    antiAlias.type = HighOrderFilter::lowPass;
    antiAlias.order = 12;
    antiAlias.frequency = (double) juce::jmin (topNote, (float) (0.45 * sampleRate));
    antiAlias.prepare ({ sampleRate, (juce::uint32) chunkLength, 1 });
    antiAlias.clearState();

    fifo.clear();
}

void Decimator::reset() noexcept
{
    fifo.clear();
    antiAlias.clearState();
}

juce::dsp::AudioBlock<float> Decimator::process (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! isPrepared())
        return {};

    jassert ((int) input.getNumSamples() <= chunkLength);
    const auto numSamples = juce::jmin ((int) input.getNumSamples(), chunkLength);
    auto* mono = workBuffer.getWritePointer (0);

    juce::FloatVectorOperations::clear (mono, numSamples);

    for (size_t channel = 0; channel < input.getNumChannels(); ++channel)
        juce::FloatVectorOperations::add (mono, input.getChannelPointer (channel), numSamples);

    for (int i = 0; i < numSamples; ++i)
        mono[i] = std::isfinite (mono[i]) ? juce::jlimit (-sampleLimit, sampleLimit, mono[i]) : 0.0f;

    antiAlias.process (&mono, 1, numSamples);
    fifo.addToFifo (mono, numSamples);

    const auto groups = fifo.getNumReady() / factor;
    fifo.readFromFifo (mono, groups * factor);

    for (int i = 0; i < groups; ++i)
        mono[i] = mono[i * factor];

    return juce::dsp::AudioBlock<float> (workBuffer).getSingleChannelBlock (0).getSubBlock (0, (size_t) groups);
}
