#pragma once

#include "processor/state/LatestValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

/** The audio thread's side of a scale-slot switch. The block at which "scale_switch" changes
    loads the slot's note toggles into the parameters and the chain itself, whatever the message
    thread's timing, so a render with a switch in it is the same every time; the message thread
    then follows with the state tree: it saves the toggles of the slots left and shows the new
    slot's root and scale type.

    The message thread publishes the slots' toggles as its state tree holds them, with its active
    slot and the count of the audio thread's switches it has followed. A slot that the audio
    thread left since the message thread last caught up loads, when it comes back, the toggles
    it had when it was left (the tree holds them only once the message thread has followed).
    At each switch the audio thread publishes what it played and left, for the message thread's
    follow and for a state saved before it.
*/
class ScaleSlotSwitcher
{
public:
    static constexpr int numSlots = 3;
    static constexpr int numBands = 6;
    static constexpr int notesPerBand = 12;

    /** One slot's toggles: per band, bit n for pitch class n. A toggle not in `present` (a
        property missing from the slot) keeps its current value when the slot is loaded. */
    struct Toggles
    {
        std::array<std::uint16_t, numBands> on {};
        std::array<std::uint16_t, numBands> present {};

        bool isOn (int band, int pitchClass) const noexcept { return ((on[(std::size_t) band] >> pitchClass) & 1) != 0; }
        bool isPresent (int band, int pitchClass) const noexcept { return ((present[(std::size_t) band] >> pitchClass) & 1) != 0; }
        void set (int band, int pitchClass, bool isOnNow) noexcept;
    };

    /** What the message thread publishes. */
    struct Slots
    {
        /** The hand-off generation it was published in: a restore starts a new one. */
        std::uint32_t generation = 0;
        /** The count of the last audio-thread switch the message thread has followed. */
        std::uint32_t followedSwitches = 0;
        /** The message thread's active slot, -1 before the first switch after a restore. */
        int activeSlot = -1;
        std::array<Toggles, numSlots> slots {};
    };

    /** What the audio thread publishes at each of its switches. */
    struct Played
    {
        /** The generation of the slots it switched from. */
        std::uint32_t generation = 0;
        /** The count of its last switch, never 0 (the count of a switch the message thread
            makes itself). */
        std::uint32_t switchCount = 0;
        int playingSlot = -1;
        /** The toggles of each slot left since the message thread last caught up, as they were
            when it was left. */
        std::array<Toggles, numSlots> left {};
        std::array<bool, numSlots> hasLeft {};
        /** How many of its switches changed a toggle. */
        std::uint32_t toggleLoads = 0;
    };

    /** Switch counts wrap within this many bits: they travel beside the slot in the hand-off. */
    static constexpr std::uint32_t switchCountMask = 0x1fffffffu;

    /** Writers and readers on the state's side, under the lock they share (the processor's
        scaleStateLock). Wait-free. */
    void publish (const Slots& slots) noexcept { published.write (slots); }
    const Played& takePlayed() noexcept
    {
        played.takeNewest();
        return played.current();
    }

    /** Audio thread (or a thread preparing while no block runs): "scale_switch" names the slot.
        `playing` holds the toggles the parameters hold now (kept as the slot being left).
        Returns the toggles to load, or nothing when the slot is already the one playing. */
    std::optional<Toggles> switchTo (int slot, const Toggles& playing) noexcept;

    /** Audio thread, after the toggles switchTo returned are loaded: the message thread hears
        of the switch. */
    void finishSwitch (bool changedAnyToggle) noexcept;

    /** Audio thread: the count of its last switch. */
    std::uint32_t getSwitchCount() const noexcept { return record.switchCount; }

private:
    /** Audio thread: takes the message thread's newest publication. */
    void takePublished() noexcept;

    LatestValue<Slots> published;
    LatestValue<Played> played;

    // The audio thread's own; `record` is what it last published.
    Played record;
    bool caughtUp = true;
};
