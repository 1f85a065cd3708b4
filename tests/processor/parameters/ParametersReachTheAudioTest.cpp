#include "processor/PluginProcessor.h"
#include "tests/processor/PresetTestHelpers.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A running processor with its sidechain bus on. Every band starts switched off, so a case
    sees only the band it sets up; allocations are counted inside processBlock only.
*/
struct Rig
{
    Rig()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
            set ("power_" + juce::String (band), 0.0f);

        set ("in_gain", 0.0f);
        set ("out_gain", 0.0f);
        set ("in_limiter", 0.0f);
        set ("out_limiter", 0.0f);
        set ("mono_freq", 19.0f);
        set ("stereo_enhance", 0.0f);
        set ("int_bypass", 0.0f);
        set ("host_bypass", 0.0f);
        set ("filter_solo", 0.0f);
        set ("sidechain", 0.0f);

        // The first block applies every parameter and hands the switch to the first scale slot
        // to the message thread; both are done before a case starts, or the slot's toggles would
        // land on top of a case's own.
        run (2);
        settled = ZelvarTest::pumpUntil ([this] { return ! processor.hasPendingMessageThreadWork(); });
    }

    void set (const juce::String& id, float plain)
    {
        processor.getParameterManager().setParameterValue (id, plain, true);
    }

    /** Runs blocks of noise (the sidechain input a constant 0.25) and keeps the last one's input
        and output. */
    void run (int blocks = 12)
    {
        // Changes made here are also announced on the message thread; draining its queue first
        // keeps JUCE's own queue from growing inside processBlock.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; n < blocks; ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

            for (int c = 2; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.25f);

            lastInput.makeCopyOf (buffer);

            ZelvarTest::AllocationScope scope;
            processor.processBlock (buffer, midi);

            // The first block after changes made on this (message) thread also tells the
            // parameter listeners through juce::AsyncUpdater, whose Linux message post allocates
            // one queue entry; that is counted apart, everything else must allocate nothing.
            if (n == 0)
            {
                handOffAllocations += scope.getAllocationCount();
                ++handOffBlocks;
            }
            else
            {
                allocations += scope.getAllocationCount();
            }
        }

        lastOutput.makeCopyOf (buffer);
    }

    Effect& effect() { return processor.getEffect(); }

    bool outputEqualsInput() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (lastOutput.getSample (c, i) != lastInput.getSample (c, i))
                    return false;

        return true;
    }

    float outputPeak() const { return juce::jmax (lastOutput.getMagnitude (0, 0, blockSize), lastOutput.getMagnitude (1, 0, blockSize)); }

    /** Output RMS over input RMS, both channels. */
    double outputGain() const
    {
        double in = 0.0, out = 0.0;

        for (int c = 0; c < 2; ++c)
        {
            in += std::pow ((double) lastInput.getRMSLevel (c, 0, blockSize), 2.0);
            out += std::pow ((double) lastOutput.getRMSLevel (c, 0, blockSize), 2.0);
        }

        return std::sqrt (out / in);
    }

    ZelvarEQAudioProcessor processor;
    juce::Random random { 17 };
    juce::AudioBuffer<float> lastInput, lastOutput;
    size_t allocations = 0;
    size_t handOffAllocations = 0;
    size_t handOffBlocks = 0;
    bool settled = false;
};

/** The band's response in dB on a grid of note frequencies from 55 Hz to 14 kHz, plus one point
    between notes per octave. */
std::vector<double> responseOf (const FilterBank& bank)
{
    std::vector<double> response;

    for (int n = 33; n < 130; ++n)
    {
        const auto hz = 440.0f * std::pow (2.0f, (float) (n - 69) / 12.0f);
        response.push_back (20.0 * std::log10 ((double) bank.getMagnitudeForFrequency (hz)));

        if (n % 12 == 0)
            response.push_back (20.0 * std::log10 ((double) bank.getMagnitudeForFrequency (hz * 1.03f)));
    }

    return response;
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));

    return largest;
}

/** The plain value the processor holds for a band parameter, as its callback received it. */
float valueOf (Rig& rig, const char* prefix, int band)
{
    return rig.processor.getParameterManager().getParameterValue (juce::String (prefix) + juce::String (band));
}

struct BandCase
{
    const char* prefix;
    std::function<void (Rig&, const juce::String&)> setUp;
    float newValue;
    enum Check { response, state } check;
    std::function<bool (Rig&, int)> changedAsItShould;
};

