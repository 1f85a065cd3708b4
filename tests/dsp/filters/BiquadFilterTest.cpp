#include "dsp/filters/BiquadFilter.h"

#include "tests/dsp/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

#include <functional>

using namespace FilterTestSupport;

namespace
{
using Complex = std::complex<double>;
using Prototype = std::function<Complex (Complex s)>;

struct Design
{
    int type;
    double frequency, q, gainDb, rate;
};

void prepareFilter (BiquadFilter& filter, const Design& d, int channels = 1)
{
    filter.type = d.type;
    filter.frequency = d.frequency;
    filter.q = d.q;
    filter.gainDb = d.gainDb;
    filter.prepare (makeSpec (d.rate, 512, channels));
}

double filterMagnitude (const BiquadFilter& filter, double hz, double rate)
{
    const auto c = filter.getCoefficients();
    return digitalMagnitude (c.b0, c.b1, c.b2, c.a1, c.a2, hz, rate);
}

/** The analog prototypes, normalised to a corner or centre of 1 rad/s. */
Prototype peakPrototype (double q, double decibels)
{
    const auto V = std::pow (10.0, std::abs (decibels) / 20.0);

    return [q, V, boost = decibels >= 0.0] (Complex s)
    {
        const auto wide = s * s + s * (V / q) + 1.0;
        const auto narrow = s * s + s / q + 1.0;
        return boost ? wide / narrow : narrow / wide;
    };
}

Prototype shelfPrototype (bool low, double q, double decibels)
{
    const auto A = std::pow (10.0, decibels / 40.0);
    const auto k = std::sqrt (A) * 2.0 * std::sinh (std::log (2.0) / (2.0 * q));

    return [low, A, k] (Complex s)
    {
        return low ? A * (s * s + k * s + A) / (A * s * s + k * s + 1.0)
                   : A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
    };
}

struct BilinearCase
{
    const char* name;
    Design design;
    Prototype prototype;
};

void PrintTo (const BilinearCase& bilinearCase, std::ostream* stream)
{
    *stream << bilinearCase.name;
}

class BilinearDesign : public ::testing::TestWithParam<BilinearCase> {};
} // namespace

