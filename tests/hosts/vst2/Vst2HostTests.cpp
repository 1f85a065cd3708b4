/*
 * Tests the VST 2.4 build of the plug-in from a host's side: each test gets an instance through
 * Vst2Effect and checks its header fields, the texts it answers through the dispatcher, pin
 * labels, parameter names and value texts, audio processing, chunk save and restore, and that
 * processing allocates nothing. Tests that process or move chunks start the instance first (open,
 * sample rate, block size, resume), and every instance is closed by its Vst2Effect when it goes
 * out of scope. main sets up the scratch home before any test loads the module.
 */
#include "tests/hosts/support/NeutralPassthrough.h"
#include "tests/hosts/support/ScratchHome.h"
#include "tests/hosts/vst2/Vst2Effect.h"
#include "tests/support/AllocationCounter.h"

#include <pluginterfaces/fst/fst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace ZelvarHostTest;

// The count the header must report; hosts address parameters by index from 0 to 191.
constexpr int expectedParameterCount = 192;

// Packs four characters big-endian, the way VST 2.4 tags are built: 'V','s','t','P' gives
// 0x56737450.
constexpr int fourCharacterCode (char a, char b, char c, char d)
{
    // Each character goes through unsigned char first, so a negative char cannot sign-extend into
    // the higher bytes.
    return (static_cast<unsigned char> (a) << 24) | (static_cast<unsigned char> (b) << 16)
         | (static_cast<unsigned char> (c) << 8) | static_cast<unsigned char> (d);
}

//==============================================================================
TEST (Vst2Module, ExportsAnEffectWithTheRightHeader)
{
    // Made with plainHostCallback and never started: the header fields are read just as
    // VSTPluginMain left them.
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);
    const auto& effect = *instance.effect;

    EXPECT_EQ (effect.magic, kEffectMagic);
    // Checks the fst.h constant itself against the packed tag, not only the plug-in against the
    // constant.
    EXPECT_EQ (effect.magic, fourCharacterCode ('V', 's', 't', 'P'));
    EXPECT_EQ (effect.numParams, expectedParameterCount);
    // VST 2.4 has no buses: the wrapper enables them all and lays the stereo sidechain out after
    // the stereo main input, so four input pins and two output pins.
    EXPECT_EQ (effect.numInputs, 4);
    EXPECT_EQ (effect.numOutputs, 2);
    EXPECT_EQ (effect.uniqueID, fourCharacterCode ('Z', 'e', 'E', 'Q'));
    // Major, minor and patch sit in separate bytes: 1.1.0 packs to 65536 + 256 + 0 = 65792.
    EXPECT_EQ (effect.version, (1 << 16) | (1 << 8) | 0) << "version 1.1.0";
    EXPECT_NE (effect.processReplacing, nullptr);
    EXPECT_NE (effect.flags & effFlagsCanReplacing, 0);
    // With this flag the host moves state through effGetChunk and effSetChunk, which the chunk
    // tests below rely on.
    EXPECT_NE (effect.flags & effFlagsProgramChunks, 0) << "state travels as a chunk";
    // The plug-in must not be flagged as an instrument.
    EXPECT_EQ (effect.flags & effFlagsIsSynth, 0);
}

struct TextOpcodeCase
{
    const char* description;
    int opcode;
    const char* expected;
};

TEST (Vst2Module, AnswersItsNameVendorAndProduct)
{
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);

    const TextOpcodeCase cases[] {
        { "effect name", effGetEffectName, "Zelvar EQ" },
        { "vendor", effGetVendorString, "Orvane Audio" },
        { "product", effGetProductString, "Zelvar EQ" },
    };

    // Each text is read through dispatchForText, whose zeroed 256-byte buffer also ends a text the
    // plug-in leaves unterminated within that space.
    for (const auto& testCase : cases)
        EXPECT_EQ (instance.dispatchForText (testCase.opcode), testCase.expected) << testCase.description;

    // The vendor version uses the same byte packing as the header's version field.
    EXPECT_EQ (instance.dispatch (effGetVendorVersion), (1 << 16) | (1 << 8));
    EXPECT_EQ (instance.dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (instance.dispatch (effGetPlugCategory), kPlugCategEffect);
}

struct PinCase
{
    int opcode;
    int pin;
    const char* label;
};

