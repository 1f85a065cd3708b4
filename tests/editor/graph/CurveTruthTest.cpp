#include "tests/editor/support/GraphTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace
{
using ZelvarTest::GraphTestRig;

constexpr int numProbes = 20;
constexpr double probeAmplitude = 0.001;
constexpr int settleSamples = 48000;
constexpr int measureSamples = 48000;
constexpr int cMajor = 0xAB5;

/** Solves the normal equations of a least-squares fit (Cholesky, in place). */
std::vector<double> solve (std::vector<double> a, std::vector<double> b, int n)
{
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < j; ++k)
            a[(size_t) (j * n + j)] -= a[(size_t) (j * n + k)] * a[(size_t) (j * n + k)];

        a[(size_t) (j * n + j)] = std::sqrt (a[(size_t) (j * n + j)]);

        for (int i = j + 1; i < n; ++i)
        {
            for (int k = 0; k < j; ++k)
                a[(size_t) (i * n + j)] -= a[(size_t) (i * n + k)] * a[(size_t) (j * n + k)];

            a[(size_t) (i * n + j)] /= a[(size_t) (j * n + j)];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < i; ++k)
            b[(size_t) i] -= a[(size_t) (i * n + k)] * b[(size_t) k];

        b[(size_t) i] /= a[(size_t) (i * n + i)];
    }

    for (int i = n - 1; i >= 0; --i)
    {
        for (int k = i + 1; k < n; ++k)
            b[(size_t) i] -= a[(size_t) (k * n + i)] * b[(size_t) k];

        b[(size_t) i] /= a[(size_t) (i * n + i)];
    }

    return b;
}

/** Plays the sum of one sine per probe frequency through the processor (the chain is linear at
    this level) and returns each sine's gain in dB, from a least-squares fit of the settled output. */
std::vector<double> measureGains (GraphTestRig& rig, const std::vector<double>& frequencies)
{
    const auto numSines = (int) frequencies.size();
    const auto n = 2 * numSines;
    std::vector<double> normal ((size_t) (n * n), 0.0), rhs ((size_t) n, 0.0), basis ((size_t) n);

    GraphTestRig::onAudioThread ([&]
    {
    juce::AudioBuffer<float> buffer (2, GraphTestRig::blockSize);
    juce::MidiBuffer midi;
    long long t = 0;

    while (t < settleSamples + measureSamples)
    {
        for (int i = 0; i < GraphTestRig::blockSize; ++i)
        {
            double x = 0.0;

            for (const auto f : frequencies)
                x += probeAmplitude * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) (t + i) / GraphTestRig::rate);

            buffer.setSample (0, i, (float) x);
            buffer.setSample (1, i, (float) x);
        }

        rig.processor.processBlock (buffer, midi);

        for (int i = 0; i < GraphTestRig::blockSize; ++i, ++t)
        {
            if (t < settleSamples)
                continue;

            for (int k = 0; k < numSines; ++k)
            {
                const auto phase = 2.0 * juce::MathConstants<double>::pi * frequencies[(size_t) k] * (double) t / GraphTestRig::rate;
                basis[(size_t) (2 * k)] = std::sin (phase);
                basis[(size_t) (2 * k + 1)] = std::cos (phase);
            }

            const auto y = (double) buffer.getSample (0, i);

            for (int r = 0; r < n; ++r)
            {
                rhs[(size_t) r] += basis[(size_t) r] * y;

                for (int c = 0; c <= r; ++c)
                    normal[(size_t) (r * n + c)] += basis[(size_t) r] * basis[(size_t) c];
            }
        }
    }
    });

    for (int r = 0; r < n; ++r)
        for (int c = r + 1; c < n; ++c)
            normal[(size_t) (r * n + c)] = normal[(size_t) (c * n + r)];

    const auto fit = solve (normal, rhs, n);
    std::vector<double> gains;

    for (int k = 0; k < numSines; ++k)
    {
        const auto amplitude = std::hypot (fit[(size_t) (2 * k)], fit[(size_t) (2 * k + 1)]);
        gains.push_back (20.0 * std::log10 (juce::jmax (1.0e-12, amplitude / probeAmplitude)));
    }

    return gains;
}

struct CurveCase
{
    const char* name;
    std::function<void (GraphTestRig&)> setUp;
};

void peakBand (GraphTestRig& rig, int band, float hz, float gain, float q)
{
    rig.setBand (band, { { "filter_mode_", 6.0f }, { "node_center_", hz }, { "gain_", gain }, { "q_fact_", q },
                         { "power_", 1.0f } });
}

