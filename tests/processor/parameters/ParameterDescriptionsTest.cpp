/*
 * Pins down how the processor presents its parameters to a host: their order, identifiers and
 * names, default values, text formats, cutting to a maximum length, parsing of typed text, and the
 * ranges and skews behind the normalised values. HostParameters wraps one processor. It reaches
 * each parameter either by host position or by identifier through the parameter manager,
 * converting between plain and normalised values on the way. The last test calls makeLogRange
 * directly with the same reference frequencies the frequency parameters are expected to give.
 */
#include "dsp/band/LogRange.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
struct HostParameters
{
    ZelvarEQAudioProcessor processor;

    // Looks up the host's list by position, which is the order a host lists and saves parameters
    // in. It views the entry as a ranged parameter so its range and conversions can be reached.
    juce::RangedAudioParameter& at (int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    juce::RangedAudioParameter& byId (const juce::String& id)
    {
        return *processor.getParameterManager().getParameter (id);
    }

    // Converts the plain value to a normalised one first, because getText takes a normalised
    // value. A length of 1024 is long enough that no tested text gets cut.
    juce::String textOf (const juce::String& id, float plainValue)
    {
        auto& parameter = byId (id);
        return parameter.getText (parameter.convertTo0to1 (plainValue), 1024);
    }

    // Runs the reverse path: text to a normalised value, then back to a plain value, so the cases
    // can be written in units.
    float parse (const juce::String& id, const juce::String& text)
    {
        auto& parameter = byId (id);
        return parameter.convertFrom0to1 (parameter.getValueForText (text));
    }
};

// Each pair is an identifier prefix and a display-name prefix, both followed by the band number,
// in the order a band's parameters come. The frequency's name prefix has no trailing space, so
// band 0 is named Band Frequency0. The check at host position 12 expects this: 8 global
// parameters, then power, Q, gain and mix of band 0, then the frequency.
const char* const bandPrefixes[][2] = {
    { "power_", "Power " }, { "q_fact_", "Q " }, { "gain_", "Gain " }, { "mix_", "Mix " },
    { "node_center_", "Band Frequency" }, { "window_q_", "Window Q " }, { "window_width_", "Window Width " },
    { "dynamic_", "Dynamic " }, { "threshold_", "Threshold " }, { "attack_", "Attack " }, { "release_", "Release " },
    { "auto_flip_", "Auto Harmonic Flip " }, { "in_out_scale_", "In/Out Scale " }, { "dynamic_ratio_", "Ratio " },
    { "stereo_mode_", "Stereo Mode " }, { "center_offset_", "Center Offset " }, { "filter_mode_", "Filter Mode " },
    { "filter_order_", "Filter Order " },
};

// Note names double as identifier stems, so the toggle of C# in band 3 has the id C#/Db_id_3 and
// the name C#/Db.
const char* const noteNames[] = { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
} // namespace

TEST (ParameterDescriptions, HostOrderIdentifiersAndNames)
{
    HostParameters host;
    // Each band brings 18 prefixed parameters and 12 note toggles, 30 in all. Six bands make 180,
    // and with 8 global parameters before them and 4 after, the total is 192.
    ASSERT_EQ (host.processor.getParameters().size(), 192);

    std::vector<std::pair<juce::String, juce::String>> expected {
        { "int_bypass", "Bypass" }, { "host_bypass", "Host Bypass" }, { "in_gain", "Input Gain" },
        { "out_gain", "Output Gain" }, { "in_limiter", "Input Limiter" }, { "out_limiter", "Output Limiter" },
        { "mono_freq", "Mono Frequency" }, { "stereo_enhance", "Stereo Enhance" },
    };

    for (int band = 0; band < 6; ++band)
    {
        for (const auto& prefix : bandPrefixes)
            expected.emplace_back (juce::String (prefix[0]) + juce::String (band), juce::String (prefix[1]) + juce::String (band));

        for (const auto* note : noteNames)
            expected.emplace_back (juce::String (note) + "_id_" + juce::String (band), juce::String (note));
    }

    // The four trailing parameters carry no band number. Their names start empty and are filled in
    // by position below; 188 to 191 are the last four of the 192.
    for (const auto* id : { "filter_solo", "smart_q", "sidechain", "scale_switch" })
        expected.emplace_back (id, juce::String());

    expected[188].second = "Filter Solo";
    expected[189].second = "Smart Q";
    expected[190].second = "Sidechain";
    expected[191].second = "Scale Switch";

    std::set<juce::String> unique;

    for (int index = 0; index < 192; ++index)
    {
        auto& parameter = host.at (index);
        EXPECT_EQ (parameter.getParameterID(), expected[(size_t) index].first) << "at host position " << index;
        EXPECT_EQ (parameter.getName (1024), expected[(size_t) index].second) << "at host position " << index;
        EXPECT_TRUE (parameter.getLabel().isEmpty()) << parameter.getParameterID();
        EXPECT_TRUE (parameter.isAutomatable());
        unique.insert (parameter.getParameterID());
    }

    EXPECT_EQ (unique.size(), 192u);
    EXPECT_EQ (host.at (12).getName (1024), "Band Frequency0");
    EXPECT_EQ (host.processor.getBypassParameter(), &host.byId ("host_bypass"));
}

TEST (ParameterDescriptions, DefaultsAndTheirTexts)
{
    HostParameters host;

    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] {
        { "int_bypass", 0.0f, "Off" },        { "host_bypass", 0.0f, "Off" },
        { "in_gain", 0.0f, "0.0dB" },         { "out_gain", 0.0f, "0.0dB" },
        { "in_limiter", 0.0f, "Off" },        { "mono_freq", 19.0f, "Off" },
        { "stereo_enhance", 0.0f, "0%" },     { "power_2", 1.0f, "On" },
        { "q_fact_0", 50.0f, "50.0" },        { "gain_4", 0.0f, "0.0dB" },
        { "mix_1", 100.0f, "100.0%" },        { "window_q_3", 1.0f, "1.0" },
        { "window_width_5", 2.0f, "2.0 Oct" }, { "dynamic_0", 0.0f, "Off" },
        { "threshold_2", -20.0f, "-20.0dB" }, { "attack_1", 0.0f, "0 ms" },
        { "release_1", 200.0f, "200 ms" },    { "auto_flip_3", 1.0f, "On" },
        { "in_out_scale_3", 1.0f, "On" },     { "dynamic_ratio_4", 4.0f, "1 : 4.0" },
        { "stereo_mode_0", 0.0f, "stereo" },  { "center_offset_2", 0.0f, "0.0 cents" },
        { "filter_mode_0", 3.0f, "Magic Low Shelf" }, { "filter_mode_1", 7.0f, "Harmonic Peak" },
        { "filter_mode_4", 7.0f, "Harmonic Peak" }, { "filter_mode_5", 5.0f, "Magic High Shelf" },
        { "filter_order_0", 2.0f, "12dB" },   { "C_id_0", 1.0f, "On" },
        { "C#/Db_id_3", 0.0f, "Off" },        { "B_id_5", 1.0f, "On" },
        { "A#/Bb_id_1", 0.0f, "Off" },        { "filter_solo", 0.0f, "Off" },
        { "smart_q", 0.0f, "Off" },           { "sidechain", 0.0f, "Off" },
        { "scale_switch", 0.0f, "1" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = host.byId (c.id);
        // The default is stored normalised, so it is converted back to plain units before the
        // comparison. The text is taken from the normalised default directly, which is why
        // mono_freq's default of 19 expects Off.
        const auto plainDefault = parameter.convertFrom0to1 (parameter.getDefaultValue());
        EXPECT_NEAR (plainDefault, c.plain, 1.0e-4f) << c.id;
        EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 1024), juce::String (c.text)) << c.id;
    }

    // The default scale of every band is C major.
    for (int band = 0; band < 6; ++band)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            auto& toggle = host.byId (juce::String (noteNames[pitchClass]) + "_id_" + juce::String (band));
            // Bit pitchClass of this mask tells whether the note belongs to C major. A toggle
            // counts as on when its normalised default is above one half.
            const auto inCMajor = ((0xAB5 >> pitchClass) & 1) != 0;
            EXPECT_EQ (toggle.getDefaultValue() > 0.5f, inCMajor) << noteNames[pitchClass] << " band " << band;
        }

    // Default band frequencies: 20 * 1000^((b + 1) / 7).
    const float frequencies[] { 53.654f, 143.937f, 386.140f, 1035.895f, 2778.991f, 7455.188f };

    for (int band = 0; band < 6; ++band)
    {
        auto& frequency = host.byId ("node_center_" + juce::String (band));
        EXPECT_NEAR (frequency.convertFrom0to1 (frequency.getDefaultValue()), frequencies[band], 0.01f) << band;
        // Each listed frequency is also checked against the formula, so the table and the formula
        // cannot disagree. For band 0, 20 * 1000^(1/7) is about 53.654.
        EXPECT_NEAR (frequencies[band], 20.0 * std::pow (1000.0, (band + 1) / 7.0), 0.001);
    }
}

