#pragma once

#include <gtest/gtest.h>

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
