#include "processor/state/ScaleSlotSwitcher.h"

void ScaleSlotSwitcher::Toggles::set (int band, int pitchClass, bool isOnNow) noexcept
{
    auto& bandOn = on[(std::size_t) band];
    auto& bandPresent = present[(std::size_t) band];
    const auto bit = static_cast<std::uint16_t> (1u << pitchClass);
    bandPresent = static_cast<std::uint16_t> (bandPresent | bit);
    bandOn = static_cast<std::uint16_t> (isOnNow ? (bandOn | bit) : (bandOn & ~bit));
}

void ScaleSlotSwitcher::takePublished() noexcept
{
    if (! published.takeNewest())
        return;

    const auto& slots = published.current();

    // A restore replaced the slots: what was left here belongs to the state before it.
    if (slots.generation != record.generation)
    {
        record.generation = slots.generation;
        record.switchCount = slots.followedSwitches;
        caughtUp = false;
    }

    // Once the message thread has followed every switch made here, the published slots hold
    // what was left.
    if (! caughtUp && slots.followedSwitches == record.switchCount)
    {
        caughtUp = true;
        record.hasLeft.fill (false);
    }

    if (caughtUp)
        record.playingSlot = slots.activeSlot;
}

std::optional<ScaleSlotSwitcher::Toggles> ScaleSlotSwitcher::switchTo (int slot, const Toggles& playing) noexcept
{
    takePublished();

    if (slot < 0 || slot >= numSlots || slot == record.playingSlot)
        return std::nullopt;

    if (record.playingSlot >= 0)
    {
        record.left[(std::size_t) record.playingSlot] = playing;
        record.hasLeft[(std::size_t) record.playingSlot] = true;
    }

    // 0 stays the count of the message thread's own switches.
    record.switchCount = (record.switchCount + 1) & switchCountMask;

    if (record.switchCount == 0)
        record.switchCount = 1;

    caughtUp = false;
    record.playingSlot = slot;
    return record.hasLeft[(std::size_t) slot] ? record.left[(std::size_t) slot] : published.current().slots[(std::size_t) slot];
}

void ScaleSlotSwitcher::finishSwitch (bool changedAnyToggle) noexcept
{
    if (changedAnyToggle)
        ++record.toggleLoads;

    played.write (record);
}
