#include "dsp/key/KeyDetector.h"
#include "dsp/key/StagedFft.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

juce::dsp::ProcessSpec makeSpec (double sampleRate, int numChannels, int blockSize)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

double midiToHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

// A chord progression in a key as sine mixtures: each chord is a triad in the fourth octave
// over its root in the second, with a weak second harmonic on every note.
std::vector<float> renderProgression (int keyRoot, bool minor, double sampleRate, double secondsPerChord)
{
    const std::vector<int> majorDegrees { 0, 2, 4, 5, 7, 9, 11 };
    const std::vector<int> minorDegrees { 0, 2, 3, 5, 7, 8, 10 };
    const auto& scale = minor ? minorDegrees : majorDegrees;

    // I IV V I vi IV V I (or i iv v i VI iv v i), as scale steps of the chord roots.
    const std::vector<int> chordSteps = minor ? std::vector<int> { 0, 3, 4, 0, 5, 3, 4, 0 }
                                              : std::vector<int> { 0, 3, 4, 0, 5, 3, 4, 0 };

    const auto samplesPerChord = (int) (secondsPerChord * sampleRate);
    std::vector<float> signal ((size_t) samplesPerChord * chordSteps.size(), 0.0f);

    for (size_t chord = 0; chord < chordSteps.size(); ++chord)
    {
        std::vector<int> notes;

        for (int voice = 0; voice < 3; ++voice)
        {
            const auto step = chordSteps[chord] + 2 * voice;
            notes.push_back (60 + keyRoot + scale[(size_t) (step % 7)] + 12 * (step / 7));
        }

        notes.push_back (36 + keyRoot + scale[(size_t) chordSteps[chord]]);

        for (int i = 0; i < samplesPerChord; ++i)
        {
            const auto t = (double) (chord * (size_t) samplesPerChord + (size_t) i) / sampleRate;
            auto value = 0.0;

            for (auto note : notes)
            {
                const auto hz = midiToHz (note);
                value += 0.1 * std::sin (2.0 * pi * hz * t) + 0.03 * std::sin (4.0 * pi * hz * t);
            }

            signal[chord * (size_t) samplesPerChord + (size_t) i] = (float) value;
        }
    }

    return signal;
}

void feed (KeyDetector& detector, const std::vector<float>& left, const std::vector<float>& right, int blockSize)
{
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const auto length = std::min ((size_t) blockSize, left.size() - start);
        const float* channels[] { left.data() + start, right.data() + start };
        detector.process (juce::dsp::AudioBlock<const float> (channels, 2, length));
    }
}

void feedMono (KeyDetector& detector, const std::vector<float>& signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto length = std::min ((size_t) blockSize, signal.size() - start);
        const float* channels[] { signal.data() + start };
        detector.process (juce::dsp::AudioBlock<const float> (channels, 1, length));
    }
}

std::vector<float> decimate (Decimator& decimator, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> out;

    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto length = std::min ((size_t) blockSize, signal.size() - start);
        const float* channels[] { signal.data() + start };
        const auto block = decimator.process (juce::dsp::AudioBlock<const float> (channels, 1, length));

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            out.push_back (block.getSample (0, (int) i));
    }

    return out;
}

double rms (const std::vector<float>& values, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < values.size(); ++i)
        sum += (double) values[i] * values[i];

    return std::sqrt (sum / (double) (values.size() - from));
}

std::vector<float> sine (double hz, double amplitude, double sampleRate, int length)
{
    std::vector<float> values ((size_t) length);

    for (int i = 0; i < length; ++i)
        values[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / sampleRate));

    return values;
}

struct NoteBand
{
    int start;
    std::vector<double> weights;
};

// The raised-cosine band of one grid note, normalised so that its weights add up to the
// note's frequency.
NoteBand referenceBand (int note, double rate, int fftSize, double bandwidthFactor)
{
    const auto frequency = 32.7032 * std::pow (2.0, note / 12.0);
    const auto centre = frequency / rate * fftSize;
    const auto width = centre * (std::pow (2.0, 1.0 / 12.0) - 1.0) * bandwidthFactor;
    const auto lower = centre - width / 2.0;

    NoteBand band { (int) std::ceil (lower), {} };
    const auto end = (int) std::floor (lower + width);
    double sum = 0.0;

    for (int bin = band.start; bin < end; ++bin)
    {
        band.weights.push_back (1.0 - std::cos (2.0 * pi * (bin - lower) / width));
        sum += band.weights.back();
    }

    for (auto& weight : band.weights)
        weight *= frequency / sum;

    return band;
}

