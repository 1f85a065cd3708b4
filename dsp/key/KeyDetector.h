#pragma once

#include "dsp/key/ChromaAnalyser.h"
#include "dsp/key/Decimator.h"
#include "dsp/band/NoteGrid.h"

#include <array>
#include <vector>

/** Names the most likely of the 24 major and minor keys in the audio of a detection run.

    Audio-thread use, none of which allocates:
    - reset() when a run starts, then process (block) for every block of the run;
    - when the run ends: finishPendingWork() (or keep calling process with empty blocks until
      hasPendingWork() is false) so that a frame still being computed is counted, then
      detectKey(), or getAverageChroma() and estimateKey().
    prepare() sizes everything and runs wherever the host prepares playback.
*/
class KeyDetector
{
public:
    static constexpr int defaultFftOrder = 14;
    static constexpr float defaultBandwidthFactor = 0.8f;

    KeyDetector();
    KeyDetector (const NoteGrid& grid, int fftOrder, float bandwidthFactor);

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Starts a new run: no frames, no queued audio, no filter memory. */
    void reset() noexcept;

    /** Decimates the block (all of its channels, any length) and analyses it. */
    void process (const juce::dsp::AudioBlock<const float>& block) noexcept;

    void finishPendingWork() noexcept                 { analyser.finishPendingWork(); }
    bool hasPendingWork() const noexcept              { return analyser.hasPendingWork(); }

    int getFrameCount() const noexcept                { return analyser.getFrameCount(); }

    /** Mean of the run's frames: getNumChromaValues() values (index = octave * 12 + pitch
        class), all zero when no frame was collected.
    */
    void getAverageChroma (float* destination) const noexcept   { analyser.getAverageChroma (destination); }
    int getNumChromaValues() const noexcept           { return grid.notes; }

    /** estimateKey of the run's average chroma: -1 when no frame was collected. */
    int detectKey() const noexcept;

    const NoteGrid& getNoteGrid() const noexcept      { return grid; }
    Decimator& getDecimator() noexcept                { return decimator; }
    ChromaAnalyser& getChromaAnalyser() noexcept      { return analyser; }

private:
    static constexpr int maximumChromaValues = 12 * 12;

    NoteGrid grid;
    Decimator decimator;
    ChromaAnalyser analyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyDetector)
};

namespace KeyProfiles
{
    /** Weights of the 12 pitch classes counted from a key's root, root first. */
    extern const std::array<float, 12> major;
    extern const std::array<float, 12> minor;

    /** Weight of each octave of the six-octave grid. */
    extern const std::array<float, 6> octaveWeights;
}

/** Index of the largest of the 24 scores, the lower index winning a tie; -1 when all are 0. */
int selectBestCandidate (const std::array<float, 24>& scores) noexcept;

/** How well chroma matches each key's octave-weighted profile (cosine similarity): 0..11 for
    C..B major, 12..23 for C..B minor. chroma has 12 * grid.octaves values, index = octave * 12
    + pitch class. A chroma with no energy, of the wrong length, or holding a value that is not
    finite scores 0 everywhere. Allocates nothing.
*/
std::array<float, 24> scoreKeys (const NoteGrid& grid, const float* chroma, int numValues) noexcept;

/** The best-scoring key of scoreKeys, -1 when every score is 0. Allocates nothing. */
int estimateKey (const NoteGrid& grid, const float* chroma, int numValues) noexcept;
int estimateKey (const NoteGrid& grid, const std::vector<float>& chroma) noexcept;
