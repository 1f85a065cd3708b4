// What a VST 2.4 host hears from the plug-in: edits (audioMasterAutomate), gestures
// (audioMasterBeginEdit / audioMasterEndEdit) and change notices (audioMasterUpdateDisplay,
// audioMasterIOChanged), and what it knows of the parameter values from them.

#include "tests/hosts/vst2/Vst2Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZelvarHostTest;

constexpr int numParameters = 192;
constexpr int firstBandParameter = 8;
constexpr int parametersPerBand = 30;
constexpr int noteToggleOffset = 18;
constexpr int scaleSwitchIndex = 191;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Everything the plug-in told the host, from whichever thread it called. The plug-in calls back
    from the host's threads and from the message thread JUCE runs inside the module. */
struct HostRecord
{
    std::atomic<int> automates { 0 }, beginEdits { 0 }, endEdits { 0 }, displayUpdates { 0 }, ioChanges { 0 };

    std::mutex mutex;
    std::vector<int> automatedIndices;
    std::array<float, numParameters> knownValues {};

    void reset()
    {
        automates = beginEdits = endEdits = displayUpdates = ioChanges = 0;
        const std::lock_guard<std::mutex> lock (mutex);
        automatedIndices.clear();
    }

    int notices() const { return automates + beginEdits + endEdits + displayUpdates + ioChanges; }

    std::string describe()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::string text = std::to_string (automates.load()) + " automate, " + std::to_string (beginEdits.load()) + " begin, "
                           + std::to_string (endEdits.load()) + " end, " + std::to_string (displayUpdates.load()) + " display, "
                           + std::to_string (ioChanges.load()) + " io; automated indices:";

        for (std::size_t i = 0; i < automatedIndices.size() && i < 20; ++i)
            text += " " + std::to_string (automatedIndices[i]);

        if (! automatedIndices.empty())
            text += " ... the last " + std::to_string (automatedIndices.back());

        return text;
    }
};

HostRecord record;

// fst.h marks the opcodes whose numbers it had to guess as deprecated; JUCE's wrapper sends them
// under the same names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
VstIntPtr recordingHost (AEffect*, int opcode, int index, VstIntPtr, void*, float value)
{
    if (opcode == audioMasterVersion)
        return 2400;

    if (opcode == audioMasterAutomate)
    {
        ++record.automates;
        const std::lock_guard<std::mutex> lock (record.mutex);
        record.automatedIndices.push_back (index);

        if (index >= 0 && index < numParameters)
            record.knownValues[static_cast<std::size_t> (index)] = value;
    }
    else if (opcode == audioMasterBeginEdit)
        ++record.beginEdits;
    else if (opcode == audioMasterEndEdit)
        ++record.endEdits;
    else if (opcode == audioMasterUpdateDisplay)
        ++record.displayUpdates;
    else if (opcode == audioMasterIOChanged)
        ++record.ioChanges;

    return 0;
}
#pragma GCC diagnostic pop

/** An instance with the recording host, running, its blocks processed on the calling thread. */
struct RunningEffect
{
    RunningEffect()
        : instance (recordingHost)
    {
        if (instance.effect != nullptr)
            instance.start (sampleRate, blockSize);
    }

    /** Blocks of silence for about the given time: real time, so the plug-in's message thread
        runs its timers (slot switches, hand-offs) in between. */
    void processFor (int milliseconds)
    {
        std::vector<std::vector<float>> inputs (4, std::vector<float> (blockSize, 0.0f));
        std::vector<std::vector<float>> outputs (2, std::vector<float> (blockSize, 0.0f));
        float* inputPointers[] { inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data() };
        float* outputPointers[] { outputs[0].data(), outputs[1].data() };
        const auto blockTime = std::chrono::microseconds (static_cast<long> (1.0e6 * blockSize / sampleRate));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < end)
        {
            instance.effect->processReplacing (instance.effect, inputPointers, outputPointers, blockSize);
            std::this_thread::sleep_for (blockTime);
        }
    }

    float get (int index) { return instance.effect->getParameter (instance.effect, index); }
    void set (int index, float value) { instance.effect->setParameter (instance.effect, index, value); }

    std::vector<float> values()
    {
        std::vector<float> result;

        for (int index = 0; index < numParameters; ++index)
            result.push_back (get (index));

        return result;
    }

    Vst2Effect instance;
};

/** Parameters set away from their defaults, as a user's session holds them: odd band
    frequencies (logarithmic range), releases (skewed), gains, a Q and an output gain. */