TEST (ParameterDescriptions, TextFormats)
{
    HostParameters host;

    struct Case { const char* id; float plain; const char* text; };
    // Texts switch units at a threshold: 999.9 Hz still prints 999 Hz, 1000 Hz prints 1.0 kHz, and
    // 1500 ms prints 1.5k ms. Positive gains carry a plus sign except out_gain, mono_freq at 19.9
    // still prints Off, and scale_switch prints its plain value plus one.
    const Case cases[] {
        { "gain_0", 0.0f, "0.0dB" },             { "gain_0", 1.5f, "+1.5dB" },
        { "gain_0", -3.0f, "-3.0dB" },           { "in_gain", 3.5f, "+3.5dB" },
        { "out_gain", 1.5f, "1.5dB" },           { "out_gain", -2.0f, "-2.0dB" },
        { "node_center_0", 999.9f, "999 Hz" },   { "node_center_0", 1000.0f, "1.0 kHz" },
        { "node_center_0", 440.0f, "440 Hz" },   { "node_center_0", 1200.0f, "1.2 kHz" },
        { "mono_freq", 19.9f, "Off" },           { "mono_freq", 20.0f, "20 Hz" },
        { "mono_freq", 250.0f, "250 Hz" },       { "release_0", 999.0f, "999 ms" },
        { "release_0", 1500.0f, "1.5k ms" },     { "attack_0", 50.0f, "50 ms" },
        { "filter_order_0", 3.0f, "18dB" },      { "filter_order_0", 12.0f, "72dB" },
        { "dynamic_ratio_0", 2.5f, "1 : 2.5" },  { "stereo_enhance", 50.0f, "50%" },
        { "stereo_enhance", -100.0f, "-100%" },  { "center_offset_0", 12.0f, "+12.0 cents" },
        { "window_width_0", 0.5f, "0.5 Oct" },   { "mix_0", 50.0f, "50.0%" },
        { "threshold_0", -72.0f, "-72.0dB" },    { "filter_solo", 1.0f, "On" },
        { "stereo_mode_0", 2.0f, "side" },       { "filter_mode_0", 8.0f, "Harmonic Peak +/-" },
        { "filter_mode_0", 0.0f, "Low Cut" },    { "scale_switch", 2.0f, "3" },
        { "power_0", 0.0f, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (host.textOf (c.id, c.plain), juce::String (c.text)) << c.id << " at " << c.plain;
}

TEST (ParameterDescriptions, AMaximumLengthCutsTheTextAsTheHostParameterDoes)
{
    HostParameters host;
    const auto& gain = host.processor.bandParameters[0]->gain;
    const auto& release = host.processor.bandParameters[2]->release;

    struct Case { const ParameterSpec* spec; float plain; int maximumLength; const char* text; };
    // A maximum length of 0 or -1 leaves the text whole, and a positive length keeps that many
    // leading characters: +1.5dB at 4 gives +1.5, 1.5k ms at 3 gives 1.5, and Off at 2 gives Of.
    // The spec's valueToText and the host-facing getText must produce the same cut.
    const Case cases[] {
        { &gain, 1.5f, 0, "+1.5dB" },       { &gain, 1.5f, -1, "+1.5dB" },
        { &gain, 1.5f, 4, "+1.5" },         { &gain, 1.5f, 6, "+1.5dB" },
        { &gain, 1.5f, 40, "+1.5dB" },      { &release, 1500.0f, 3, "1.5" },
        { &host.processor.monoFrequencySpec, 19.0f, 2, "Of" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.spec->valueToText (c.plain, c.maximumLength), juce::String (c.text)) << c.spec->id << " " << c.maximumLength;
        EXPECT_EQ (c.spec->valueToText (c.plain, 0), c.spec->valueToText (c.plain)) << c.spec->id;

        auto& parameter = host.byId (c.spec->id);
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.plain), c.maximumLength), juce::String (c.text)) << c.spec->id;
    }
}

