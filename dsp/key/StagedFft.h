#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The magnitude spectrum of a real frame of 2^order samples, computed in small steps.

    The transform is split as N = N1 x N2 (two sub-transforms of about sqrt(N) points each):
    N2 column transforms with twiddle factors, then N1 row transforms. Each step costs one
    sub-transform, so a caller on the audio thread can spread one large transform over many
    blocks instead of doing it all in one. Nothing is allocated after construction.
*/
class StagedFft
{
public:
    explicit StagedFft (int order);

    int getSize() const noexcept            { return size; }
    int getNumSteps() const noexcept        { return columns + rows; }

    /** The frame to transform: getSize() samples, written before start(). */
    float* getInput() noexcept              { return input.data(); }

    /** Begins the transform of the current input. */
    void start() noexcept;

    /** Performs up to maxSteps steps of a started transform; returns the number performed. */
    int advance (int maxSteps) noexcept;

    bool isRunning() const noexcept         { return nextStep < getNumSteps(); }

    /** After the last step: |X[k]| for k = 0 .. getSize() / 2 (unscaled). */
    const float* getMagnitudes() const noexcept  { return magnitudes.data(); }

    /** Abandons a running transform. */
    void cancel() noexcept                  { nextStep = getNumSteps(); }

private:
    void columnStep (int n2) noexcept;
    void rowStep (int k1) noexcept;

    int size, rows, columns; // rows = N1 (length of a column transform), columns = N2
    juce::dsp::FFT columnFft, rowFft;
    std::vector<float> input, magnitudes;
    std::vector<juce::dsp::Complex<float>> twiddles, matrix, scratchIn, scratchOut;
    int nextStep;
};