const CurveCase curveCases[] = {
    { "Peak", [] (GraphTestRig& rig) { peakBand (rig, 0, 1000.0f, 9.0f, 50.0f); } },
    { "LowCutOrder4", [] (GraphTestRig& rig)
      {
          rig.setBand (1, { { "filter_mode_", 0.0f }, { "node_center_", 200.0f }, { "filter_order_", 4.0f },
                            { "q_fact_", 60.0f }, { "power_", 1.0f } });
      } },
    { "MagicLowShelf", [] (GraphTestRig& rig)
      {
          rig.setBand (2, { { "filter_mode_", 3.0f }, { "node_center_", 300.0f }, { "gain_", 8.0f }, { "q_fact_", 50.0f },
                            { "power_", 1.0f } });
      } },
    { "HarmonicPeakInCMajor", [] (GraphTestRig& rig)
      {
          rig.setScale (3, cMajor);
          // High notes, where a bilinear peak's response departs from its analog prototype.
          rig.setBand (3, { { "filter_mode_", 7.0f }, { "node_center_", 5000.0f }, { "window_width_", 2.0f },
                            { "window_q_", 1.0f }, { "gain_", 12.0f }, { "q_fact_", 50.0f }, { "power_", 1.0f } });
      } },
    { "TwoBandsPastTheTop", [] (GraphTestRig& rig)
      {
          peakBand (rig, 4, 1000.0f, 18.0f, 20.0f);
          peakBand (rig, 5, 1000.0f, 18.0f, 20.0f);
      } },
};

class CurveTellsTheTruth : public ::testing::TestWithParam<CurveCase> {};
} // namespace

TEST_P (CurveTellsTheTruth, CurveEqualsTheMeasuredResponseWithinTheDisplayRange)
{
    GraphTestRig rig;
    GetParam().setUp (rig);
    rig.process (4);
    rig.graph->runFullUpdate();

    const auto& columns = rig.graph->getColumnFrequencies();
    const auto& curve = rig.graph->getCurveColumn();
    ASSERT_EQ (columns.size(), 1313u);

    std::vector<double> frequencies;
    std::vector<size_t> probeColumns;

    // Half the probes spread over the axis, half where the curve departs furthest from 0 dB
    // (the flanks and tops of narrow peaks are where a wrong curve shows).
    auto isNearProbe = [&probeColumns] (size_t column)
    {
        return std::any_of (probeColumns.begin(), probeColumns.end(),
                            [column] (size_t p) { return (p > column ? p - column : column - p) < 3; });
    };

    for (int k = 0; k < numProbes / 2; ++k)
        probeColumns.push_back ((size_t) juce::roundToInt ((double) k * (double) (columns.size() - 1) / (numProbes / 2 - 1)));

    std::vector<size_t> byDeparture (columns.size());
    std::iota (byDeparture.begin(), byDeparture.end(), size_t { 0 });
    std::stable_sort (byDeparture.begin(), byDeparture.end(),
                      [&curve] (size_t a, size_t b) { return std::abs (curve[a]) > std::abs (curve[b]); });

    for (auto column : byDeparture)
        if ((int) probeColumns.size() < numProbes && ! isNearProbe (column))
            probeColumns.push_back (column);

    for (auto column : probeColumns)
        frequencies.push_back ((double) columns[column]);

    const auto measured = measureGains (rig, frequencies);
    auto largest = -100.0;

    for (int k = 0; k < numProbes; ++k)
    {
        const auto expected = juce::jlimit (-24.0, 24.0, measured[(size_t) k]);
        largest = juce::jmax (largest, measured[(size_t) k]);
        EXPECT_NEAR (curve[probeColumns[(size_t) k]], expected, 0.1)
            << GetParam().name << " at " << frequencies[(size_t) k] << " Hz (measured " << measured[(size_t) k] << " dB)";
    }

    // The case changes the sound somewhere, so the comparison is not between two flat lines.
    EXPECT_GT (std::abs (largest) + std::abs (*std::min_element (measured.begin(), measured.end())), 3.0);
}

INSTANTIATE_TEST_SUITE_P (Settings, CurveTellsTheTruth, ::testing::ValuesIn (curveCases),
                          [] (const ::testing::TestParamInfo<CurveCase>& testCase) { return std::string (testCase.param.name); });