void peakBand (Rig& rig, const juce::String& b)
{
    rig.set ("power_" + b, 1.0f);
    rig.set ("filter_mode_" + b, 6.0f);
    rig.set ("node_center_" + b, 1000.0f);
    rig.set ("gain_" + b, 6.0f);
    rig.set ("q_fact_" + b, 50.0f);
    rig.set ("mix_" + b, 100.0f);
}

void harmonicBand (Rig& rig, const juce::String& b, float gain = 6.0f)
{
    rig.set ("power_" + b, 1.0f);
    rig.set ("filter_mode_" + b, 7.0f);
    rig.set ("node_center_" + b, 1000.0f);
    rig.set ("gain_" + b, gain);
    rig.set ("window_width_" + b, 3.0f);
    rig.set ("window_q_" + b, 1.0f);
    rig.set ("auto_flip_" + b, 1.0f);
    rig.set ("in_out_scale_" + b, 1.0f);
    rig.set ("center_offset_" + b, 0.0f);

    for (int pc = 0; pc < 12; ++pc)
        rig.set (BandParameterSet::getNoteNames()[pc] + "_id_" + b, ((0xAB5 >> pc) & 1) != 0 ? 1.0f : 0.0f);
}

std::vector<BandCase> makeBandCases()
{
    auto none = [] (Rig&, int) { return true; };
    std::vector<BandCase> cases {
        { "power_", peakBand, 0.0f, BandCase::state, [] (Rig& r, int b) { return ! r.effect().getBank (b).isEnabled(); } },
        { "q_fact_", peakBand, 10.0f, BandCase::response, none },
        { "gain_", peakBand, -6.0f, BandCase::response, none },
        { "mix_", peakBand, 0.0f, BandCase::state, [] (Rig& r, int b) { return r.effect().getBank (b).getMix() == 0.0; } },
        { "node_center_", peakBand, 3000.0f, BandCase::response, none },
        { "window_q_", [] (Rig& r, const juce::String& b) { harmonicBand (r, b); }, 0.0f, BandCase::response, none },
        { "window_width_", [] (Rig& r, const juce::String& b) { harmonicBand (r, b); }, 5.0f, BandCase::response, none },
        { "dynamic_", peakBand, 1.0f, BandCase::state, [] (Rig& r, int b) { return r.effect().getBank (b).isDynamic(); } },
        { "threshold_", peakBand, -40.0f, BandCase::state, [] (Rig& r, int b) { return std::abs (r.effect().getBandValues (b).threshold - -40.0f) < 0.01f && r.effect().getBank (b).getThreshold() == valueOf (r, "threshold_", b); } },
        { "attack_", peakBand, 100.0f, BandCase::state, [] (Rig& r, int b) { return std::abs (r.effect().getBandValues (b).attack - 100.0f) < 0.01f && r.effect().getBank (b).getAttack() == valueOf (r, "attack_", b); } },
        { "release_", peakBand, 2000.0f, BandCase::state, [] (Rig& r, int b) { return std::abs (r.effect().getBandValues (b).release - 2000.0f) < 0.01f && r.effect().getBank (b).getRelease() == valueOf (r, "release_", b); } },
        { "auto_flip_", [] (Rig& r, const juce::String& b) { harmonicBand (r, b, -6.0f); }, 0.0f, BandCase::response, none },
        { "in_out_scale_", [] (Rig& r, const juce::String& b) { harmonicBand (r, b); }, 0.0f, BandCase::response, none },
        { "dynamic_ratio_", peakBand, 8.0f, BandCase::state, [] (Rig& r, int b) { return std::abs (r.effect().getBandValues (b).ratio - 8.0f) < 0.01f && r.effect().getBank (b).getRatio() == valueOf (r, "dynamic_ratio_", b); } },
        { "stereo_mode_", peakBand, 2.0f, BandCase::state, [] (Rig& r, int b) { return r.effect().getBank (b).getStereoMode() == StereoMode::side; } },
        { "center_offset_", [] (Rig& r, const juce::String& b) { harmonicBand (r, b); }, 50.0f, BandCase::response, none },
        { "filter_mode_", peakBand, 0.0f, BandCase::response, [] (Rig& r, int b) { return r.effect().getBank (b).getFilterMode() == FilterMode::lowCut; } },
        { "filter_order_", [] (Rig& r, const juce::String& b)
          {
              peakBand (r, b);
              r.set ("filter_mode_" + b, 0.0f);
              r.set ("node_center_" + b, 500.0f);
              r.set ("filter_order_" + b, 2.0f);
          }, 8.0f, BandCase::response, none },
    };

    for (int pc = 0; pc < 12; ++pc)
    {
        const auto inScale = ((0xAB5 >> pc) & 1) != 0;
        cases.push_back ({ nullptr, [] (Rig& r, const juce::String& b) { harmonicBand (r, b); }, inScale ? 0.0f : 1.0f,
                           BandCase::response, none });
    }

    return cases;
}
} // namespace

