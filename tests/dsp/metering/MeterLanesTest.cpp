#include "dsp/metering/LevelMeters.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The meter pass measures whole groups of samples in vector lanes. Here it is checked against the
// same stretchwise meters written as a plain loop over the samples, and each lane width against
// the other, over signals that reach every corner of the measurement: silence, full scale, DC,
// magnitudes in the float denormal range, non-finite samples, and blocks of 1 sample, odd
// lengths and lengths that split the meters' stretches.

namespace
{
constexpr double rate = 48000.0;
constexpr int renderLength = 3000;
constexpr double decibelsPerOctave = 6.0205999132796239;

enum class Signal
{
    noise,
    silence,
    fullScale,       // +1 and -1 in runs of three
    dc,
    denormals,       // magnitudes far below the floor, down to the smallest denormal
    loudThenDenormal,
    nonFinite        // noise with NaN and infinities sprinkled in
};

const char* signalName (Signal signal)
{
    switch (signal)
    {
        case Signal::noise:             return "noise";
        case Signal::silence:           return "silence";
        case Signal::fullScale:         return "fullScale";
        case Signal::dc:                return "dc";
        case Signal::denormals:         return "denormals";
        case Signal::loudThenDenormal:  return "loudThenDenormal";
        case Signal::nonFinite:         return "nonFinite";
    }

    return "";
}

std::vector<std::vector<float>> makeSignal (Signal signal)
{
    std::vector<std::vector<float>> data (2, std::vector<float> ((size_t) renderLength));
    juce::Random random (99);
    const auto smallestDenormal = std::numeric_limits<float>::denorm_min();

    for (int i = 0; i < renderLength; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& x = data[(size_t) c][(size_t) i];
            const auto noise = random.nextFloat() * 2.0f - 1.0f;

            switch (signal)
            {
                case Signal::noise:      x = noise * (c == 0 ? 0.7f : 0.2f); break;
                case Signal::silence:    x = 0.0f; break;
                case Signal::fullScale:  x = ((i / 3) + c) % 2 == 0 ? 1.0f : -1.0f; break;
                case Signal::dc:         x = c == 0 ? 0.5f : -0.25f; break;
                case Signal::denormals:  x = (float) ((i % 97) + 1) * smallestDenormal * (noise < 0.0f ? -1.0f : 1.0f); break;
                case Signal::loudThenDenormal:
                    x = i < 700 ? noise : noise * 1.0e-39f;
                    break;
                case Signal::nonFinite:
                    x = i % 41 == 3 + c ? std::numeric_limits<float>::quiet_NaN()
                      : i % 53 == 7 ? (c == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity())
                                    : noise * 0.5f;
                    break;
            }
        }
    }

    return data;
}

/** The stretchwise meters as a plain loop over the samples: per stretch the peak and where it
    first comes, the mean square, the mean log2 of the magnitude raised to the floor, and the mean
    of the larger magnitude of the two channels; then the followers step once per stretch. */
struct ReferenceMeters
{
    ReferenceMeters()
    {
        peakHold.setTimes (0.0, 1000.0, 250.0);
        peakHold.setSampleRate (rate);

        for (auto& follower : peaks)
        {
            follower.setRelease (2500.0);
            follower.setSampleRate (rate);
        }

        for (auto& follower : rms)
        {
            follower.setRelease (1000.0);
            follower.setSmoothingTime (300.0);
            follower.setSampleRate (rate);
        }
    }

    void process (const float* left, const float* right, int numSamples)
    {
        const auto floorGain = (float) std::pow (10.0, LevelFollower::defaultFloorDb / 20.0);

        for (int start = 0; start < numSamples; start += MeterSet::stretchLength)
        {
            const auto length = std::min (MeterSet::stretchLength, numSamples - start);
            double peak[2] {}, squares[2] {}, logs[2] {}, larger = 0.0;
            int position[2] {};

            for (int i = 0; i < length; ++i)
            {
                float magnitude[2];

                for (int c = 0; c < 2; ++c)
                {
                    const auto x = (c == 0 ? left : right)[start + i];
                    magnitude[c] = std::isfinite (x) ? std::abs (x) : 0.0f;

                    if (magnitude[c] > peak[c])
                    {
                        peak[c] = magnitude[c];
                        position[c] = i;
                    }

                    squares[c] += (double) magnitude[c] * (double) magnitude[c];
                    logs[c] += std::log2 ((double) std::max (magnitude[c], floorGain));
                }

                larger += std::max (magnitude[0], magnitude[1]);
            }

            held = peakHold.processStretch (std::max (peak[0], peak[1]), larger / length, length);

            for (int c = 0; c < 2; ++c)
            {
                const auto mean = std::max (peaks[c].getFloorDb(), logs[c] / length * decibelsPerOctave);
                peaks[c].processStretch (peaks[c].toDecibels (peak[c]), position[c], mean, length);
                rms[c].processStretch (squares[c] / length, length);
            }
        }
    }

    double held = 0.0;
    PeakHoldFollower peakHold;
    LevelFollower peaks[2];
    RmsFollower rms[2];
};

