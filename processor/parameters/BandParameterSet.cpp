/*
 * Builds the parameter descriptions of one band. A static table of rows, shared by every band,
 * gives each member its id prefix, host name, range, default, unit and text converters. The
 * constructor has each row describe its member for this band's number. It then overrides the two
 * defaults that depend on the band and appends twelve note toggles. The parameters array ends up
 * holding pointers to all thirty, in row order followed by pitch-class order. Those pointers into
 * noteParameters stay valid only because that array's storage is reserved before the first toggle
 * is added.
 */
#include "processor/parameters/BandParameterSet.h"

#include "dsp/band/LogRange.h"
#include "processor/parameters/ParameterRow.h"
#include "processor/parameters/ParameterTexts.h"
#include "processor/state/StateDefaults.h"

#include <cmath>
#include <vector>

namespace
{
using Band = BandParameterSet;
using namespace ParameterTexts;

// setSkewForCentre makes the centre sit at normalised 0.5: the threshold range -72..0 with centre
// -25 puts -25 dB in the middle of the control.
juce::NormalisableRange<float> rangeWithCentre (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    range.setSkewForCentre (centre);
    return range;
}

using Row = ParameterRow<Band>;

const std::vector<Row>& bandRows()
{
    using Kind = ParameterKind;

    // Built once on first call and reused for every band; the band number reaches each row only
    // through describe. Worked texts: a release of 1500 shows as "1.5k ms", a filter order of 2
    // shows as "12dB" (2 * 6), and a ratio of 4 shows as "1 : 4.0".
    static const std::vector<Row> rows {
        { &Band::power, Kind::boolean, "power_", "Power ", switchRange, 1.0f },
        { &Band::qFactor, Kind::floating, "q_fact_", "Q ", { 0.0f, 100.0f, 0.001f }, 50.0f, "",
          [] (float v) { return oneDecimal (v); } },
        { &Band::gain, Kind::floating, "gain_", "Gain ", rangeWithCentre (-18.0f, 18.0f, 0.1f, 0.0f), 0.0f, "dB",
          [] (float v) { return withSign (v) + "dB"; } },
        { &Band::mix, Kind::floating, "mix_", "Mix ", { 0.0f, 100.0f, 1.0f }, 100.0f, "%",
          [] (float v) { return oneDecimal (v) + "%"; } },
        // The default frequency depends on the band; see the constructor.
        { &Band::nodeCenter, Kind::floating, "node_center_", "Band Frequency", makeLogRange (20.0f, 20000.0f, 0.0f, 1.0f), 0.0f, "",
          [] (float v) { return frequency (v); }, parseFrequency },
        { &Band::windowQ, Kind::floating, "window_q_", "Window Q ", { 0.0f, 2.0f, 0.01f }, 1.0f, "",
          [] (float v) { return oneDecimal (v); } },
        { &Band::windowWidth, Kind::floating, "window_width_", "Window Width ", { 0.5f, 5.0f, 0.1f }, 2.0f, " Oct",
          [] (float v) { return oneDecimal (v) + " Oct"; } },
        { &Band::dynamic, Kind::boolean, "dynamic_", "Dynamic ", switchRange, 0.0f },
        { &Band::threshold, Kind::floating, "threshold_", "Threshold ", rangeWithCentre (-72.0f, 0.0f, 0.1f, -25.0f), -20.0f, "dB",
          [] (float v) { return oneDecimal (v) + "dB"; } },
        { &Band::attack, Kind::floating, "attack_", "Attack ", rangeWithCentre (0.0f, 500.0f, 1.0f, 50.0f), 0.0f, " ms",
          [] (float v) { return whole (v) + " ms"; }, parseMilliseconds },
        { &Band::release, Kind::floating, "release_", "Release ", rangeWithCentre (0.0f, 5000.0f, 1.0f, 500.0f), 200.0f, " ms",
          [] (float v) { return v < 1000.0f ? whole (v) + " ms" : oneDecimal (v / 1000.0f) + "k ms"; }, parseMilliseconds },
        { &Band::autoFlip, Kind::boolean, "auto_flip_", "Auto Harmonic Flip ", switchRange, 1.0f },
        { &Band::inOutScale, Kind::boolean, "in_out_scale_", "In/Out Scale ", switchRange, 1.0f },
        { &Band::dynamicRatio, Kind::floating, "dynamic_ratio_", "Ratio ", { 1.0f, 10.0f, 0.1f }, 4.0f, "",
          [] (float v) { return "1 : " + oneDecimal (v); }, parseRatio },
        { &Band::stereoMode, Kind::choice, "stereo_mode_", "Stereo Mode ", { 0.0f, 2.0f, 1.0f }, 0.0f, "", {}, {},
          { "stereo", "mid", "side" } },
        { &Band::centerOffset, Kind::floating, "center_offset_", "Center Offset ", { -100.0f, 100.0f, 1.0f }, 0.0f, " cents",
          [] (float v) { return withSign (v) + " cents"; } },
        // The default mode depends on the band; see the constructor.
        { &Band::filterMode, Kind::choice, "filter_mode_", "Filter Mode ", { 0.0f, 8.0f, 1.0f }, 0.0f, "", {}, {},
          Band::getFilterModeNames() },
        { &Band::filterOrder, Kind::floating, "filter_order_", "Filter Order ", { 1.0f, 12.0f, 1.0f }, 2.0f, "",
          [] (float v) { return juce::String (static_cast<int> (v * 6.0f)) + "dB"; }, parseFilterOrder },
    };

    return rows;
}
} // namespace

