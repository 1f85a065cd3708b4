#pragma once

#include "dsp/metering/FloatFifo.h"
#include "dsp/filters/HighOrderFilter.h"
#include "dsp/band/NoteGrid.h"

#include <juce_dsp/juce_dsp.h>

/** Sums its input to mono, low-passes it below the top of the note grid and keeps every
    factor-th sample, bringing any rate down to about 4.4 kHz. Samples left over from a block
    (fewer than factor) wait for the next one.
*/
class Decimator
{
public:
    static constexpr double targetRate = 4410.0;

    /** The longest input one process call takes; the key detector splits longer blocks. */
    static constexpr int maximumChunkLength = 4096;

    explicit Decimator (const NoteGrid& grid);

    /** Sizes everything for blocks of up to the prepared maximum block size and empties the queue. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Forgets the queued leftover and the filter's memory. Allocates nothing. */
    void reset() noexcept;

    /** Decimates input (every channel is added, not averaged) and returns the new mono samples,
        valid until the next call. Takes at most getChunkLength() samples; the key detector
        hands longer blocks over in pieces. Samples that are not finite count as silence.
    */
    juce::dsp::AudioBlock<float> process (const juce::dsp::AudioBlock<const float>& input) noexcept;

    int getFactor() const noexcept              { return factor; }
    double getDecimatedRate() const noexcept    { return decimatedRate; }
    int getChunkLength() const noexcept         { return chunkLength; }
    bool isPrepared() const noexcept            { return chunkLength > 0; }
    float getAntiAliasFrequency() const noexcept { return (float) antiAlias.frequency; }

private:
    NoteGrid grid;
    double sampleRate = 0.0;
    int numChannels = 0;
    int maximumBlockSize = 0;
    int chunkLength = 0;
    int factor = 1;
    double decimatedRate = 0.0;
    FloatFifo fifo;
    HighOrderFilter antiAlias;
    juce::AudioBuffer<float> workBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Decimator)
};