std::vector<float> profileChroma (int candidate, bool withOctaveWeights)
{
    const auto& profile = candidate < 12 ? KeyProfiles::major : KeyProfiles::minor;
    std::vector<float> chroma (72);

    for (int octave = 0; octave < 6; ++octave)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            chroma[(size_t) (octave * 12 + pitchClass)] = profile[(size_t) ((pitchClass - candidate % 12 + 12) % 12)]
                                                          * (withOctaveWeights ? KeyProfiles::octaveWeights[(size_t) octave] : 1.0f);

    return chroma;
}
} // namespace

TEST (KeyEstimate, EveryRotatedProfileNamesItsKey)
{
    const NoteGrid grid;

    for (int candidate = 0; candidate < 24; ++candidate)
    {
        EXPECT_EQ (estimateKey (grid, profileChroma (candidate, false)), candidate) << "plain profile " << candidate;
        EXPECT_EQ (estimateKey (grid, profileChroma (candidate, true)), candidate) << "weighted profile " << candidate;
    }
}

TEST (KeyEstimate, DMajorAndAMinorProfilesScoreAsExpected)
{
    const NoteGrid grid;

    // The plain rotated profile against its octave-weighted template scores about 0.991, and
    // clearly above every other key.
    struct Case { int key; };

    for (const auto c : { Case { 2 }, Case { 21 } })
    {
        const auto chroma = profileChroma (c.key, false);
        const auto scores = scoreKeys (grid, chroma.data(), (int) chroma.size());

        EXPECT_NEAR (scores[(size_t) c.key], 0.991f, 0.001f) << c.key;

        for (int other = 0; other < 24; ++other)
        {
            if (other != c.key)
            {
                EXPECT_LT (scores[(size_t) other], scores[(size_t) c.key] - 0.01f) << c.key << " against " << other;
            }
        }

        EXPECT_EQ (estimateKey (grid, chroma), c.key);
    }
}

TEST (KeyEstimate, ChromaWithoutAUsableValueGivesNoKey)
{
    const NoteGrid grid;
    auto withNan = profileChroma (5, true);
    withNan[17] = std::numeric_limits<float>::quiet_NaN();
    auto withInf = profileChroma (5, true);
    withInf[3] = std::numeric_limits<float>::infinity();

    struct Case { std::string name; std::vector<float> chroma; };

    const std::vector<Case> cases {
        { "all zero", std::vector<float> (72, 0.0f) },
        { "too short", std::vector<float> (60, 1.0f) },
        { "too long", std::vector<float> (84, 1.0f) },
        { "empty", {} },
        { "NaN", withNan },
        { "infinity", withInf }
    };

    for (const auto& c : cases)
        EXPECT_EQ (estimateKey (grid, c.chroma), -1) << c.name;

    EXPECT_EQ (estimateKey (grid, nullptr, 72), -1);
}

TEST (KeyEstimate, HugeButFiniteChromaStillNamesItsKey)
{
    const NoteGrid grid;
    auto chroma = profileChroma (15, false);

    for (auto& value : chroma)
        value *= 1.0e30f;

    EXPECT_EQ (estimateKey (grid, chroma), 15);
}

TEST (KeyEstimate, TiesGoToTheLowerIndex)
{
    struct Case { std::vector<std::pair<int, float>> scores; int expected; };

    const std::vector<Case> cases {
        { {}, -1 },
        { { { 3, 0.5f }, { 7, 0.5f } }, 3 },
        { { { 14, 0.9f }, { 2, 0.9f } }, 2 },
        { { { 23, 0.2f } }, 23 },
        { { { 0, -0.1f } }, 1 },                 // negative scores: the first zero wins
        { { { 4, 0.3f }, { 16, 0.3f }, { 9, 0.31f } }, 9 }
    };

    for (const auto& c : cases)
    {
        std::array<float, 24> scores {};

        for (const auto& [index, value] : c.scores)
            scores[(size_t) index] = value;

        EXPECT_EQ (selectBestCandidate (scores), c.expected);
    }

    std::array<float, 24> allNegative;
    allNegative.fill (-0.25f);
    EXPECT_EQ (selectBestCandidate (allNegative), 0);
}