TEST (Vst2Module, LabelsItsMainAndSidechainPins)
{
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);

    const PinCase cases[] {
        { effGetInputProperties, 0, "Input L" },
        { effGetInputProperties, 1, "Input R" },
        { effGetInputProperties, 2, "Sidechain L" },
        { effGetInputProperties, 3, "Sidechain R" },
        { effGetOutputProperties, 0, "Output L" },
        { effGetOutputProperties, 1, "Output R" },
    };

    for (const auto& testCase : cases)
    {
        VstPinProperties properties {};
        // The dispatcher answers 1 for a pin it knows and writes its label into the zeroed
        // properties.
        EXPECT_EQ (instance.dispatch (testCase.opcode, testCase.pin, 0, &properties), 1) << testCase.label;
        EXPECT_STREQ (properties.label, testCase.label);
    }

    VstPinProperties beyond {};
    // Pin indices past the last output answer 0.
    EXPECT_EQ (instance.dispatch (effGetOutputProperties, 2, 0, &beyond), 0) << "there is no third output pin";
}

//==============================================================================
struct ParameterNameCase
{
    int index;
    const char* name;
};

TEST (Vst2Module, NamesItsParametersInHostOrder)
{
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);

    // Bands start at index 8 and hold 30 parameters each; the note toggles are their last 12.
    const ParameterNameCase cases[] {
        { 0, "Bypass" },
        { 1, "Host Bypass" },
        { 2, "Input Gain" },
        { 8, "Power 0" },
        { 12, "Band Frequency0" },
        { 8 + 3 * 30 + 18 + 1, "C#/Db" },
        { 8 + 5 * 30, "Power 5" },
        { 191, "Scale Switch" },
    };

    // dispatchForText passes the case's index as the parameter index.
    for (const auto& testCase : cases)
        EXPECT_EQ (instance.dispatchForText (effGetParamName, testCase.index), testCase.name) << "index " << testCase.index;
}

struct ParameterTextCase
{
    int index;
    float normalisedValue;
    const char* display;
    const char* label;
};

TEST (Vst2Module, ShowsParameterValuesAsText)
{
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);

    // Gains are linear over -24..24 dB (globals) and -18..18 dB (bands); frequencies are
    // logarithmic from 20 Hz to 20 kHz. Units are part of the texts, so hosts get no label to
    // append a second time.
    const ParameterTextCase cases[] {
        { 2, 0.5f, "0.0dB", "" },
        { 2, (12.0f + 24.0f) / 48.0f, "+12.0dB", "" },
        { 3, (-6.0f + 24.0f) / 48.0f, "-6.0dB", "" },
        { 10, (1.5f + 18.0f) / 36.0f, "+1.5dB", "" },
        { 12, static_cast<float> (std::log (1000.0 / 20.0) / std::log (1000.0)), "1.0 kHz", "" },
        { 12, static_cast<float> (std::log (250.0 / 20.0) / std::log (1000.0)), "250 Hz", "" },
        { 0, 1.0f, "On", "" },
        { 0, 0.0f, "Off", "" },
    };

    for (const auto& testCase : cases)
    {
        // The value is set and read back before its texts are asked for, so the texts belong to
        // that value.
        instance.effect->setParameter (instance.effect, testCase.index, testCase.normalisedValue);
        EXPECT_NEAR (instance.effect->getParameter (instance.effect, testCase.index), testCase.normalisedValue, 1.0e-4f);
        // For example index 12 set to log(50)/log(1000), about 0.5663, gives 20 Hz * 1000^0.5663 =
        // 1000 Hz, shown as "1.0 kHz".
        EXPECT_EQ (instance.dispatchForText (effGetParamDisplay, testCase.index), testCase.display) << "index " << testCase.index;
        EXPECT_EQ (instance.dispatchForText (effGetParamLabel, testCase.index), testCase.label) << "index " << testCase.index;
    }
}

//==============================================================================
class Vst2Processing : public ::testing::TestWithParam<ProcessCase>
{
};