TEST (ParameterDescriptions, PrintedTextsParseBackToTheirValues)
{
    HostParameters host;

    struct Case { const char* id; const char* text; float plain; };
    const Case cases[] {
        { "node_center_2", "1.2 kHz", 1200.0f },  { "node_center_2", "440 Hz", 440.0f },
        { "node_center_2", "10 kHz", 10000.0f },  { "release_0", "1.5k ms", 1500.0f },
        { "release_0", "200 ms", 200.0f },        { "dynamic_ratio_0", "1 : 4.0", 4.0f },
        { "dynamic_ratio_0", "2.5", 2.5f },       { "filter_order_0", "18dB", 3.0f },
        { "filter_order_0", "72dB", 12.0f },      { "gain_0", "-6dB", -6.0f },
        { "gain_0", "+1.5dB", 1.5f },             { "mono_freq", "Off", 19.0f },
        { "mono_freq", "120 Hz", 120.0f },        { "filter_solo", "On", 1.0f },
        { "filter_solo", "Off", 0.0f },           { "stereo_mode_1", "mid", 1.0f },
        { "stereo_mode_1", "SIDE", 2.0f },        { "filter_mode_3", "Peak", 6.0f },
        { "scale_switch", "2", 1.0f },            { "center_offset_0", "+12.0 cents", 12.0f },
        { "stereo_enhance", "-50%", -50.0f },     { "window_width_0", "3.5 Oct", 3.5f },
    };

    // The tolerance is relative plus absolute: for 10000 Hz it allows 1.0 + 0.001, and for a value
    // of 0 only 0.001.
    for (const auto& c : cases)
        EXPECT_NEAR (host.parse (c.id, c.text), c.plain, std::abs (c.plain) * 1.0e-4f + 1.0e-3f) << c.id << " \"" << c.text << "\"";

    // Bool texts: "On" or "Y" in any case is on; anything else is off.
    struct BoolCase { const char* text; bool on; };
    for (const auto& c : { BoolCase { "y", true }, BoolCase { "ON", true }, BoolCase { "on", true }, BoolCase { "Y", true },
                           BoolCase { "Yes", false }, BoolCase { "1", false }, BoolCase { "Off", false } })
        EXPECT_EQ (host.parse ("power_0", c.text) > 0.5f, c.on) << c.text;

    // Every text a float parameter prints at a few points of its range reads back to the same text.
    for (auto* parameter : host.processor.getParameters())
    {
        for (const auto proportion : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = parameter->getText (proportion, 1024);
            const auto reparsed = parameter->getText (parameter->getValueForText (text), 1024);
            EXPECT_EQ (reparsed, text) << parameter->getName (1024) << " at " << proportion;
        }
    }
}