TEST (StagedFft, MagnitudesMatchJuceTransform)
{
    for (auto order : { 8, 11, 14 })
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const auto size = 1 << order;
        StagedFft staged (order);
        juce::dsp::FFT reference (order);

        std::mt19937 random ((unsigned) order);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::vector<float> data ((size_t) size * 2, 0.0f);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = staged.getInput()[i] = sample (random) + 0.3f * (float) std::sin (0.01 * i);

        staged.start();
        int calls = 0;

        while (staged.isRunning())
        {
            EXPECT_LE (staged.advance (3), 3);
            ++calls;
        }

        EXPECT_EQ (calls, (staged.getNumSteps() + 2) / 3);
        reference.performFrequencyOnlyForwardTransform (data.data(), true);

        float largest = 0.0f;

        for (int bin = 0; bin <= size / 2; ++bin)
            largest = std::max (largest, data[(size_t) bin]);

        for (int bin = 0; bin <= size / 2; ++bin)
            ASSERT_NEAR (staged.getMagnitudes()[bin], data[(size_t) bin], 1.0e-5f * largest) << "bin " << bin;
    }
}

TEST (Decimator, FactorAndRateFollowTheSampleRate)
{
    struct Case { double sampleRate; int factor; double decimatedRate; };

    const std::vector<Case> cases {
        { 44100.0, 10, 4410.0 },
        { 48000.0, 11, 4363.636 },
        { 88200.0, 20, 4410.0 },
        { 96000.0, 22, 4363.636 },
        { 192000.0, 44, 4363.636 },
        { 22050.0, 5, 4410.0 },
        { 4000.0, 1, 4000.0 }
    };

    for (const auto& c : cases)
    {
        Decimator decimator { NoteGrid {} };
        decimator.prepare (makeSpec (c.sampleRate, 2, 512));
        EXPECT_EQ (decimator.getFactor(), c.factor) << c.sampleRate;
        EXPECT_NEAR (decimator.getDecimatedRate(), c.decimatedRate, 0.001) << c.sampleRate;
    }
}

TEST (Decimator, BlocksCarryTheirLeftoverSamples)
{
    Decimator decimator { NoteGrid {} };
    decimator.prepare (makeSpec (48000.0, 1, 512));

    std::vector<float> block (512, 0.1f);
    const float* channels[] { block.data() };
    int total = 0;

    for (int b = 1; b <= 40; ++b)
    {
        const auto out = decimator.process (juce::dsp::AudioBlock<const float> (channels, 1, 512));
        const auto count = (int) out.getNumSamples();
        EXPECT_TRUE (count == 46 || count == 47) << "block " << b << " gave " << count;
        total += count;
        EXPECT_EQ (total, 512 * b / 11) << "after block " << b;
    }
}

TEST (Decimator, PassesNotesAndStopsAliases)
{
    struct Case { double sampleRate; double hz; double minGainDb; double maxGainDb; };

    const std::vector<Case> cases {
        { 44100.0, 110.0, -0.2, 0.2 },
        { 48000.0, 440.0, -0.2, 0.2 },
        { 96000.0, 1000.0, -0.5, 0.5 },
        { 44100.0, 3000.0, -400.0, -40.0 },
        { 48000.0, 6000.0, -400.0, -60.0 },
        { 96000.0, 3500.0, -400.0, -50.0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.hz) + " Hz at " + std::to_string (c.sampleRate));
        Decimator decimator { NoteGrid {} };
        decimator.prepare (makeSpec (c.sampleRate, 1, 256));
        EXPECT_NEAR (decimator.getAntiAliasFrequency(), 1760.0f, 0.1f);

        const auto input = sine (c.hz, 0.5, c.sampleRate, (int) c.sampleRate);
        const auto output = decimate (decimator, input, 256);
        const auto gainDb = 20.0 * std::log10 (rms (output, output.size() / 2) / (0.5 / std::sqrt (2.0)));

        EXPECT_GE (gainDb, c.minGainDb);
        EXPECT_LE (gainDb, c.maxGainDb);
    }
}