TEST (ParametersReachTheAudio, EveryBandParameterChangesItsBand)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    const auto cases = makeBandCases();
    juce::StringArray checked;

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        const auto b = juce::String (band);

        for (size_t index = 0; index < cases.size(); ++index)
        {
            Rig rig;
            ASSERT_TRUE (rig.settled);
            const auto& c = cases[index];
            const auto id = c.prefix != nullptr ? juce::String (c.prefix) + b
                                                : BandParameterSet::getNoteNames()[(int) index - (int) (cases.size() - 12)] + "_id_" + b;
            ASSERT_NE (rig.processor.getParameterManager().getParameter (id), nullptr) << id;

            c.setUp (rig, b);
            rig.run (2);
            const auto before = responseOf (rig.effect().getBank (band));
            const auto stateBefore = c.changedAsItShould (rig, band);

            rig.set (id, c.newValue);
            rig.run (2);
            const auto after = responseOf (rig.effect().getBank (band));

            if (c.check == BandCase::response)
                EXPECT_GT (largestDifference (before, after), 0.05) << id;
            else
                EXPECT_FALSE (stateBefore) << id << " already in its new state";

            EXPECT_TRUE (c.changedAsItShould (rig, band)) << id;

            // Other bands stay off and flat in their response to this band's parameters.
            const auto other = (band + 1) % ZelvarEQAudioProcessor::numBands;
            EXPECT_FALSE (rig.effect().getBank (other).isEnabled()) << id;
            checked.add (id);

            EXPECT_EQ (rig.allocations, 0u) << id;
            EXPECT_LE (rig.handOffAllocations, rig.handOffBlocks) << id;
        }
    }

    // Every parameter of every band was one of the cases: the processor's own list, less the
    // global parameters, which carry no band number.
    ZelvarEQAudioProcessor processor;
    juce::StringArray bandParameters;

    for (const auto& id : processor.getParameterManager().getParameterIds())
    {
        const auto suffix = id.fromLastOccurrenceOf ("_", false, false);

        if (id.containsChar ('_') && suffix.isNotEmpty() && suffix.containsOnly ("0123456789"))
            bandParameters.add (id);
    }

    auto missing = bandParameters;
    auto unknown = checked;

    for (const auto& id : checked)
        missing.removeString (id);

    for (const auto& id : bandParameters)
        unknown.removeString (id);

    EXPECT_EQ (bandParameters.size(), ZelvarEQAudioProcessor::numBands * BandParameterSet::numParameters);
    EXPECT_EQ (checked.size(), bandParameters.size());
    EXPECT_TRUE (missing.isEmpty()) << "not checked: " << missing.joinIntoString (" ");
    EXPECT_TRUE (unknown.isEmpty()) << "not band parameters: " << unknown.joinIntoString (" ");
}

