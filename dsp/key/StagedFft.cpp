#include "dsp/key/StagedFft.h"

#include <cmath>

namespace
{
int clampOrder (int order) noexcept    { return juce::jlimit (2, 20, order); }
}

StagedFft::StagedFft (int order)
    : size (1 << clampOrder (order)),
      rows (1 << (clampOrder (order) / 2)),
      columns (size / rows),
      columnFft (clampOrder (order) / 2),
      rowFft (clampOrder (order) - clampOrder (order) / 2),
      input ((size_t) size, 0.0f),
      magnitudes ((size_t) (size / 2 + 1), 0.0f),
      twiddles ((size_t) size),
      matrix ((size_t) size),
      scratchIn ((size_t) juce::jmax (rows, columns)),
      scratchOut ((size_t) juce::jmax (rows, columns)),
      nextStep (columns + rows)
{
    // Same sign as JUCE's forward transform, e^(-2 pi i n k / N).
    for (int n2 = 0; n2 < columns; ++n2)
    {
        for (int k1 = 0; k1 < rows; ++k1)
        {
            const auto phase = -2.0 * juce::MathConstants<double>::pi * (double) n2 * (double) k1 / (double) size;
            twiddles[(size_t) (n2 * rows + k1)] = { (float) std::cos (phase), (float) std::sin (phase) };
        }
    }
}

void StagedFft::start() noexcept
{
    nextStep = 0;
}

int StagedFft::advance (int maxSteps) noexcept
{
    int done = 0;

    while (done < maxSteps && isRunning())
    {
        if (nextStep < columns)
            columnStep (nextStep);
        else
            rowStep (nextStep - columns);

        ++nextStep;
        ++done;
    }

    return done;
}

// With n = columns * n1 + n2 and k = k1 + rows * k2:
// X[k] = sum over n2 of (W_N^(n2 k1) * sum over n1 of x[n] W_rows^(n1 k1)) * W_columns^(n2 k2).
void StagedFft::columnStep (int n2) noexcept
{
    for (int n1 = 0; n1 < rows; ++n1)
        scratchIn[(size_t) n1] = { input[(size_t) (columns * n1 + n2)], 0.0f };

    columnFft.perform (scratchIn.data(), scratchOut.data(), false);

    const auto* twiddleRow = twiddles.data() + (size_t) (n2 * rows);

    for (int k1 = 0; k1 < rows; ++k1)
        matrix[(size_t) (k1 * columns + n2)] = scratchOut[(size_t) k1] * twiddleRow[k1];
}

void StagedFft::rowStep (int k1) noexcept
{
    rowFft.perform (matrix.data() + (size_t) (k1 * columns), scratchOut.data(), false);

    const auto lastBin = size / 2;

    for (int k2 = 0; k2 < columns; ++k2)
    {
        const auto bin = k1 + rows * k2;

        if (bin > lastBin)
            break;

        magnitudes[(size_t) bin] = std::abs (scratchOut[(size_t) k2]);
    }
}