TEST (Decimator, AddsChannelsAndSilencesNonFiniteSamples)
{
    Decimator decimator { NoteGrid {} };
    decimator.prepare (makeSpec (44100.0, 2, 441));

    auto left = sine (220.0, 0.25, 44100.0, 44100);
    auto right = left;
    std::vector<float> out;

    for (size_t start = 0; start < left.size(); start += 441)
    {
        if (start == 22050)
        {
            left[start + 3] = std::numeric_limits<float>::quiet_NaN();
            right[start + 7] = std::numeric_limits<float>::infinity();
        }

        const float* channels[] { left.data() + start, right.data() + start };
        const auto block = decimator.process (juce::dsp::AudioBlock<const float> (channels, 2, 441));

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            out.push_back (block.getSample (0, (int) i));
    }

    for (auto value : out)
        ASSERT_TRUE (std::isfinite (value));

    // Two channels of 0.25 add to a tone of 0.5.
    EXPECT_NEAR (rms (out, out.size() * 3 / 4), 0.5 / std::sqrt (2.0), 0.01);
}

TEST (ChromaAnalyser, NoteBandsFollowTheRaisedCosineDesign)
{
    struct Case { double rate; int note; };

    const std::vector<Case> cases { { 4410.0, 0 }, { 4410.0, 35 }, { 4410.0, 71 }, { 4363.636363, 0 }, { 4363.636363, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + " at " + std::to_string (c.rate));
        ChromaAnalyser analyser (NoteGrid {}, 14, 0.8f);
        analyser.prepare (c.rate);

        const auto expected = referenceBand (c.note, c.rate, 16384, 0.8);
        ASSERT_EQ (analyser.getStartBin (c.note), expected.start);
        ASSERT_EQ (analyser.getBinCount (c.note), (int) expected.weights.size());

        // Single precision near the zeros of the bump is good to a fraction of its peak.
        const auto peak = *std::max_element (expected.weights.begin(), expected.weights.end());

        for (size_t i = 0; i < expected.weights.size(); ++i)
            EXPECT_NEAR (analyser.getWeights (c.note)[i], expected.weights[i], 1.0e-4 * peak) << "bin " << i;
    }

    // The lowest note at 4410 Hz: centre bin 121.50, width 5.78, so bins 119 to 123.
    ChromaAnalyser analyser (NoteGrid {}, 14, 0.8f);
    analyser.prepare (4410.0);
    EXPECT_EQ (analyser.getStartBin (0), 119);
    EXPECT_EQ (analyser.getBinCount (0), 5);
}

TEST (ChromaAnalyser, AFrameFollowsEveryFullHop)
{
    struct Case { int inputSamples; int expectedFrames; };

    // At 44.1 kHz every 10 input samples give one decimated sample; a frame needs more than
    // 4096 queued decimated samples.
    const std::vector<Case> cases { { 0, 0 }, { 40960, 0 }, { 40970, 1 }, { 81920, 1 }, { 81930, 2 }, { 441000, 10 } };

    for (const auto& c : cases)
    {
        KeyDetector detector;
        detector.prepare (makeSpec (44100.0, 1, 64));
        detector.reset();
        feedMono (detector, std::vector<float> ((size_t) c.inputSamples, 0.01f), 64);
        detector.finishPendingWork();

        EXPECT_EQ (detector.getFrameCount(), c.expectedFrames) << c.inputSamples << " samples";
        EXPECT_FALSE (detector.hasPendingWork());
    }
}