const juce::StringArray& BandParameterSet::getNoteNames()
{
    // The order must match pitch classes 0..11. These names also form the toggle ids, e.g.
    // "C#/Db_id_3" for band 3.
    static const juce::StringArray names { "C", "C#/Db", "D", "D#/Eb", "E", "F",
                                           "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    return names;
}

const juce::StringArray& BandParameterSet::getFilterModeNames()
{
    static const juce::StringArray names { "Low Cut", "High Cut", "Low Shelf", "Magic Low Shelf", "High Shelf",
                                           "Magic High Shelf", "Peak", "Harmonic Peak", "Harmonic Peak +/-" };
    return names;
}

float BandParameterSet::getDefaultFrequency (int bandIndex)
{
    // Band 0 gives 20 * 1000^(1/7), about 53.7 Hz; band 5 gives 20 * 1000^(6/7), about 7455 Hz; an
    // index of 6 would reach exactly 20000 Hz.
    return 20.0f * std::pow (1000.0f, static_cast<float> (bandIndex + 1) / 7.0f);
}

int BandParameterSet::getDefaultFilterMode (int bandIndex)
{
    if (bandIndex == 0)
        return FilterMode::magicLowShelf;

    // Only index 5 gets the high shelf, so the band count and this constant must agree.
    return bandIndex == 5 ? FilterMode::magicHighShelf : FilterMode::harmonicPeak;
}

BandParameterSet::BandParameterSet (int band)
    : bandIndex (band)
{
    const auto number = juce::String (band);

    for (const auto& row : bandRows())
    {
        // describe returns the member it filled, and its address goes into parameters in row
        // order.
        parameters.add (&row.describe (*this, number));
    }

    // These run after the rows because the table's default (0) is shared by all bands and cannot
    // depend on the index.
    nodeCenter.defaultValue = getDefaultFrequency (band);
    filterMode.defaultValue = static_cast<float> (getDefaultFilterMode (band));

    // The toggles live in the array itself, so storage is fixed before the first one goes in.
    noteParameters.ensureStorageAllocated (numNoteToggles);

    for (int pitchClass = 0; pitchClass < numNoteToggles; ++pitchClass)
    {
        ParameterSpec note;
        note.kind = ParameterKind::boolean;
        // Example id: pitch class 2 on band 4 is "D_id_4".
        note.id = getNoteNames()[pitchClass] + "_id_" + number;
        note.name = getNoteNames()[pitchClass];
        note.defaultValue = StateDefaults::isNoteOn (pitchClass) ? 1.0f : 0.0f;
        noteParameters.add (note);
        // The converters are bound on the element stored in the array, not on the local note that
        // add copied from.
        noteParameters.getReference (pitchClass).bindDefaultConverters();
    }

    // Pointers are taken only after all twelve toggles are added, so no later add can move what
    // they point to.
    for (auto& note : noteParameters)
        parameters.add (&note);
}
