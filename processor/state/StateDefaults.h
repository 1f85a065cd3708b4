#pragma once

#include "processor/music/ScaleModel.h"

/** What a fresh instance and the embedded default preset start with. */
namespace StateDefaults
{
/** The band the editor selects first (the fourth). */
inline constexpr int selectedBand = 3;

/** Pre and post analyser taps (AnalyserPosition::preAndPost). */
inline constexpr int analyserPosition = 2;

/** Every band's scale: A minor, shown as root A and type minor, ... */
inline constexpr int scaleRoot = 9;
inline constexpr int scaleType = ScaleModel::minor;

/** ... and its note toggles, bit n for pitch class n (C = bit 0): C, D, E, F, G, A and B. */
inline constexpr int noteToggleMask = 0xAB5;

/** Scale edits reach all six bands in a fresh instance; a saved state without "scale_global_state"
    (older sessions, hand-made presets) reads as one band, everywhere it is read. */
inline constexpr bool scaleGlobalFresh = true;
inline constexpr bool scaleGlobalWhenMissing = false;

inline constexpr bool isNoteOn (int pitchClass) noexcept { return ((noteToggleMask >> pitchClass) & 1) != 0; }
} // namespace StateDefaults