TEST (ChromaAnalyser, AverageMatchesFramesComputedAtOnce)
{
    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (sampleRate));
        const auto signal = renderProgression (2, false, sampleRate, 1.0);

        KeyDetector detector;
        detector.prepare (makeSpec (sampleRate, 1, 64));
        detector.reset();
        feedMono (detector, signal, 64);
        detector.finishPendingWork();

        Decimator decimator { NoteGrid {} };
        decimator.prepare (makeSpec (sampleRate, 1, 64));
        const auto decimated = decimate (decimator, signal, 64);
        const auto rate = decimator.getDecimatedRate();

        // Every hop of 4096: window the newest 16384 samples (Blackman, scaled to a mean of 1),
        // take the magnitude spectrum / N and collect each note's band.
        constexpr int size = 16384, hop = 4096;
        std::vector<double> windowTable (size);
        double windowSum = 0.0;

        for (int i = 0; i < size; ++i)
        {
            windowTable[(size_t) i] = 0.42 - 0.5 * std::cos (2.0 * pi * i / (size - 1)) + 0.08 * std::cos (4.0 * pi * i / (size - 1));
            windowSum += windowTable[(size_t) i];
        }

        std::vector<NoteBand> bands;

        for (int note = 0; note < 72; ++note)
            bands.push_back (referenceBand (note, rate, size, 0.8));

        juce::dsp::FFT fft (14);
        std::vector<float> history (size, 0.0f), work (2 * size);
        std::vector<double> sum (72, 0.0);
        int frames = 0;

        for (size_t position = 0; decimated.size() - position > (size_t) hop; position += hop)
        {
            std::copy (history.begin() + hop, history.end(), history.begin());
            std::copy_n (decimated.begin() + (long) position, hop, history.end() - hop);

            for (int i = 0; i < size; ++i)
                work[(size_t) i] = (float) (history[(size_t) i] * windowTable[(size_t) i] * size / windowSum);

            fft.performFrequencyOnlyForwardTransform (work.data(), true);

            for (int note = 0; note < 72; ++note)
                for (size_t i = 0; i < bands[(size_t) note].weights.size(); ++i)
                    sum[(size_t) note] += work[(size_t) bands[(size_t) note].start + i] / size * bands[(size_t) note].weights[i];

            ++frames;
        }

        ASSERT_EQ (detector.getFrameCount(), frames);
        ASSERT_GT (frames, 0);

        std::array<float, 72> average {};
        detector.getAverageChroma (average.data());
        double largest = 0.0;

        for (auto value : sum)
            largest = std::max (largest, value / frames);

        for (int note = 0; note < 72; ++note)
            EXPECT_NEAR (average[(size_t) note], sum[(size_t) note] / frames, 1.0e-3 * largest) << "note " << note;
    }
}

TEST (ChromaAnalyser, NoBlockPaysForAWholeTransform)
{
    for (auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (sampleRate));
        KeyDetector detector;
        detector.prepare (makeSpec (sampleRate, 1, 64));
        detector.reset();

        const auto signal = sine (330.0, 0.3, sampleRate, (int) (sampleRate * 5.0));
        const auto totalSteps = detector.getChromaAnalyser().getStepsPerFrame();
        int busyCalls = 0;

        for (size_t start = 0; start + 64 <= signal.size(); start += 64)
        {
            const float* channels[] { signal.data() + start };
            const auto framesBefore = detector.getFrameCount();
            const auto wasPending = detector.hasPendingWork();
            detector.process (juce::dsp::AudioBlock<const float> (channels, 1, 64));

            // A frame that had not started before this call cannot be finished by it.
            if (! wasPending)
            {
                ASSERT_EQ (detector.getFrameCount(), framesBefore);
            }

            if (detector.hasPendingWork())
                ++busyCalls;
        }

        EXPECT_GE (detector.getFrameCount(), 3);
        EXPECT_GE (busyCalls, detector.getFrameCount() * (totalSteps / 16));
    }
}

TEST (KeyDetector, NamesTheKeyOfSynthesisedChords)
{
    struct Case { std::string name; int root; bool minor; int expectedKey; };

    const std::vector<Case> cases {
        { "C major", 0, false, 0 },
        { "A minor", 9, true, 21 },
        { "F# major", 6, false, 6 },
        { "Eb minor", 3, true, 15 }
    };

    for (auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name + " at " + std::to_string (sampleRate));
            const auto signal = renderProgression (c.root, c.minor, sampleRate, 1.5);

            KeyDetector detector;
            detector.prepare (makeSpec (sampleRate, 2, 64));
            detector.reset();
            feed (detector, signal, signal, 64);
            detector.finishPendingWork();

            EXPECT_GT (detector.getFrameCount(), 5);
            EXPECT_EQ (detector.detectKey(), c.expectedKey);
        }
    }
}