TEST_P (Vst2Processing, ProcessesStereoBlocksAndPassesANeutralSettingThrough)
{
    // Each ProcessCase unpacks into a sample rate and a block size.
    const auto [sampleRate, blockSize] = GetParam();
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);
    instance.start (sampleRate, blockSize);

    // About a quarter second of whole blocks: at 48000 Hz with 512-sample blocks, 12000 / 512 = 23
    // blocks.
    const auto numBlocks = static_cast<int> (sampleRate / 4.0) / blockSize;
    // The check takes the delay the effect reports in its header; the assertion after it makes
    // sure the run reaches the first sample it compares.
    PassthroughCheck check (sampleRate, instance.effect->initialDelay);
    ASSERT_GT (numBlocks * blockSize, check.firstComparedSample()) << "too short to compare after settling";

    // The host owes the plug-in a buffer for every pin, the sidechain pins included.
    ASSERT_EQ (instance.effect->numInputs, 4);
    ASSERT_EQ (instance.effect->numOutputs, 2);
    // Buffers are sized once and never resized, so the pointer arrays below stay valid for every
    // block.
    std::vector<std::vector<float>> inputs (4, std::vector<float> (static_cast<std::size_t> (blockSize)));
    std::vector<std::vector<float>> outputs (2, std::vector<float> (static_cast<std::size_t> (blockSize)));
    float* inputPointers[] { inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data() };
    float* outputPointers[] { outputs[0].data(), outputs[1].data() };

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto start = block * blockSize;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
                inputs[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)] = testSignal (channel, start + i, sampleRate);

            // Stale values would hide a plug-in that leaves its output untouched.
            std::fill (outputs[static_cast<std::size_t> (channel)].begin(), outputs[static_cast<std::size_t> (channel)].end(), 1.0e9f);
        }

        // A loud sidechain must not reach the output while nothing listens to it.
        for (int channel = 2; channel < 4; ++channel)
            for (int i = 0; i < blockSize; ++i)
                inputs[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)] = (i % 2 == 0) ? 0.9f : -0.9f;

        // One call per block, with the outputs pre-filled with 1e9 so any sample left unwritten
        // fails the check.
        instance.effect->processReplacing (instance.effect, inputPointers, outputPointers, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                check.add (channel, start + i, outputs[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)]);
    }

    // Guards against a combination of rate and block size that leaves too few blocks to mean
    // anything.
    EXPECT_GT (numBlocks, 10);
    check.expectPassedThrough();
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Vst2Processing,
                          processCases(), processCaseName);

//==============================================================================
struct StoredParameter
{
    int index;
    float savedValue;
    // Set after the chunk is taken, so a restore that changed nothing would leave this value and
    // fail the comparison.
    float laterValue;
};

// Gain 0, Output Gain, Power 2 and the C#/Db toggle of band 3, set away from their defaults.
const StoredParameter storedParameters[] {
    { 10, (6.0f + 18.0f) / 36.0f, 0.1f },
    { 3, (-3.0f + 24.0f) / 48.0f, 0.9f },
    { 8 + 2 * 30, 0.0f, 1.0f },
    { 8 + 3 * 30 + 18 + 1, 1.0f, 0.0f },
};

class Vst2Chunks : public ::testing::TestWithParam<int>
{
};

TEST_P (Vst2Chunks, RestoresParametersFromItsChunk)
{
    // Index 0 asks for the bank chunk and 1 for the program chunk, as the instantiation's names
    // show.
    const auto chunkIndex = GetParam();
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);
    instance.start (48000.0, 512);
    auto* effect = instance.effect;

    for (const auto& stored : storedParameters)
        effect->setParameter (effect, stored.index, stored.savedValue);

    // getChunk copies the bytes the plug-in points to, so the vector stays usable after later
    // dispatches.
    const auto chunk = instance.getChunk (chunkIndex);
    ASSERT_FALSE (chunk.empty());

    for (const auto& stored : storedParameters)
    {
        effect->setParameter (effect, stored.index, stored.laterValue);
        // Asserted, so the comparison after the restore cannot pass merely because the later
        // values were never applied.
        ASSERT_NEAR (effect->getParameter (effect, stored.index), stored.laterValue, 1.0e-4f);
    }

    instance.setChunk (chunkIndex, chunk);

    // A wider tolerance than the set-and-read check above allows for rounding through the stored
    // state.
    for (const auto& stored : storedParameters)
        EXPECT_NEAR (effect->getParameter (effect, stored.index), stored.savedValue, 1.0e-3f) << "index " << stored.index;

    // A second instance at another rate and block size shows the chunk restores into a fresh
    // instance regardless of those settings.
    Vst2Effect second;
    ZELVAR_REQUIRE_EFFECT (second);
    second.start (44100.0, 256);
    second.setChunk (chunkIndex, chunk);

    for (const auto& stored : storedParameters)
        EXPECT_NEAR (second.effect->getParameter (second.effect, stored.index), stored.savedValue, 1.0e-3f)
            << "second instance, index " << stored.index;

    // Only the sizes are compared: the restored instance saves a chunk of the same length.
    EXPECT_EQ (second.getChunk (chunkIndex).size(), chunk.size()) << "the restored instance saves the same state again";
}