TEST_P (BilinearDesign, MatchesItsWarpedAnalogPrototype)
{
    const auto& [name, d, prototype] = GetParam();
    BiquadFilter filter;
    prepareFilter (filter, d);

    for (auto ratio : { 0.05, 0.25, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0 })
    {
        const auto hz = d.frequency * ratio;

        if (hz >= d.rate * 0.45)
            continue;

        const auto expected = toDecibels (std::abs (prototype (Complex (0.0, warpedFrequency (hz, d.frequency, d.rate)))));
        EXPECT_NEAR (toDecibels (filterMagnitude (filter, hz, d.rate)), expected, 1.0e-5) << name << " at " << hz;

        if (d.type != BiquadFilter::peak)
        {
            EXPECT_NEAR (toDecibels (filter.getMagnitudeForFrequency ((float) hz)), expected, 1.0e-3) << name << " at " << hz;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Types, BilinearDesign,
    ::testing::Values (
        BilinearCase { "peak +6 Q 0.7", { BiquadFilter::peak, 1000.0, 0.7, 6.0, 48000.0 }, peakPrototype (0.7, 6.0) },
        BilinearCase { "peak -6 Q 4", { BiquadFilter::peak, 3000.0, 4.0, -6.0, 44100.0 }, peakPrototype (4.0, -6.0) },
        BilinearCase { "peak +12 Q 40", { BiquadFilter::peak, 440.0, 40.0, 12.0, 96000.0 }, peakPrototype (40.0, 12.0) },
        BilinearCase { "highPass1", { BiquadFilter::highPass1, 200.0, 0.7, 0.0, 48000.0 }, [] (Complex s) { return s / (s + 1.0); } },
        BilinearCase { "highPass2 Q 0.707", { BiquadFilter::highPass2, 80.0, 0.7071, 0.0, 48000.0 }, [] (Complex s) { return s * s / (s * s + s / 0.7071 + 1.0); } },
        BilinearCase { "highPass2 Q 3 at 192k", { BiquadFilter::highPass2, 20.0, 3.0, 0.0, 192000.0 }, [] (Complex s) { return s * s / (s * s + s / 3.0 + 1.0); } },
        BilinearCase { "lowShelf +6", { BiquadFilter::lowShelf, 250.0, 0.7071, 6.0, 48000.0 }, shelfPrototype (true, 0.7071, 6.0) },
        BilinearCase { "lowShelf -9 Q 2", { BiquadFilter::lowShelf, 120.0, 2.0, -9.0, 44100.0 }, shelfPrototype (true, 2.0, -9.0) },
        BilinearCase { "highShelf +6", { BiquadFilter::highShelf, 5000.0, 0.7071, 6.0, 48000.0 }, shelfPrototype (false, 0.7071, 6.0) },
        BilinearCase { "highShelf -12 Q 3.5", { BiquadFilter::highShelf, 8000.0, 3.5, -12.0, 96000.0 }, shelfPrototype (false, 3.5, -12.0) }),
    [] (const ::testing::TestParamInfo<BilinearCase>& caseInfo)
    {
        // Stable names (gtest would print the case's bytes), so ctest can find each case again.
        std::string name;
        for (const auto* c = caseInfo.param.name; *c != 0; ++c)
            name += *c == '+' ? std::string ("plus") : *c == '-' ? std::string ("minus")
                  : std::isalnum ((unsigned char) *c) != 0 ? std::string (1, *c) : std::string ("_");
        return name;
    });

TEST (BiquadShelf, GainAtDcCornerAndNyquist)
{
    struct Case { int type; double gainDb, dcDb, cornerDb, nyquistDb; };

    for (auto [type, g, dc, corner, nyquist] : { Case { BiquadFilter::lowShelf, 6.0, 6.0, 3.0, 0.0 },
                                                 Case { BiquadFilter::lowShelf, -10.0, -10.0, -5.0, 0.0 },
                                                 Case { BiquadFilter::highShelf, 6.0, 0.0, 3.0, 6.0 },
                                                 Case { BiquadFilter::highShelf, -18.0, 0.0, -9.0, -18.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { type, 1000.0, 1.3, g, 48000.0 });

        EXPECT_NEAR (toDecibels (filterMagnitude (filter, 0.0, 48000.0)), dc, 1.0e-6) << type << " " << g;
        EXPECT_NEAR (toDecibels (filterMagnitude (filter, 1000.0, 48000.0)), corner, 1.0e-6) << type << " " << g;
        EXPECT_NEAR (toDecibels (filterMagnitude (filter, 24000.0, 48000.0)), nyquist, 1.0e-6) << type << " " << g;
    }
}

TEST (BiquadMatchedPeak, FollowsTheAnalogPeakAndHasItsExtremumAtTheCentre)
{
    struct Case { double f0, q, g, rate; };

    for (auto [f0, q, g, rate] : { Case { 1000.0, 10.0, 6.0, 48000.0 }, Case { 1000.0, 10.0, -6.0, 48000.0 },
                                   Case { 200.0, 0.7, 12.0, 44100.0 }, Case { 5000.0, 2.0, -15.0, 96000.0 },
                                   Case { 12000.0, 1.0, 9.0, 48000.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { BiquadFilter::matchedPeak, f0, q, g, rate });
        const auto prototype = peakPrototype (q, g);

        EXPECT_NEAR (toDecibels (filterMagnitude (filter, f0, rate)), g, 1.0e-6) << f0 << " " << g;
        EXPECT_NEAR (toDecibels (filterMagnitude (filter, 0.0, rate)), 0.0, 1.0e-6) << f0 << " " << g;

        const auto centre = filterMagnitude (filter, f0, rate);

        for (auto detune : { 0.999, 1.001 })
        {
            const auto beside = filterMagnitude (filter, f0 * detune, rate);
            EXPECT_TRUE (g > 0.0 ? beside < centre : beside > centre) << f0 << " " << g << " x " << detune;
        }

        for (auto ratio : { 0.5, 0.95, 1.05, 2.0 })
        {
            const auto hz = f0 * ratio;

            if (hz >= rate / 4.0)
                continue;

            const auto expected = toDecibels (std::abs (prototype (Complex (0.0, ratio))));
            const auto tolerance = hz < rate / 8.0 ? 0.02 : 0.3;
            EXPECT_NEAR (toDecibels (filterMagnitude (filter, hz, rate)), expected, tolerance) << f0 << " " << g << " at " << hz;
        }
    }
}

TEST (BiquadMatchedPeak, ReferencePointsAtOneKilohertz)
{
    BiquadFilter filter;
    prepareFilter (filter, { BiquadFilter::matchedPeak, 1000.0, 10.0, 6.0, 48000.0 });

    EXPECT_NEAR (toDecibels (filter.getMagnitudeForFrequency (1000.0f)), 6.000, 0.0005);
    EXPECT_NEAR (toDecibels (filter.getMagnitudeForFrequency (950.0f)), 3.895, 0.005);
}

TEST (BiquadMatchedLowPass, SecondOrderMatchesItsPrototypeAtDcAndASixthAndAThirdOfTheRate)
{
    struct Case { double f0, q, rate; };

    for (auto [f0, q, rate] : { Case { 1000.0, 0.7071, 48000.0 }, Case { 8000.0, 2.0, 44100.0 },
                                Case { 150.0, 0.4, 48000.0 }, Case { 15000.0, 5.0, 96000.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { BiquadFilter::matchedLowPass2, f0, q, 0.0, rate });

        for (auto hz : { 0.0, rate / 6.0, rate / 3.0 })
        {
            const auto w = 2.0 * pi * hz / rate, w0 = 2.0 * pi * f0 / rate;
            const auto expected = std::abs (w0 * w0 / Complex (w0 * w0 - w * w, w * w0 / q));
            EXPECT_NEAR (filterMagnitude (filter, hz, rate), expected, 1.0e-9 + expected * 1.0e-9) << f0 << " at " << hz;
        }
    }
}

TEST (BiquadMatchedLowPass, FirstOrderIsUnityAtDcHalfPowerAtItsCornerAndMatchedAtNyquist)
{
    for (auto [f0, rate] : { std::pair { 1000.0, 48000.0 }, std::pair { 10000.0, 44100.0 }, std::pair { 50.0, 96000.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { BiquadFilter::matchedLowPass1, f0, 0.7, 0.0, rate });

        EXPECT_NEAR (filterMagnitude (filter, 0.0, rate), 1.0, 1.0e-12);
        EXPECT_NEAR (filterMagnitude (filter, rate / 2.0, rate), 1.0 / std::sqrt (1.0 + std::pow (rate / 2.0 / f0, 2.0)), 1.0e-9);
        EXPECT_NEAR (filter.getMagnitudeForFrequency ((float) f0), 1.0 / std::sqrt (2.0), 1.0e-6);
    }
}

TEST (BiquadBandPass, BandwidthFieldGivesUnityPeakAndTheTextbookShape)
{
    struct Case { double f0, bandwidth, rate; };

    for (auto [f0, bandwidth, rate] : { Case { 440.0, 40.0, 48000.0 }, Case { 2000.0, 300.0, 44100.0 }, Case { 60.0, 10.0, 96000.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { BiquadFilter::bandPassBw, f0, bandwidth, 0.0, rate });

        // The half-power points lie the bandwidth apart, found on the section's own response.
        auto halfPowerPoint = [&] (double low, double high, bool rising)
        {
            for (int step = 0; step < 100; ++step)
            {
                const auto mid = 0.5 * (low + high);
                const auto above = filterMagnitude (filter, mid, rate) > 1.0 / std::sqrt (2.0);
                (above == rising ? high : low) = mid;
            }

            return 0.5 * (low + high);
        };

        const auto lowerEdge = halfPowerPoint (1.0, f0, true);
        const auto upperEdge = halfPowerPoint (f0, rate / 2.0 - 1.0, false);
        EXPECT_NEAR (upperEdge - lowerEdge, bandwidth, bandwidth * 1.0e-9) << f0;
        EXPECT_NEAR (filterMagnitude (filter, f0, rate), 1.0, 1.0e-9) << f0;

        const auto t = std::tan (pi * bandwidth / rate);

        for (auto hz : { f0 * 0.5, f0 - bandwidth / 2.0, f0, f0 + bandwidth / 2.0, f0 * 3.0 })
        {
            const auto w = 2.0 * pi * hz / rate, w0 = 2.0 * pi * f0 / rate;
            const auto detune = (std::cos (w) - std::cos (w0)) / (t * std::sin (w));
            const auto expected = 1.0 / std::sqrt (1.0 + detune * detune);
            EXPECT_NEAR (filter.getMagnitudeForFrequency ((float) hz), expected, 1.0e-5) << f0 << " at " << hz;
        }

        EXPECT_NEAR (filterMagnitude (filter, 0.0, rate), 0.0, 1.0e-12);
    }
}

TEST (BiquadPeak, BoostAndCutOfTheSameSizeAreMirrorImages)
{
    BiquadFilter boost, cut;
    prepareFilter (boost, { BiquadFilter::peak, 700.0, 3.0, 6.0, 48000.0 });
    prepareFilter (cut, { BiquadFilter::peak, 700.0, 3.0, -6.0, 48000.0 });

    for (auto hz : { 50.0, 300.0, 650.0, 700.0, 800.0, 5000.0, 20000.0 })
        EXPECT_NEAR (toDecibels (filterMagnitude (boost, hz, 48000.0)), -toDecibels (filterMagnitude (cut, hz, 48000.0)), 1.0e-9) << hz;
}

TEST (BiquadIdentity, UndesignedAndZeroGainSectionsPassTheSignalExactly)
{
    struct Case { int type; double gain; };

    for (auto [type, gain] : { Case { 0, 0.0 }, Case { BiquadFilter::peak, 0.0 } })
    {
        BiquadFilter filter;
        prepareFilter (filter, { type, 440.0, 20.0, gain, 48000.0 }, 2);
        EXPECT_TRUE (filter.isIdentity());

        juce::Random random (3);
        std::vector<float> left (512), right (512);

        for (size_t i = 0; i < 512; ++i)
        {
            left[i] = random.nextFloat() - 0.5f;
            right[i] = random.nextFloat() - 0.5f;
        }

        const auto inLeft = left, inRight = right;
        float* channels[] = { left.data(), right.data() };
        filter.process (channels, 2, 512);

        EXPECT_EQ (left, inLeft) << type;
        EXPECT_EQ (right, inRight) << type;
    }
}

TEST (BiquadIdentity, SectionTurningIdentityKeepsFilteringUntilItsHistoryHasSettled)
{
    BiquadFilter filter;
    prepareFilter (filter, { BiquadFilter::peak, 1000.0, 10.0, 12.0, 48000.0 });

    std::vector<float> block (512);

    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) std::sin (2.0 * pi * 1000.0 * (double) i / 48000.0);

    float* channels[] = { block.data() };
    filter.process (channels, 1, 512);

    filter.setGainDecibels (0.0f);
    ASSERT_TRUE (filter.isIdentity());

    // The resonator still rings from the boost, so the next sample is not the input.
    std::vector<float> silence (64, 0.0f);
    float* silent[] = { silence.data() };
    filter.process (silent, 1, 64);
    EXPECT_NE (silence.front(), 0.0f);
}

TEST (BiquadSetters, SameValueDoesNotRedesign)
{
    BiquadFilter filter;
    prepareFilter (filter, { BiquadFilter::matchedPeak, 1000.0, 2.0, 3.0, 48000.0 });

    filter.b0 = 123.0;
    filter.setGainDecibels (3.0f);
    filter.setQ (2.0);
    filter.setFrequency (1000.0);
    EXPECT_EQ (filter.b0, 123.0);

    filter.setGainDecibels (3.5f);
    EXPECT_NE (filter.b0, 123.0);
    EXPECT_NEAR (toDecibels (filterMagnitude (filter, 1000.0, 48000.0)), 3.5, 1.0e-6);
}

namespace
{
struct MeasuredCase
{
    const char* name;
    Design design;
    double probe;
    double toleranceDb;
};

class MeasuredResponse : public ::testing::TestWithParam<MeasuredCase> {};
} // namespace

TEST_P (MeasuredResponse, ProcessedSineAgreesWithTheDrawnMagnitude)
{
    const auto& [name, d, probe, tolerance] = GetParam();
    BiquadFilter filter;
    prepareFilter (filter, d, 2);

    const auto measured = toDecibels (measureGain (filter, probe, d.rate, 2));
    EXPECT_NEAR (measured, toDecibels (filter.getMagnitudeForFrequency ((float) probe)), tolerance) << name;
}

INSTANTIATE_TEST_SUITE_P (
    Types, MeasuredResponse,
    ::testing::Values (
        MeasuredCase { "matchedPeak", { BiquadFilter::matchedPeak, 1000.0, 4.0, 9.0, 48000.0 }, 1100.0, 0.01 },
        MeasuredCase { "lowShelf", { BiquadFilter::lowShelf, 300.0, 0.7, -8.0, 48000.0 }, 200.0, 0.01 },
        MeasuredCase { "highShelf", { BiquadFilter::highShelf, 4000.0, 0.7, 5.0, 44100.0 }, 6000.0, 0.01 },
        MeasuredCase { "highPass2", { BiquadFilter::highPass2, 500.0, 2.0, 0.0, 48000.0 }, 400.0, 0.01 },
        MeasuredCase { "bandPassBw", { BiquadFilter::bandPassBw, 440.0, 40.0, 0.0, 48000.0 }, 450.0, 0.01 },
        MeasuredCase { "peak, drawn from its prototype", { BiquadFilter::peak, 1000.0, 6.5, -3.0, 48000.0 }, 1030.0, 0.05 },
        MeasuredCase { "matchedLowPass2, drawn from its prototype", { BiquadFilter::matchedLowPass2, 2000.0, 0.7071, 0.0, 48000.0 }, 3000.0, 0.05 },
        MeasuredCase { "matchedLowPass1, drawn from its prototype", { BiquadFilter::matchedLowPass1, 2000.0, 0.7071, 0.0, 48000.0 }, 1000.0, 0.05 }));

namespace
{
class OutOfRangeDesign : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P (OutOfRangeDesign, FrequenciesAtOrAboveNyquistStayStable)
{
    const auto type = GetParam();

    for (auto rate : { 22050.0, 32000.0, 44100.0 })
    {
        for (auto hz : { rate * 0.5, rate * 0.6, 22000.0, 0.0, -5.0 })
        {
            BiquadFilter filter;
            prepareFilter (filter, { type, hz, type == BiquadFilter::bandPassBw ? rate : 8.0, 12.0, rate }, 2);

            juce::Random random (11);
            std::vector<float> left (4096), right (4096);
            float peak = 0.0f;

            for (int block = 0; block < 8; ++block)
            {
                for (size_t i = 0; i < left.size(); ++i)
                {
                    left[i] = random.nextFloat() * 2.0f - 1.0f;
                    right[i] = (i % 2 == 0) ? 1.0f : -1.0f;
                }

                float* channels[] = { left.data(), right.data() };
                filter.process (channels, 2, 4096);

                for (size_t i = 0; i < left.size(); ++i)
                    peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }

            EXPECT_TRUE (std::isfinite (peak)) << type << " " << hz << " " << rate;
            EXPECT_LT (peak, 100.0f) << type << " " << hz << " " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Types, OutOfRangeDesign,
                          ::testing::Values (BiquadFilter::highPass1, BiquadFilter::highPass2, BiquadFilter::peak,
                                             BiquadFilter::matchedPeak, BiquadFilter::matchedLowPass1,
                                             BiquadFilter::matchedLowPass2, BiquadFilter::bandPassBw,
                                             BiquadFilter::lowShelf, BiquadFilter::highShelf));

TEST (BiquadRecovery, NonFiniteInputDoesNotLeaveTheSectionStuck)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        BiquadFilter filter;
        prepareFilter (filter, { BiquadFilter::matchedPeak, 500.0, 3.0, 6.0, 48000.0 }, 2);

        std::vector<float> left (256, 0.25f), right (256, 0.25f);
        left[10] = bad;
        float* channels[] = { left.data(), right.data() };
        filter.process (channels, 2, 256);

        std::fill (left.begin(), left.end(), 0.25f);
        std::fill (right.begin(), right.end(), 0.25f);
        filter.process (channels, 2, 256);

        for (auto sample : left)
            ASSERT_TRUE (std::isfinite (sample));

        EXPECT_TRUE (std::isfinite (filter.processSample (bad, 1)) == false);
        EXPECT_TRUE (std::isfinite (filter.processSample (0.25f, 1)));
    }
}

TEST (BiquadStereo, EachChannelOfAPairIsFilteredExactlyAsIfAlone)
{
    for (auto type : { (int) BiquadFilter::matchedPeak, (int) BiquadFilter::highPass2, (int) BiquadFilter::lowShelf })
    {
        BiquadFilter pair, leftAlone, rightAlone;
        const Design d { type, 700.0, 2.0, -5.0, 44100.0 };
        prepareFilter (pair, d, 2);
        prepareFilter (leftAlone, d, 1);
        prepareFilter (rightAlone, d, 1);

        juce::Random random (21);

        for (int block = 0; block < 4; ++block)
        {
            std::vector<float> left (300), right (300);

            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = random.nextFloat() - 0.5f;
                right[i] = random.nextFloat() - 0.5f;
            }

            auto leftReference = left, rightReference = right;
            float* both[] = { left.data(), right.data() };
            float* leftOnly[] = { leftReference.data() };
            float* rightOnly[] = { rightReference.data() };

            pair.process (both, 2, 300);
            leftAlone.process (leftOnly, 1, 300);
            rightAlone.process (rightOnly, 1, 300);

            EXPECT_EQ (left, leftReference) << type;
            EXPECT_EQ (right, rightReference) << type;
        }
    }
}

TEST (BiquadSetters, CoefficientsDependOnlyOnTheCurrentSettingsNotOnThePathToThem)
{
    // A section redesigned through many gains, then moved in frequency and rate, must end with
    // exactly the coefficients of a section set up at the final values in one go: nothing worked
    // out for an earlier frequency or rate may linger.
    const int types[] { BiquadFilter::highPass1, BiquadFilter::highPass2, BiquadFilter::peak, BiquadFilter::matchedPeak,
                        BiquadFilter::matchedLowPass1, BiquadFilter::matchedLowPass2, BiquadFilter::bandPassBw,
                        BiquadFilter::lowShelf, BiquadFilter::highShelf };

    for (const auto type : types)
    {
        BiquadFilter travelled;
        prepareFilter (travelled, { type, 300.0, 1.5, -4.0, 44100.0 });

        for (int step = 0; step < 40; ++step)
            travelled.setGainDecibels (-12.0f + 0.6f * (float) step);

        travelled.setFrequency (2500.0);
        travelled.setGainDecibels (-7.25f);
        travelled.prepare (makeSpec (96000.0, 512, 1));
        travelled.setGainDecibels (5.5f);

        BiquadFilter direct;
        prepareFilter (direct, { type, 2500.0, 1.5, 5.5, 96000.0 });

        const auto a = travelled.getCoefficients(), b = direct.getCoefficients();
        EXPECT_EQ (a.b0, b.b0) << type;
        EXPECT_EQ (a.b1, b.b1) << type;
        EXPECT_EQ (a.b2, b.b2) << type;
        EXPECT_EQ (a.a1, b.a1) << type;
        EXPECT_EQ (a.a2, b.a2) << type;

        if (type == BiquadFilter::peak || type == BiquadFilter::matchedPeak)
        {
            EXPECT_NEAR (toDecibels (filterMagnitude (travelled, 2500.0, 96000.0)), 5.5, 1.0e-6) << type;
        }
    }
}