double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-30));
}

struct Readings
{
    double held, peaks[2], rms[2];
};

Readings read (const MeterSet& meters)
{
    return { meters.getPeakHoldLevel(),
             { meters.getPeakFollower (0).getLevel(), meters.getPeakFollower (1).getLevel() },
             { meters.getRmsFollower (0).getLevel(), meters.getRmsFollower (1).getLevel() } };
}

struct LaneCase
{
    Signal signal;
    int blockSize;
    int channels;

    std::string name() const
    {
        return std::string (signalName (signal)) + " block " + std::to_string (blockSize) + (channels == 1 ? " mono" : " stereo");
    }
};

std::vector<LaneCase> laneCases()
{
    std::vector<LaneCase> cases;
    const Signal signals[] { Signal::noise, Signal::silence, Signal::fullScale, Signal::dc,
                             Signal::denormals, Signal::loudThenDenormal, Signal::nonFinite };

    for (auto signal : signals)
        for (int blockSize : { 1, 3, 7, 63, 64, 65, 130, 512, 1001 })
            cases.push_back ({ signal, blockSize, 2 });

    for (auto signal : { Signal::noise, Signal::fullScale, Signal::nonFinite })
        for (int blockSize : { 1, 5, 67, 512 })
            cases.push_back ({ signal, blockSize, 1 });

    return cases;
}

/** Runs the case through a meter set of the given lanes, calling back after every block. */
template <typename AfterBlock>
void render (const LaneCase& laneCase, MeterSet& meters, AfterBlock&& afterBlock)
{
    const auto data = makeSignal (laneCase.signal);
    meters.setSampleRate (rate);

    for (int start = 0; start < renderLength; start += laneCase.blockSize)
    {
        const auto length = std::min (laneCase.blockSize, renderLength - start);
        const float* channels[] = { data[0].data() + start, data[1].data() + start };
        meters.process (channels, laneCase.channels, length);
        afterBlock (channels[0], laneCase.channels > 1 ? channels[1] : channels[0], length);
    }
}
} // namespace

TEST (MeterLanes, ReadingsStayWithinAThousandthOfADecibelOfThePlainLoop)
{
    for (const auto lanes : { MeterSet::Lanes::widest, MeterSet::Lanes::fourLanes })
    {
        for (const auto& laneCase : laneCases())
        {
            MeterSet meters (lanes);
            ReferenceMeters reference;
            double worst = 0.0;
            bool bothSilent = true;

            render (laneCase, meters, [&] (const float* left, const float* right, int length)
            {
                reference.process (left, right, length);
                const auto readings = read (meters);

                for (int c = 0; c < 2; ++c)
                {
                    worst = std::max (worst, std::abs (readings.peaks[c] - reference.peaks[c].getLevel()));
                    worst = std::max (worst, std::abs (readings.rms[c] - reference.rms[c].getLevel()));
                }

                // The held peak is linear: compared in dB, and exactly where either is silent.
                if (readings.held > 0.0 && reference.held > 0.0)
                    worst = std::max (worst, std::abs (decibels (readings.held) - decibels (reference.held)));
                else
                    EXPECT_EQ (readings.held, reference.held) << laneCase.name();

                bothSilent = bothSilent && readings.held == 0.0;
            });

            EXPECT_LT (worst, 0.001) << laneCase.name() << (lanes == MeterSet::Lanes::widest ? ", widest lanes" : ", four lanes");

            if (laneCase.signal == Signal::fullScale)
            {
                EXPECT_NEAR (meters.getPeakFollower (0).getLevel(), 0.0, 1.0e-9) << laneCase.name();
            }

            if (laneCase.signal == Signal::silence || laneCase.signal == Signal::denormals)
            {
                EXPECT_EQ (meters.getRmsFollower (1).getLevel(), LevelFollower::defaultFloorDb) << laneCase.name();
            }
            else
            {
                EXPECT_FALSE (bothSilent) << laneCase.name();
            }
        }
    }
}

TEST (MeterLanes, EveryLaneWidthPublishesTheSameBits)
{
    // Both channels side by side in eight lanes round every lane as four lanes per channel do.
    for (const auto& laneCase : laneCases())
    {
        MeterSet wide (MeterSet::Lanes::widest), narrow (MeterSet::Lanes::fourLanes);
        std::vector<Readings> wideReadings, narrowReadings;

        render (laneCase, wide, [&] (const float*, const float*, int) { wideReadings.push_back (read (wide)); });
        render (laneCase, narrow, [&] (const float*, const float*, int) { narrowReadings.push_back (read (narrow)); });

        ASSERT_EQ (wideReadings.size(), narrowReadings.size());
        EXPECT_FALSE (narrow.usesWideLanes());

        for (size_t block = 0; block < wideReadings.size(); ++block)
        {
            EXPECT_EQ (std::memcmp (&wideReadings[block], &narrowReadings[block], sizeof (Readings)), 0)
                << laneCase.name() << ", block " << block;

            if (std::memcmp (&wideReadings[block], &narrowReadings[block], sizeof (Readings)) != 0)
                break;
        }
    }
}
