#include "processor/PluginProcessor.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>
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
    for a few milliseconds (its own timers then decide). A concurrent schedule renders on a thread
    of its own, as a host's audio thread, while the message thread runs its tick over and over
    beside it, each hand-off it finds waiting held back by deliveryDelayMs. */
struct Schedule
{
    const char* name;
    std::function<bool (int block)> tickAfter;
    bool pumpLoop = false;
    bool concurrent = false;
    int deliveryDelayMs = 0;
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
        { "busy_beside_the_blocks", [] (int) { return false; }, false, true, 0 },
        { "held_back_beside_the_blocks", [] (int) { return false; }, false, true, 15 },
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

/** What a render leaves: the output, and once the message thread has caught up, the state a
    host would save and whether the chain plays the note toggles the parameters hold. */
struct Render
{
    std::vector<float> output;
    juce::MemoryBlock savedState;
    std::vector<std::string> togglesTheChainMisses;
};

Render render (const RenderCase& renderCase, const Schedule& schedule)
{
    ZelvarEQAudioProcessor processor;

    if (renderCase.setup)
        renderCase.setup (processor);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::Random noise (0x5eed);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    Render result;
    result.output.reserve ((size_t) (numChannels * blockSize * numBlocks));

    auto renderBlock = [&] (int block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int sample = 0; sample < blockSize; ++sample)
                buffer.setSample (channel, sample, 0.5f * (noise.nextFloat() * 2.0f - 1.0f));

        if (renderCase.automate)
            renderCase.automate (processor, block);

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            result.output.insert (result.output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    };

    if (schedule.concurrent)
    {
        if (schedule.deliveryDelayMs > 0)
            processor.setHandOffDeliveryHook ([delay = schedule.deliveryDelayMs] { std::this_thread::sleep_for (std::chrono::milliseconds (delay)); });

        std::atomic<bool> finished { false };
        std::thread audioThread ([&]
                                 {
                                     for (int block = 0; block < numBlocks; ++block)
                                         renderBlock (block);

                                     finished = true;
                                 });

        while (! finished.load())
            processor.runMessageThreadTick();

        audioThread.join();
        processor.setHandOffDeliveryHook (nullptr);
    }
    else
    {
        for (int block = 0; block < numBlocks; ++block)
        {
            renderBlock (block);

            if (schedule.tickAfter (block))
            {
                if (schedule.pumpLoop)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
                else
                    processor.runMessageThreadTick();
            }
        }
    }

    // The message thread catches up, and a block takes what it did.
    processor.runMessageThreadTick();
    processor.processBlock (buffer, midi);
    processor.getStateInformation (result.savedState);

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        const auto inKey = processor.getEffect().getBandValues (band).inKey;
        auto& notes = processor.bandParameters[(size_t) band]->noteParameters;

        for (int pitchClass = 0; pitchClass < (int) inKey.size(); ++pitchClass)
        {
            const auto& id = notes.getReference (pitchClass).id;

            if (inKey[(size_t) pitchClass] != (processor.getParameterManager().getParameterValue (id) > 0.5f))
                result.togglesTheChainMisses.push_back (id.toStdString());
        }
    }

    return result;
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
    ASSERT_GT (*std::max_element (reference.output.begin(), reference.output.end()), 0.01f);

    for (size_t index = 0; index < schedules().size(); ++index)
    {
        const auto& schedule = schedules()[index];
        const auto rendered = index == 0 ? reference : render (renderCase, schedule);
        const auto& output = rendered.output;
        ASSERT_EQ (output.size(), reference.output.size());
        EXPECT_EQ (std::memcmp (output.data(), reference.output.data(), output.size() * sizeof (float)), 0)
            << "message thread " << schedule.name << " against " << schedules().front().name << ": "
            << firstDifference (reference.output, output);

        // Once the message thread has caught up, the slots and toggles are the same too, and the
        // chain plays the toggles the parameters hold.
        EXPECT_TRUE (rendered.savedState == reference.savedState) << "message thread " << schedule.name << ": the saved state differs";
        EXPECT_TRUE (rendered.togglesTheChainMisses.empty())
            << "message thread " << schedule.name << ": the chain does not play " << rendered.togglesTheChainMisses.size()
            << " toggles the parameters hold, first " << rendered.togglesTheChainMisses.front();
    }
}