void setSessionValues (RunningEffect& effect)
{
    for (int band = 0; band < 6; ++band)
    {
        const auto base = firstBandParameter + band * parametersPerBand;
        effect.set (base + 4, 0.1234567f + 0.137f * static_cast<float> (band)); // band frequency
        effect.set (base + 10, 0.3333333f + 0.09f * static_cast<float> (band)); // release
        effect.set (base + 2, 0.61f - 0.05f * static_cast<float> (band)); // gain
        effect.set (base + 1, 0.4242424f); // Q
        effect.set (base + 9, 0.2718281f); // attack
    }

    effect.set (3, 0.5731f); // output gain
    effect.set (6, 0.31415f); // mono frequency
}

//==============================================================================
TEST (Vst2HostNotices, ARestoreAndTwoSecondsOfBlocksAfterItTellTheHostNothing)
{
    std::vector<char> chunk;
    {
        RunningEffect session;
        ZELVAR_REQUIRE_EFFECT (session.instance);
        setSessionValues (session);
        session.set (scaleSwitchIndex, 0.5f); // the second slot
        session.processFor (200);
        chunk = session.instance.getChunk (0);
    }
    ASSERT_FALSE (chunk.empty());

    RunningEffect loaded;
    ZELVAR_REQUIRE_EFFECT (loaded.instance);
    loaded.processFor (200);
    record.reset();

    loaded.instance.setChunk (0, chunk);
    EXPECT_EQ (record.notices(), 0) << "during the restore: " << record.describe();

    loaded.processFor (2000);
    EXPECT_EQ (record.notices(), 0) << "after the restore: " << record.describe();

    // A host that prepares again (sample rate, block size, resume) hears nothing either.
    loaded.instance.dispatch (effMainsChanged, 0, 0);
    loaded.instance.dispatch (effSetSampleRate, 0, 0, nullptr, 44100.0f);
    loaded.instance.dispatch (effMainsChanged, 0, 1);
    loaded.processFor (300);
    EXPECT_EQ (record.notices(), 0) << "after preparing again: " << record.describe();
}

//==============================================================================
struct RoundingCase
{
    const char* name;
    const char* format;
};

void PrintTo (const RoundingCase& roundingCase, std::ostream* stream) { *stream << roundingCase.name; }

float roundedAsStored (float value, const char* format)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, static_cast<double> (value));
    return std::strtof (text, nullptr);
}

class Vst2SessionCycles : public ::testing::TestWithParam<RoundingCase>
{
};

/** A host that stores the chunk and, beside it, every parameter's normalised value rounded to six
    digits, and gives both back on loading a session into a new instance: the chunk first, then
    every value. The session is saved again after each load. */
