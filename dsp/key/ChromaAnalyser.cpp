#include "dsp/key/ChromaAnalyser.h"

#include <cmath>

namespace
{
// Windowing the frame and summing the notes each cost about as much as a few sub-transforms.
constexpr int framingSteps = 4;
constexpr int minimumStepsPerCall = 4;
}

ChromaAnalyser::ChromaAnalyser (const NoteGrid& noteGrid, int order, float bandwidth)
    : grid (noteGrid),
      fftOrder (juce::jlimit (4, 20, order)),
      fftSize (1 << fftOrder),
      fft (fftOrder),
      frameBuffer ((size_t) fftSize, 0.0f),
      window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::blackman, true),
      bandwidthFactor (bandwidth),
      weightOffsets ((size_t) juce::jmax (0, grid.notes) + 1, 0),
      startBins ((size_t) juce::jmax (0, grid.notes), 0),
      binCounts ((size_t) juce::jmax (0, grid.notes), 0),
      chromaSum ((size_t) juce::jmax (0, grid.notes), 0.0),
      frame ((size_t) juce::jmax (0, grid.notes), 0.0f)
{
}

int ChromaAnalyser::getStepsPerFrame() const noexcept
{
    return fft.getNumSteps() + 2 * framingSteps;
}

void ChromaAnalyser::prepare (double rate)
{
    const auto lastBin = fftSize / 2;
    const auto relativeWidth = (std::pow (2.0f, 1.0f / 12.0f) - 1.0f) * bandwidthFactor;

    weights.clear();

    for (int note = 0; note < grid.notes; ++note)
    {
        const auto frequency = (float) grid.getFrequency (note);
        const auto centre = frequency / (float) rate * (float) fftSize;
        const auto width = centre * relativeWidth;
        const auto lower = centre - width / 2.0f;

        // Bins past Nyquist carry no magnitudes, so a note's band is cut off there.
        const auto start = juce::jmax (0, (int) std::ceil (lower));
        const auto end = juce::jmin (lastBin + 1, (int) std::floor (lower + width));

        weightOffsets[(size_t) note] = weights.size();
        startBins[(size_t) note] = start;
        binCounts[(size_t) note] = 0;

        if (! (width > 0.0f) || end <= start)
        {
            weightOffsets[(size_t) note + 1] = weights.size();
            continue;
        }

        auto sum = 0.0f;

        for (int bin = start; bin < end; ++bin)
        {
            const auto weight = 1.0f - std::cos (juce::MathConstants<float>::twoPi * ((float) bin - lower) / width);
            weights.push_back (weight);
            sum += weight;
        }

        const auto count = end - start;

        if (sum > 0.0f)
        {
            for (int i = 0; i < count; ++i)
                weights[weightOffsets[(size_t) note] + (size_t) i] *= frequency / sum;

            binCounts[(size_t) note] = count;
        }
        else
        {
            weights.resize (weightOffsets[(size_t) note]);
        }

        weightOffsets[(size_t) note + 1] = weights.size();
    }

    reset();
}

void ChromaAnalyser::reset() noexcept
{
    fifo.clear();
    fft.cancel();
    frameInFlight = false;
    std::fill (frameBuffer.begin(), frameBuffer.end(), 0.0f);
    std::fill (chromaSum.begin(), chromaSum.end(), 0.0);
    frameCount = 0;
}

bool ChromaAnalyser::hasPendingWork() const noexcept
{
    return frameInFlight || fifo.getNumReady() > getHopSize();
}

void ChromaAnalyser::process (const juce::dsp::AudioBlock<const float>& decimated) noexcept
{
    const auto numSamples = (int) decimated.getNumSamples();

    if (numSamples > 0 && decimated.getNumChannels() > 0)
    {
        // Only a caller that hands over a huge block at once can get here with a full queue.
        if (fifo.getFreeSpace() < numSamples)
            finishPendingWork();

        fifo.addToFifo (decimated.getChannelPointer (0), numSamples);
    }

    // Twice the work that arrives per hop, so each frame is done within half a hop and the
    // queue never holds more than one hop and a half.
    const auto proportional = (2 * (juce::int64) getStepsPerFrame() * numSamples + getHopSize() - 1) / getHopSize();
    advance (minimumStepsPerCall + (int) proportional);
}

void ChromaAnalyser::finishPendingWork() noexcept
{
    while (hasPendingWork())
        advance (getStepsPerFrame());
}

void ChromaAnalyser::advance (int steps) noexcept
{
    while (steps > 0)
    {
        if (! frameInFlight)
        {
            if (fifo.getNumReady() <= getHopSize())
                return;

            startFrame();
            steps -= framingSteps;
            continue;
        }

        if (fft.isRunning())
        {
            steps -= fft.advance (steps);
            continue;
        }

        accumulateFrame();
        steps -= framingSteps;
    }
}

void ChromaAnalyser::startFrame() noexcept
{
    const auto hop = getHopSize();
    auto* newest = frameBuffer.data() + (fftSize - hop);

    fifo.readFromFifo (newest, hop);

    auto* input = fft.getInput();
    std::copy (frameBuffer.begin(), frameBuffer.end(), input);
    window.multiplyWithWindowingTable (input, (size_t) fftSize);

    std::copy (frameBuffer.begin() + hop, frameBuffer.end(), frameBuffer.begin());

    fft.start();
    frameInFlight = true;
}

void ChromaAnalyser::accumulateFrame() noexcept
{
    frameInFlight = false;

    const auto* magnitudes = fft.getMagnitudes();
    const auto scale = 1.0f / (float) fftSize;
    auto finite = true;

    for (int note = 0; note < grid.notes; ++note)
    {
        const auto* noteWeights = getWeights (note);
        const auto* bins = magnitudes + startBins[(size_t) note];
        auto sum = 0.0f;

        for (int i = 0; i < binCounts[(size_t) note]; ++i)
            sum += bins[i] * scale * noteWeights[i];

        frame[(size_t) note] = sum;
        finite = finite && std::isfinite (sum);
    }

    if (! finite)
        return;

    for (size_t note = 0; note < frame.size(); ++note)
        chromaSum[note] += (double) frame[note];

    ++frameCount;
}

void ChromaAnalyser::getAverageChroma (float* destination) const noexcept
{
    if (destination == nullptr)
        return;

    for (size_t note = 0; note < chromaSum.size(); ++note)
        destination[note] = frameCount > 0 ? (float) (chromaSum[note] / frameCount) : 0.0f;
}