INSTANTIATE_TEST_SUITE_P (BankAndProgram, Vst2Chunks, ::testing::Values (0, 1),
                          [] (const auto& testInfo) { return testInfo.param == 0 ? std::string ("Bank") : std::string ("Program"); });
//==============================================================================
TEST (Vst2Processing, ProcessReplacingAllocatesNothingWhileEveryParameterIsAutomated)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    constexpr int blockSize = 512;
    Vst2Effect instance;
    ZELVAR_REQUIRE_EFFECT (instance);
    instance.start (48000.0, blockSize);
    auto* effect = instance.effect;

    std::vector<std::vector<float>> inputs (4, std::vector<float> (static_cast<std::size_t> (blockSize)));
    std::vector<std::vector<float>> outputs (2, std::vector<float> (static_cast<std::size_t> (blockSize)));
    float* inputPointers[] { inputs[0].data(), inputs[1].data(), inputs[2].data(), inputs[3].data() };
    float* outputPointers[] { outputs[0].data(), outputs[1].data() };

    // 48 blocks; from the second block on, every parameter changes before each block.
    for (int block = 0; block < 48; ++block)
    {
        for (std::size_t channel = 0; channel < inputs.size(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                inputs[channel][static_cast<std::size_t> (i)] = testSignal (static_cast<int> (channel % 2), block * blockSize + i, 48000.0);

        // Automation of every parameter between blocks, as a host plays it back; each block
        // then applies all the changes.
        if (block > 0)
            for (int index = 0; index < effect->numParams; ++index)
                effect->setParameter (effect, index, static_cast<float> ((block * 7 + index * 3) % 11) / 10.0f);

        // The scope is opened after the parameter changes, so only allocations inside
        // processReplacing are counted. The values before it cycle in tenths: at block 1, index 0
        // gets (7 + 0) % 11 / 10 = 0.7 and index 1 gets 10 / 10 = 1.0.
        const ZelvarTest::AllocationScope scope;
        effect->processReplacing (effect, inputPointers, outputPointers, blockSize);
        EXPECT_EQ (scope.getAllocationCount(), 0u) << "block " << block;
    }
}

TEST (Vst2Chunks, EverySwitchAndChoiceReadsBackWhatARestoreGivesIt)
{
    // A validator sets each parameter to an arbitrary normalised value, reads it back, saves,
    // restores and reads again: the two readings must agree.
    for (const auto setValue : { 0.382f, 0.618f })
    {
        // A fresh instance each time: a restore hands a scale-slot switch to the plug-in's message
        // thread, which must not meet the next round's edits.
        Vst2Effect instance;
        ZELVAR_REQUIRE_EFFECT (instance);
        instance.start (48000.0, 512);
        auto* effect = instance.effect;
        std::vector<float> readBack;

        for (int index = 0; index < effect->numParams; ++index)
        {
            // The reading, not setValue, becomes the reference, since what the plug-in keeps for a
            // set value may differ from it.
            effect->setParameter (effect, index, setValue);
            readBack.push_back (effect->getParameter (effect, index));
        }

        const auto chunk = instance.getChunk (0);
        ASSERT_FALSE (chunk.empty());

        // Moving every parameter to 1 - setValue puts each on the other side of 0.5, so only a
        // working restore brings the first readings back.
        for (int index = 0; index < effect->numParams; ++index)
            effect->setParameter (effect, index, 1.0f - setValue);

        instance.setChunk (0, chunk);

        for (int index = 0; index < effect->numParams; ++index)
            EXPECT_NEAR (effect->getParameter (effect, index), readBack[static_cast<std::size_t> (index)], 1.0e-5f)
                << "index " << index << " set to " << setValue;
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Runs before any test creates an instance, so the module is first loaded with the scratch
    // home already in place.
    ZelvarHostTest::useScratchHome();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