TEST (ParameterDescriptions, RangesAndSkews)
{
    HostParameters host;

    // interval is the step between legal values, and skew shapes the mapping to the normalised
    // range; a skew of 1 is linear.
    struct Case { const char* id; float start; float end; float interval; float skew; };
    const Case cases[] {
        { "in_gain", -24.0f, 24.0f, 0.1f, 1.0f },       { "stereo_enhance", -100.0f, 100.0f, 1.0f, 1.0f },
        { "q_fact_0", 0.0f, 100.0f, 0.001f, 1.0f },     { "gain_0", -18.0f, 18.0f, 0.1f, 1.0f },
        { "threshold_0", -72.0f, 0.0f, 0.1f, 1.6251f }, { "attack_0", 0.0f, 500.0f, 1.0f, 0.30103f },
        { "release_0", 0.0f, 5000.0f, 1.0f, 0.30103f }, { "dynamic_ratio_0", 1.0f, 10.0f, 0.1f, 1.0f },
        { "filter_order_0", 1.0f, 12.0f, 1.0f, 1.0f },  { "window_width_0", 0.5f, 5.0f, 0.1f, 1.0f },
        { "filter_mode_0", 0.0f, 8.0f, 1.0f, 1.0f },    { "scale_switch", 0.0f, 2.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto& range = host.byId (c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        EXPECT_NEAR (range.interval, c.interval, 1.0e-6f) << c.id;
        EXPECT_NEAR (range.skew, c.skew, 1.0e-4f) << c.id;
    }

    // The frequency parameters are logarithmic: the middle of the 20..20000 Hz range is 632.46 Hz.
    const auto& frequency = host.byId ("node_center_0").getNormalisableRange();
    // 632.456 is the square root of 20 * 20000, the geometric mean that a logarithmic range gives
    // at its middle.
    EXPECT_NEAR (frequency.convertFrom0to1 (0.5f), 632.456f, 0.01f);
    const auto& mono = host.byId ("mono_freq").getNormalisableRange();
    // The expected middle is the geometric mean of 19 and 500, which a logarithmic range with
    // those ends gives. 19 is the value that prints Off.
    EXPECT_NEAR (mono.convertFrom0to1 (0.5f), std::sqrt (19.0f * 500.0f), 0.01f);
}

TEST (LogRange, ReferencePoints)
{
    // Built over 20 to 20000 Hz with normalised ends 0 and 1. Each reference point below is
    // checked in both directions.
    const auto range = makeLogRange (20.0f, 20000.0f, 0.0f, 1.0f);

    struct Case { float proportion; float hz; };
    // A third of the way up gives 20 * 1000^(1/3) = 200 Hz and two thirds gives 2000 Hz, because
    // each tenfold step takes an equal share of the range.
    for (const auto& c : { Case { 0.0f, 20.0f }, Case { 0.5f, 632.456f }, Case { 1.0f, 20000.0f },
                           Case { 1.0f / 3.0f, 200.0f }, Case { 2.0f / 3.0f, 2000.0f } })
    {
        EXPECT_NEAR (range.convertFrom0to1 (c.proportion), c.hz, c.hz * 1.0e-5f) << c.proportion;
        EXPECT_NEAR (range.convertTo0to1 (c.hz), c.proportion, 1.0e-5f) << c.hz;
    }

    // Values outside the range clamp: anything below 20 Hz maps to 0 and anything above 20000 Hz
    // to 1. Snapping moves such values to the nearest end and keeps a value inside the range.
    EXPECT_FLOAT_EQ (range.convertTo0to1 (10.0f), 0.0f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (50000.0f), 1.0f);
    EXPECT_NEAR (range.snapToLegalValue (10.0f), 20.0f, 1.0e-4f);
    EXPECT_NEAR (range.snapToLegalValue (25000.0f), 20000.0f, 0.01f);
    EXPECT_NEAR (range.snapToLegalValue (1000.0f), 1000.0f, 0.01f);
}
