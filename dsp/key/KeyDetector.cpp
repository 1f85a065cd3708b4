#include "dsp/key/KeyDetector.h"

#include <cmath>

namespace KeyProfiles
{
const std::array<float, 12> major { 7.239005f, 3.5035117f, 3.5844517f, 2.845118f, 5.818989f, 4.5586505f,
                                    2.4477885f, 6.994732f, 3.391066f, 4.5561423f, 4.0739264f, 4.4593277f };

const std::array<float, 12> minor { 7.0025506f, 3.1436028f, 4.359043f, 5.404181f, 3.6723442f, 4.0897117f,
                                    3.9079144f, 6.199603f, 3.6342463f, 2.872412f, 5.35468f, 3.8324203f };

const std::array<float, 6> octaveWeights { 0.39997268f, 0.5563443f, 0.52496636f, 0.6084755f, 0.59898114f, 0.49072435f };
}

KeyDetector::KeyDetector()
    : KeyDetector (NoteGrid {}, defaultFftOrder, defaultBandwidthFactor)
{
}

KeyDetector::KeyDetector (const NoteGrid& noteGrid, int fftOrder, float bandwidthFactor)
    : grid (noteGrid),
      decimator (grid),
      analyser (grid, fftOrder, bandwidthFactor)
{
}

void KeyDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    decimator.prepare (spec);
    analyser.prepare (decimator.getDecimatedRate());
}

void KeyDetector::reset() noexcept
{
    decimator.reset();
    analyser.reset();
}

void KeyDetector::process (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    if (! decimator.isPrepared())
        return;

    const auto total = block.getNumSamples();

    if (total == 0)
    {
        analyser.process ({});
        return;
    }

    const auto chunk = (size_t) decimator.getChunkLength();

    for (size_t start = 0; start < total; start += chunk)
    {
        const auto decimated = decimator.process (block.getSubBlock (start, juce::jmin (chunk, total - start)));
        analyser.process (decimated);
    }
}

int KeyDetector::detectKey() const noexcept
{
    if (getFrameCount() <= 0 || grid.notes > maximumChromaValues)
        return -1;

    std::array<float, maximumChromaValues> average {};
    analyser.getAverageChroma (average.data());
    return estimateKey (grid, average.data(), grid.notes);
}

int selectBestCandidate (const std::array<float, 24>& scores) noexcept
{
    auto allZero = true;

    for (auto score : scores)
        allZero = allZero && score == 0.0f;

    if (allZero)
        return -1;

    int best = 0;

    for (int candidate = 1; candidate < (int) scores.size(); ++candidate)
        if (scores[(size_t) candidate] > scores[(size_t) best])
            best = candidate;

    return best;
}

std::array<float, 24> scoreKeys (const NoteGrid& grid, const float* chroma, int numValues) noexcept
{
    const auto octaves = grid.octaves;
    std::array<float, 24> scores {};

    if (chroma == nullptr || octaves <= 0 || octaves > (int) KeyProfiles::octaveWeights.size()
        || numValues != 12 * octaves)
        return scores;

    // Sums in double precision, so that no loud input can overflow the squares.
    auto chromaSquares = 0.0;

    for (int i = 0; i < numValues; ++i)
    {
        if (! std::isfinite (chroma[i]))
            return scores;

        chromaSquares += (double) chroma[i] * (double) chroma[i];
    }

    for (int candidate = 0; candidate < 24; ++candidate)
    {
        const auto root = candidate % 12;
        const auto& profile = candidate < 12 ? KeyProfiles::major : KeyProfiles::minor;
        auto dot = 0.0, templateSquares = 0.0;

        for (int octave = 0; octave < octaves; ++octave)
        {
            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            {
                const auto weight = (double) KeyProfiles::octaveWeights[(size_t) octave]
                                    * (double) profile[(size_t) ((pitchClass - root + 12) % 12)];
                dot += weight * (double) chroma[octave * 12 + pitchClass];
                templateSquares += weight * weight;
            }
        }

        scores[(size_t) candidate] = chromaSquares > 0.0 && templateSquares > 0.0
                                         ? (float) (dot / (std::sqrt (templateSquares) * std::sqrt (chromaSquares)))
                                         : 0.0f;
    }

    return scores;
}

int estimateKey (const NoteGrid& grid, const float* chroma, int numValues) noexcept
{
    return selectBestCandidate (scoreKeys (grid, chroma, numValues));
}

int estimateKey (const NoteGrid& grid, const std::vector<float>& chroma) noexcept
{
    return estimateKey (grid, chroma.data(), (int) chroma.size());
}
