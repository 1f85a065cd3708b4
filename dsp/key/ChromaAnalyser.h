#pragma once

#include "dsp/metering/FloatFifo.h"
#include "dsp/band/NoteGrid.h"
#include "dsp/key/StagedFft.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Turns the decimated signal into chroma frames: every hop of a quarter transform length it
    windows the newest fftSize samples, takes their magnitude spectrum and collects the energy
    around each grid note into one frame, which is added to a running sum.

    The transform of one frame is spread over the following process calls, a bounded number of
    sub-transform steps per call, so that no single audio block pays for a whole 16384-point
    transform. The frames and their average are the same as if each were computed at once;
    finishPendingWork completes a frame in flight, e.g. when a run ends.
*/
class ChromaAnalyser
{
public:
    ChromaAnalyser (const NoteGrid& grid, int fftOrder, float bandwidthFactor);

    /** Computes the note weights for the decimated rate and clears all frames. */
    void prepare (double decimatedRate);

    /** Starts a new run: no frames, an empty window and queue. Allocates nothing. */
    void reset() noexcept;

    /** Queues the decimated samples and advances the frame work by a bounded amount. */
    void process (const juce::dsp::AudioBlock<const float>& decimated) noexcept;

    /** Completes every frame whose samples have arrived. Costs up to a few full transforms. */
    void finishPendingWork() noexcept;

    /** True while a frame is being computed or a whole hop waits in the queue. */
    bool hasPendingWork() const noexcept;

    int getFrameCount() const noexcept      { return frameCount; }

    /** Writes the mean of the frames collected so far (grid.notes values), zeros when none. */
    void getAverageChroma (float* destination) const noexcept;

    int getFftSize() const noexcept         { return fftSize; }
    int getHopSize() const noexcept         { return fftSize / 4; }
    int getNumNotes() const noexcept        { return grid.notes; }
    int getStartBin (int note) const        { return startBins[(size_t) note]; }
    int getBinCount (int note) const        { return binCounts[(size_t) note]; }

    /** The weights of a note's bins, starting at its start bin (getBinCount values). */
    const float* getWeights (int note) const { return weights.data() + weightOffsets[(size_t) note]; }

    /** Sub-transform steps the work of one frame needs in all, for scheduling. */
    int getStepsPerFrame() const noexcept;

private:
    void advance (int steps) noexcept;
    void startFrame() noexcept;
    void accumulateFrame() noexcept;

    NoteGrid grid;
    int fftOrder;
    int fftSize;
    StagedFft fft;
    FloatFifo fifo;
    std::vector<float> frameBuffer;
    juce::dsp::WindowingFunction<float> window;
    float bandwidthFactor;
    std::vector<float> weights;
    std::vector<size_t> weightOffsets;
    std::vector<int> startBins, binCounts;
    std::vector<double> chromaSum;
    std::vector<float> frame;
    int frameCount = 0;
    bool frameInFlight = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromaAnalyser)
};