/** Slots 1 and 2 get scales of their own (slot 0 keeps the default one): whole-tone steps from
    C# on the even bands and a pentatonic one on the odd bands in slot 1, every note but C, E and
    A in slot 2. The toggles are then put back as they were: slot 0's. */
void giveTheSlotsScalesOfTheirOwn (ZelvarEQAudioProcessor& processor)
{
    auto& manager = processor.getParameterManager();
    std::vector<std::pair<juce::String, float>> kept;

    auto setEveryToggle = [&] (std::function<bool (int band, int pitchClass)> isOn)
    {
        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        {
            auto& notes = processor.bandParameters[(size_t) band]->noteParameters;

            for (int pitchClass = 0; pitchClass < notes.size(); ++pitchClass)
                set (processor, notes.getReference (pitchClass).id, isOn (band, pitchClass) ? 1.0f : 0.0f);
        }
    };

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        for (const auto& note : processor.bandParameters[(size_t) band]->noteParameters)
            kept.emplace_back (note.id, manager.getParameterValue (note.id));

    setEveryToggle ([] (int band, int pitchClass) { return band % 2 == 0 ? pitchClass % 2 == 1 : (pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10); });
    processor.saveScaleSlot (1);
    setEveryToggle ([] (int, int pitchClass) { return pitchClass != 0 && pitchClass != 4 && pitchClass != 9; });
    processor.saveScaleSlot (2);

    for (const auto& [id, value] : kept)
        set (processor, id, value);
}

/** The host's automation of "scale_switch": to slot 1 at block 30, 2 at 45, back to 0 at 48 (a
    slot left while the message thread may not yet have followed), 1 again at 90. */
void switchSlotsFromTheHost (ZelvarEQAudioProcessor& processor, int block)
{
    for (const auto& [atBlock, slot] : { std::pair { 30, 1 }, { 45, 2 }, { 48, 0 }, { 90, 1 } })
        if (block == atBlock)
            automateFromBlock (processor, "scale_switch", (float) slot);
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
                     } },
        RenderCase { "scale_slots_switched_by_the_host", giveTheSlotsScalesOfTheirOwn, switchSlotsFromTheHost },
        RenderCase { "scale_slots_switched_with_dynamics_and_a_toggle_automated",
                     [] (auto& p)
                     {
                         everyBand (p, 8, 9.0f, true);
                         giveTheSlotsScalesOfTheirOwn (p);
                     },
                     [] (auto& p, int block)
                     {
                         switchSlotsFromTheHost (p, block);

                         // Long after the switch to slot 0: a toggle of the slot playing.
                         if (block == 75)
                             automateFromBlock (p, "D_id_4", 0.0f);
                     } }),
    ZelvarTest::CaseName {});
/*  The block at which the host moves "scale_switch" is the block at which the slot's toggles
    play, also when the message thread does not run for the whole render: the blocks before it
    are those of a render without the switch, and that block is not.
*/
struct BandSetup
{
    const char* name;
    std::function<void (ZelvarEQAudioProcessor&)> setup;
};

TEST (ScaleSlotSwitchRender, TheSlotPlaysFromTheBlockWhereTheHostSwitchesIt)
{
    const auto& never = schedules().front();

    for (const auto& bands : { BandSetup { "default_bands", {} },
                               BandSetup { "harmonic_peaks_with_dynamics", [] (auto& p) { everyBand (p, 8, 9.0f, true); } } })
    {
        SCOPED_TRACE (bands.name);
        auto withSlots = [setup = bands.setup] (ZelvarEQAudioProcessor& p)
        {
            if (setup)
                setup (p);

            giveTheSlotsScalesOfTheirOwn (p);
        };

        const auto unswitched = render (RenderCase { "unswitched", withSlots, {} }, never).output;
        const auto switched = render (RenderCase { "switched", withSlots, [] (auto& p, int block) { if (block == 30) automateFromBlock (p, "scale_switch", 1.0f); } }, never).output;
        ASSERT_EQ (switched.size(), unswitched.size());

        const auto samplesPerBlock = (size_t) (blockSize * numChannels);
        const auto firstDifferent = std::mismatch (switched.begin(), switched.end(), unswitched.begin(),
                                                   [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; });
        ASSERT_NE (firstDifferent.first, switched.end()) << "the switch to slot 1 never reached the signal";
        EXPECT_EQ ((size_t) (firstDifferent.first - switched.begin()) / samplesPerBlock, 30u)
            << "the output changed at another block than the switch's";
    }
}
} // namespace