TEST (ParametersReachTheAudio, EveryGlobalParameterChangesTheChain)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    const auto ceiling = (float) std::pow (10.0, -0.1 / 20.0);

    struct Case
    {
        const char* id;
        std::function<void (Rig&)> setUp;
        float newValue;
        std::function<bool (Rig&)> before, after;
    };

    const Case cases[] {
        { "int_bypass", [] (Rig& r) { r.set ("in_gain", 6.0f); }, 1.0f,
          [] (Rig& r) { return ! r.outputEqualsInput() && r.effect().isEnabled(); },
          [] (Rig& r) { return r.outputEqualsInput() && ! r.effect().isEnabled(); } },
        { "host_bypass", [] (Rig& r) { r.set ("in_gain", 6.0f); }, 1.0f,
          [] (Rig& r) { return ! r.outputEqualsInput(); },
          [] (Rig& r) { return r.outputEqualsInput() && ! r.effect().isEnabled(); } },
        { "in_gain", [] (Rig&) {}, 6.0f,
          [] (Rig& r) { return r.outputEqualsInput(); },
          [] (Rig& r) { return std::abs (r.outputGain() - std::pow (10.0, 6.0 / 20.0)) < 1.0e-3; } },
        { "out_gain", [] (Rig&) {}, -6.0f,
          [] (Rig& r) { return r.outputEqualsInput(); },
          [] (Rig& r) { return std::abs (r.outputGain() - std::pow (10.0, -6.0 / 20.0)) < 1.0e-3; } },
        { "in_limiter", [] (Rig& r) { r.set ("in_gain", 24.0f); }, 1.0f,
          [ceiling] (Rig& r) { return r.outputPeak() > 2.0f; },
          [ceiling] (Rig& r) { return r.outputPeak() <= ceiling * 1.000001f && r.effect().getInputLimiterGainReduction() < 0.0f; } },
        { "out_limiter", [] (Rig& r) { r.set ("out_gain", 24.0f); }, 1.0f,
          [ceiling] (Rig& r) { return r.outputPeak() > 2.0f; },
          [ceiling] (Rig& r) { return r.outputPeak() <= ceiling * 1.000001f && r.effect().getOutputLimiterGainReduction() < 0.0f; } },
        { "mono_freq", [] (Rig&) {}, 300.0f,
          [] (Rig& r) { return r.outputEqualsInput(); },
          [] (Rig& r) { return ! r.outputEqualsInput() && r.effect().getMonoMaker().isEnabled()
                               && std::abs (r.effect().getMonoMaker().getCrossoverFrequency() - 300.0f) < 0.5f; } },
        { "stereo_enhance", [] (Rig&) {}, 50.0f,
          [] (Rig& r) { return r.outputEqualsInput(); },
          [] (Rig& r) { return ! r.outputEqualsInput() && r.effect().getStereoEnhancer().getWidth() == 50.0f; } },
        { "filter_solo", [] (Rig&) {}, 1.0f,
          [] (Rig& r) { return ! r.effect().getBank (r.processor.getSelectedBankIndex()).isSoloed(); },
          [] (Rig& r) { return r.effect().getBank (r.processor.getSelectedBankIndex()).isSoloed(); } },
        { "smart_q", [] (Rig& r) { harmonicBand (r, "1"); r.set ("node_center_1", 120.0f); r.set ("smart_q", 1.0f); }, 0.0f,
          [] (Rig& r) { return r.effect().isSmartQOn(); },
          [] (Rig& r) { return ! r.effect().isSmartQOn(); } },
        { "sidechain", [] (Rig& r) { r.set ("dynamic_0", 1.0f); }, 1.0f,
          [] (Rig& r) { return r.effect().getBank (0).getSidechainBuffer()->getSample (0, 0) == r.lastInput.getSample (0, 0); },
          [] (Rig& r) { return r.effect().getBank (0).getSidechainBuffer()->getSample (0, 0) == 0.25f; } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        ASSERT_TRUE (rig.settled);
        c.setUp (rig);
        rig.run();
        const auto smartResponse = responseOf (rig.effect().getBank (1));
        EXPECT_TRUE (c.before (rig)) << c.id << " before";

        rig.set (c.id, c.newValue);
        rig.run();
        EXPECT_TRUE (c.after (rig)) << c.id << " after";

        if (juce::String (c.id) == "smart_q")
        {
            EXPECT_GT (largestDifference (smartResponse, responseOf (rig.effect().getBank (1))), 0.05);
        }

        EXPECT_EQ (rig.allocations, 0u) << c.id;
        EXPECT_LE (rig.handOffAllocations, rig.handOffBlocks) << c.id;
    }

    // The scale switch reaches the chain through the message thread: the slot's toggles are loaded.
    Rig rig;
    ASSERT_TRUE (rig.settled);
    rig.run (2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    const auto slotBefore = rig.processor.getActiveScaleSlot();
    rig.set ("scale_switch", 2.0f);
    rig.run (3);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_NE (slotBefore, 2);
    EXPECT_EQ (rig.processor.getActiveScaleSlot(), 2);
    EXPECT_EQ (rig.allocations, 0u);
}
