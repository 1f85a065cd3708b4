#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace ZelvarHostTest
{
/** A neutral chain changes samples only by float rounding: a few ulps on a signal of amplitude 0.5
    stay far below 1e-4 (-80 dBFS), while any real colouring (0.1 dB on the same tone is 3e-3)
    stays far above it.
*/
constexpr double defaultPassthroughTolerance = 1.0e-4;

/** A new instance applies every initial parameter value in its first block, and the stages that
    switch then do so through their 35 ms wet ramps, so the comparison starts after about three
    ramp lengths; output must still be finite from the first sample on.
*/
constexpr double settleSeconds = 0.1;

/** The tolerance from ZELVAR_HOST_PASSTHROUGH_TOLERANCE, or the fallback when unset or unreadable. */
inline double passthroughTolerance (double fallback = defaultPassthroughTolerance)
{
    if (const auto* text = std::getenv ("ZELVAR_HOST_PASSTHROUGH_TOLERANCE"); text != nullptr && *text != '\0')
    {
        char* end = nullptr;
        const auto value = std::strtod (text, &end);

        if (end != text && value >= 0.0)
            return value;
    }

    return fallback;
}

/** A two-tone test signal whose channels differ, so a swap or a mono sum would show. */
inline float testSignal (int channel, int sample, double sampleRate)
{
    const auto frequency = channel == 0 ? 1000.0 : 220.0;
    const auto amplitude = channel == 0 ? 0.5 : 0.25;
    return static_cast<float> (amplitude * std::sin (2.0 * M_PI * frequency * sample / sampleRate));
}

/** What a neutral instance put out, compared with the test signal it was given: every sample
    finite, the output not silent, and once the latency and the settling time are past, every
    sample within the tolerance of the input sample it answers. Output goes in sample by sample,
    as each host test reads its own buffers.
*/
class PassthroughCheck
{
public:
    PassthroughCheck (double sampleRate, int latencySamples)
        : rate (sampleRate),
          latency (latencySamples),
          firstCompared (latencySamples + static_cast<int> (settleSeconds * sampleRate))
    {
    }

    /** The first output sample compared with the input: a run must be longer than this. */
    int firstComparedSample() const { return firstCompared; }

    /** Output sample `sample` (counted from the first the host received) of a channel. */
    void add (int channel, int sample, float value)
    {
        if (! std::isfinite (value))
        {
            ++nonFinite;
            return;
        }

        energy += static_cast<double> (value) * value;

        if (sample >= firstCompared)
        {
            ++compared;
            largestDifference = std::max (largestDifference,
                                          std::abs (static_cast<double> (value - testSignal (channel, sample - latency, rate))));
        }
    }

    void expectPassedThrough() const
    {
        EXPECT_EQ (nonFinite, 0);
        EXPECT_GT (energy, 0.0) << "the output is silent";
        EXPECT_GT (compared, 0) << "nothing came after settling";
        EXPECT_LE (largestDifference, passthroughTolerance()) << "a neutral instance must pass its input through";
    }

private:
    double rate;
    int latency, firstCompared;
    int nonFinite = 0;
    long compared = 0;
    double energy = 0.0, largestDifference = 0.0;
};

/** A sample rate and block size a host runs the plug-in at. */
struct ProcessCase
{
    double sampleRate;
    int blockSize;
};

// Keeps the test names that ctest records the same from run to run.
inline void PrintTo (const ProcessCase& processCase, std::ostream* stream)
{
    *stream << processCase.sampleRate << " Hz, blocks of " << processCase.blockSize;
}

/** Both common rates, each with short and long blocks. */
inline auto processCases()
{
    return ::testing::Values (ProcessCase { 44100.0, 64 }, ProcessCase { 44100.0, 512 },
                              ProcessCase { 48000.0, 64 }, ProcessCase { 48000.0, 512 });
}

inline std::string processCaseName (const ::testing::TestParamInfo<ProcessCase>& testInfo)
{
    return std::to_string (static_cast<int> (testInfo.param.sampleRate)) + "Hz_"
           + std::to_string (testInfo.param.blockSize);
}
} // namespace ZelvarHostTest