TEST_P (Vst2SessionCycles, LoadingASessionTwentyTimesIsNoEditAndMovesNothing)
{
    const auto format = GetParam().format;
    std::vector<char> chunk;
    std::vector<float> stored;
    {
        RunningEffect session;
        ZELVAR_REQUIRE_EFFECT (session.instance);
        setSessionValues (session);
        session.processFor (100);
        chunk = session.instance.getChunk (0);

        for (const auto value : session.values())
            stored.push_back (roundedAsStored (value, format));
    }

    const auto sessionChunk = chunk;
    std::vector<char> firstCycleChunk;
    std::vector<float> firstCycleValues;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        RunningEffect loaded;
        ZELVAR_REQUIRE_EFFECT (loaded.instance);
        record.reset();

        loaded.instance.setChunk (0, chunk);

        for (int index = 0; index < numParameters; ++index)
            loaded.set (index, stored[static_cast<std::size_t> (index)]);

        loaded.processFor (100);
        EXPECT_EQ (record.automates, 0) << "cycle " << cycle << ": " << record.describe();
        EXPECT_EQ (record.beginEdits + record.endEdits, 0) << "cycle " << cycle;

        const auto values = loaded.values();

        for (int index = 0; index < numParameters; ++index)
            EXPECT_NEAR (values[static_cast<std::size_t> (index)], stored[static_cast<std::size_t> (index)], 1.0e-6)
                << "cycle " << cycle << ", index " << index << ": the host's own value, to its precision";

        chunk = loaded.instance.getChunk (0);
        stored.clear();

        for (const auto value : values)
            stored.push_back (roundedAsStored (value, format));

        if (cycle == 0)
        {
            EXPECT_TRUE (chunk == sessionChunk) << "the first load moved the saved state";
            firstCycleChunk = chunk;
            firstCycleValues = values;
            continue;
        }

        EXPECT_EQ (values, firstCycleValues) << "cycle " << cycle << ": a value moved";
        EXPECT_TRUE (chunk == firstCycleChunk) << "cycle " << cycle << ": the saved state moved";

        if (chunk != firstCycleChunk)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (HostRounding, Vst2SessionCycles,
                          ::testing::Values (RoundingCase { "SixDecimals", "%.6f" }, RoundingCase { "SixSignificantDigits", "%.6g" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Vst2HostNotices, AStateRestoredAndSavedAgainIsTheSameState)
{
    std::vector<char> chunk;
    {
        RunningEffect session;
        ZELVAR_REQUIRE_EFFECT (session.instance);
        setSessionValues (session);
        session.processFor (100);
        chunk = session.instance.getChunk (0);
    }

    RunningEffect loaded;
    ZELVAR_REQUIRE_EFFECT (loaded.instance);
    loaded.instance.setChunk (0, chunk);
    loaded.processFor (200);
    EXPECT_TRUE (loaded.instance.getChunk (0) == chunk);
}

//==============================================================================
/** The host's view: the values it set itself, those the plug-in reported as edits, and after a
    display update every value read again, as a host does when told. */
struct HostView
{
    explicit HostView (RunningEffect& effectToWatch)
        : effect (effectToWatch)
    {
        readAll();
    }

    void readAll()
    {
        const std::lock_guard<std::mutex> lock (record.mutex);

        for (int index = 0; index < numParameters; ++index)
            record.knownValues[static_cast<std::size_t> (index)] = effect.get (index);
    }

    void set (int index, float value)
    {
        effect.set (index, value);
        const std::lock_guard<std::mutex> lock (record.mutex);
        record.knownValues[static_cast<std::size_t> (index)] = value;
    }

    /** Blocks for the time given; each display update heard meanwhile makes the host read every
        value again. */
    void processFor (int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 50)
        {
            const auto updatesBefore = record.displayUpdates.load();
            effect.processFor (50);

            if (record.displayUpdates != updatesBefore)
                readAll();
        }
    }

    std::vector<float> known()
    {
        const std::lock_guard<std::mutex> lock (record.mutex);
        return { record.knownValues.begin(), record.knownValues.end() };
    }

    RunningEffect& effect;
};

int countMismatches (const std::vector<float>& hostValues, const std::vector<float>& pluginValues, std::string& first)
{
    int mismatches = 0;

    for (std::size_t index = 0; index < hostValues.size(); ++index)
    {
        if (std::abs (hostValues[index] - pluginValues[index]) > 1.0e-6f)
        {
            if (mismatches++ == 0)
                first = "index " + std::to_string (index) + ": host " + std::to_string (hostValues[index]) + ", plug-in "
                        + std::to_string (pluginValues[index]);
        }
    }

    return mismatches;
}

/** The note toggles of every band set against the default scale (C major in every slot), then a
    switch to another slot by the host: the slot's scale replaces them. */
void setTogglesAgainstTheDefaultScale (HostView& host)
{
    for (int band = 0; band < 6; ++band)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const auto index = firstBandParameter + band * parametersPerBand + noteToggleOffset + pitchClass;
            host.set (index, host.effect.get (index) > 0.5f ? 0.0f : 1.0f);
        }
}

TEST (Vst2HostView, AfterASlotSwitchByTheHostTheHostsViewEqualsThePlugInsWithoutAnEdit)
{
    RunningEffect effect;
    ZELVAR_REQUIRE_EFFECT (effect.instance);
    HostView host (effect);
    host.processFor (200);

    setTogglesAgainstTheDefaultScale (host);
    host.processFor (200);
    record.reset();

    host.set (scaleSwitchIndex, 1.0f); // the third slot, as the host's automation sets it
    host.processFor (1000);

    const auto pluginValues = effect.values();
    EXPECT_EQ (pluginValues[firstBandParameter + noteToggleOffset + 1], 0.0f) << "C# is off again: the slot was loaded";

    std::string first;
    EXPECT_EQ (countMismatches (host.known(), pluginValues, first), 0) << first;
    EXPECT_EQ (record.automates + record.beginEdits + record.endEdits, 0) << record.describe();
    EXPECT_EQ (record.displayUpdates, 1) << "one notice for the whole slot";
}

TEST (Vst2HostView, ARoundTripAfterASlotSwitchRestoresWhatTheHostKnew)
{
    std::vector<char> chunk;
    std::vector<float> hostValues;
    {
        RunningEffect first;
        ZELVAR_REQUIRE_EFFECT (first.instance);
        HostView host (first);
        host.processFor (200);
        setTogglesAgainstTheDefaultScale (host);
        host.set (scaleSwitchIndex, 0.5f);
        host.processFor (1000);
        chunk = first.instance.getChunk (0);
        hostValues = host.known();
    }

    RunningEffect second;
    ZELVAR_REQUIRE_EFFECT (second.instance);
    second.instance.setChunk (0, chunk);
    second.processFor (300);

    std::string firstMismatch;
    EXPECT_EQ (countMismatches (hostValues, second.values(), firstMismatch), 0) << firstMismatch;
}
} // namespace
