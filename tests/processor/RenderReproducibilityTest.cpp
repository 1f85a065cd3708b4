#include "processor/PluginProcessor.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

/*  An offline render depends on the input, the settings and the block sizes only. The message
    thread runs when the host lets it, early or late against the blocks; nothing it does (its tick,
    the slot switch it runs, the listeners it tells) may reach the signal at a block its own timing
    picks. Each case renders the same noise in fresh instances whose message thread runs at
    different moments between the blocks, and compares the outputs bit for bit.
*/
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 120; // about 1.3 s
constexpr int numChannels = 2;

/** When the message thread runs during a render: after which blocks its tick runs, or its loop
    for a few milliseconds (its own timers then decide). */
struct Schedule
{
    const char* name;
    std::function<bool (int block)> tickAfter;
    bool pumpLoop = false;
};

const std::vector<Schedule>& schedules()
{
    static const std::vector<Schedule> all {
        { "never", [] (int) { return false; } },
        { "after_every_block", [] (int) { return true; } },
        { "after_the_first_block", [] (int block) { return block == 0; } },
        { "late_after_block_37", [] (int block) { return block == 37; } },
        { "every_ninth_block", [] (int block) { return block % 9 == 4; } },
        { "loop_between_blocks", [] (int block) { return block % 3 == 1; }, true },
    };
    return all;
}

using Setup = std::function<void (ZelvarEQAudioProcessor&)>;

struct RenderCase
{
    const char* name;
    Setup setup;
    /** Host automation during the render: called before each block. */
    std::function<void (ZelvarEQAudioProcessor&, int block)> automate;
};

void PrintTo (const RenderCase& renderCase, std::ostream* os) { *os << renderCase.name; }

void set (ZelvarEQAudioProcessor& processor, const juce::String& id, float plain)
{
    processor.getParameterManager().setParameterValue (id, plain, true);
}

juce::String bandId (const char* prefix, int band) { return juce::String (prefix) + juce::String (band); }

void everyBand (ZelvarEQAudioProcessor& processor, int mode, float gain, bool dynamic)
{
    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        set (processor, bandId ("filter_mode_", band), (float) mode);
        set (processor, bandId ("gain_", band), band % 2 == 0 ? gain : -gain);
        set (processor, bandId ("dynamic_", band), dynamic ? 1.0f : 0.0f);
    }
}

/** The host moves a parameter on the audio thread, as its automation does. */
void automateFromBlock (ZelvarEQAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getParameterManager().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

std::vector<float> render (const RenderCase& renderCase, const Schedule& schedule)
{
    ZelvarEQAudioProcessor processor;

    if (renderCase.setup)
        renderCase.setup (processor);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::Random noise (0x5eed);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    output.reserve ((size_t) (numChannels * blockSize * numBlocks));

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
                buffer.setSample (channel, sample, 0.5f * (noise.nextFloat() * 2.0f - 1.0f));

        if (renderCase.automate)
            renderCase.automate (processor, block);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);

        if (schedule.tickAfter (block))
        {
            if (schedule.pumpLoop)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
            else
                processor.runMessageThreadTick();
        }
    }

    return output;
}

/** Where two renders first differ, for the failure message. */
std::string firstDifference (const std::vector<float>& expected, const std::vector<float>& actual)
{
    for (size_t index = 0; index < expected.size(); ++index)
    {
        if (std::memcmp (&expected[index], &actual[index], sizeof (float)) != 0)
        {
            const auto frame = (index / (size_t) blockSize / numChannels) * (size_t) blockSize + index % (size_t) blockSize;
            float largest = 0.0f;

            for (size_t rest = index; rest < expected.size(); ++rest)
                largest = std::max (largest, std::abs (expected[rest] - actual[rest]));

            std::ostringstream text;
            text << "first differs at frame " << frame << " (" << (double) frame / rate << " s), largest difference " << largest;
            return text.str();
        }
    }

    return "identical";
}

class RenderReproducibility : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (RenderReproducibility, FreshInstancesRenderBitForBitWheneverTheMessageThreadRuns)
{
    const auto& renderCase = GetParam();
    const auto reference = render (renderCase, schedules().front());

    // The input reaches the output: a chain that passed silence would agree with itself trivially.
    ASSERT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f);

    for (size_t index = 1; index < schedules().size(); ++index)
    {
        const auto& schedule = schedules()[index];
        const auto output = render (renderCase, schedule);
        ASSERT_EQ (output.size(), reference.size());
        EXPECT_EQ (std::memcmp (output.data(), reference.data(), output.size() * sizeof (float)), 0)
            << "message thread " << schedule.name << " against " << schedules().front().name << ": "
            << firstDifference (reference, output);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Modes,
    RenderReproducibility,
    ::testing::Values (
        RenderCase { "defaults", {}, {} },
        RenderCase { "six_peaks", [] (auto& p) { everyBand (p, 6, 6.0f, false); }, {} },
        RenderCase { "six_harmonic_peaks_plus_minus_with_dynamics", [] (auto& p) { everyBand (p, 8, 9.0f, true); }, {} },
        RenderCase { "magic_shelves_and_harmonic_peaks_with_dynamics",
                     [] (auto& p)
                     {
                         for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
                         {
                             set (p, bandId ("gain_", band), band % 2 == 0 ? 7.5f : -4.5f);
                             set (p, bandId ("dynamic_", band), 1.0f);
                         }
                     },
                     {} },
        RenderCase { "bands_automated_by_the_host",
                     {},
                     [] (auto& p, int block)
                     {
                         if (block == 20)
                             automateFromBlock (p, "gain_2", 8.0f);
                         if (block == 50)
                             automateFromBlock (p, "filter_mode_3", 7.0f);
                         if (block == 70)
                             automateFromBlock (p, "C_id_2", 0.0f);
                     } }),
    ZelvarTest::CaseName {});
} // namespace