TEST (KeyDetector, SilenceOrAShortRunGivesNoKey)
{
    struct Case { std::string name; std::vector<float> signal; };

    const std::vector<Case> cases {
        { "three seconds of silence", std::vector<float> (132300, 0.0f) },
        { "half a second of music", renderProgression (0, false, 44100.0, 0.0625) },
        { "nothing", {} }
    };

    for (const auto& c : cases)
    {
        KeyDetector detector;
        detector.prepare (makeSpec (44100.0, 1, 128));
        detector.reset();
        feedMono (detector, c.signal, 128);
        detector.finishPendingWork();
        EXPECT_EQ (detector.detectKey(), -1) << c.name;
    }
}

TEST (KeyDetector, ANewRunForgetsThePreviousOne)
{
    KeyDetector detector;
    detector.prepare (makeSpec (48000.0, 1, 256));

    detector.reset();
    feedMono (detector, renderProgression (6, false, 48000.0, 1.0), 256);
    EXPECT_EQ (detector.detectKey(), 6);

    // The tail of the first run's audio must not leak into the second.
    detector.reset();
    EXPECT_EQ (detector.getFrameCount(), 0);
    feedMono (detector, std::vector<float> (96000, 0.0f), 256);
    detector.finishPendingWork();
    EXPECT_EQ (detector.detectKey(), -1);

    detector.reset();
    feedMono (detector, renderProgression (3, true, 48000.0, 1.0), 256);
    detector.finishPendingWork();
    EXPECT_EQ (detector.detectKey(), 15);
}

TEST (KeyDetector, NonFiniteInputDoesNotStick)
{
    KeyDetector detector;
    detector.prepare (makeSpec (44100.0, 1, 512));
    detector.reset();

    auto signal = renderProgression (9, true, 44100.0, 1.5);

    for (size_t i = 0; i < signal.size(); i += 5000)
        signal[i] = i % 10000 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    feedMono (detector, signal, 512);
    detector.finishPendingWork();

    std::array<float, 72> average {};
    detector.getAverageChroma (average.data());

    for (auto value : average)
        ASSERT_TRUE (std::isfinite (value));

    EXPECT_EQ (detector.detectKey(), 21);

    detector.reset();
    feedMono (detector, std::vector<float> (88200, std::numeric_limits<float>::quiet_NaN()), 512);
    detector.finishPendingWork();
    EXPECT_EQ (detector.detectKey(), -1);
}

TEST (KeyDetector, BlocksLongerThanPreparedAndWideInputAreHandled)
{
    KeyDetector detector;
    detector.prepare (makeSpec (48000.0, 1, 32));
    detector.reset();

    const auto signal = renderProgression (0, false, 48000.0, 1.5);
    std::vector<const float*> channels (6, signal.data());

    // One block of the whole signal on six channels, prepared for one channel of 32 samples.
    detector.process (juce::dsp::AudioBlock<const float> (channels.data(), channels.size(), signal.size()));
    detector.finishPendingWork();

    EXPECT_EQ (detector.getFrameCount(), (int) ((signal.size() / 11 - 1) / 4096));
    EXPECT_EQ (detector.detectKey(), 0);
}

TEST (KeyDetector, ARunAllocatesNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    KeyDetector detector;
    detector.prepare (makeSpec (44100.0, 2, 64));
    const auto signal = renderProgression (0, false, 44100.0, 0.5);
    std::array<float, 72> average {};
    int key = -2;

    {
        ZelvarTest::AllocationScope scope;

        detector.reset();
        feed (detector, signal, signal, 64);
        detector.finishPendingWork();
        detector.getAverageChroma (average.data());
        key = detector.detectKey();
        detector.reset();
        feed (detector, signal, signal, 64);

        EXPECT_EQ (scope.getAllocationCount(), 0u);
    }

    EXPECT_GT (detector.getFrameCount(), 0);
    EXPECT_NE (key, -2);
}
