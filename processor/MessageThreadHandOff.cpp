#include "processor/PluginProcessor.h"

namespace
{
using Generation = std::uint32_t;

constexpr std::uint64_t requestOf (int value, Generation postedIn) noexcept
{
    return (static_cast<std::uint64_t> (postedIn) << 32) | static_cast<std::uint32_t> (value + 1);
}

constexpr Generation generationOf (std::uint64_t request) noexcept { return static_cast<Generation> (request >> 32); }
constexpr int valueOf (std::uint64_t request) noexcept { return static_cast<int> (static_cast<std::uint32_t> (request)) - 1; }
} // namespace

ZelvarEQAudioProcessor::MessageThreadHandOff::MessageThreadHandOff (ZelvarEQAudioProcessor& owner)
    : processor (owner)
{
    startTimer (messageThreadTickMs);
}

ZelvarEQAudioProcessor::MessageThreadHandOff::~MessageThreadHandOff()
{
    stopTimer();
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::post (std::atomic<std::uint64_t>& pending, int value, Generation postedIn) noexcept
{
    const auto request = requestOf (value, postedIn);
    auto waiting = pending.load (std::memory_order_relaxed);

    // The exchange fails when a restore (or another poster) changed the request in between; the
    // generation is then read again, so a request posted in a generation that has ended never
    // replaces the one its restore posted.
    do
    {
        if (postedIn != currentGeneration())
            return;
    }
    while (! pending.compare_exchange_weak (waiting, request, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postSlotSwitch (int slot, std::uint32_t switchCount, Generation postedIn) noexcept
{
    // The slot (0..2) in the two low bits, the count above them.
    post (pendingSlot, static_cast<int> (((switchCount & ScaleSlotSwitcher::switchCountMask) << 2) | static_cast<std::uint32_t> (slot & 3)), postedIn);
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postDetectedScale (ScaleModel::ScaleSelection selection, Generation postedIn) noexcept
{
    if (selection.hasKey())
        post (pendingScale, selection.scaleType * ScaleModel::numPitchClasses + selection.root, postedIn);
}

bool ZelvarEQAudioProcessor::MessageThreadHandOff::endGeneration() noexcept
{
    // The new generation first: a poster that read the old one and posts after the exchanges
    // below leaves a request that take() drops.
    generation.fetch_add (1, std::memory_order_acq_rel);
    pendingScale.exchange (nothingPending, std::memory_order_acq_rel);
    return pendingSlot.exchange (nothingPending, std::memory_order_acq_rel) != nothingPending;
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::shutDown() noexcept
{
    isShutDown = true;
    stopTimer();
    endGeneration();
}

std::optional<int> ZelvarEQAudioProcessor::MessageThreadHandOff::take (std::atomic<std::uint64_t>& pending) noexcept
{
    const auto request = pending.exchange (nothingPending, std::memory_order_acq_rel);

    if (request == nothingPending || generationOf (request) != currentGeneration())
        return std::nullopt;

    return valueOf (request);
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::deliverPending()
{
    if (! isPending())
        return;

    if (beforeDeliveryTakesTheLock != nullptr)
        beforeDeliveryTakesTheLock();

    // Taken, checked and run under the lock that restores and preset loads hold: a restore either
    // ran before this and withdrew the request, or waits until the request has run.
    const juce::ScopedLock lock (processor.scaleStateLock);

    if (isShutDown)
        return;

    // A slot switch takes its generation as it is posted, after its slot was read: a slot that the
    // parameter no longer names was read before a restore that ended in between, and is not
    // switched to (the next block posts the slot the parameter names now).
    if (const auto request = take (pendingSlot))
    {
        const auto slot = *request & 3;
        const auto switchCount = static_cast<std::uint32_t> (*request) >> 2;

        if (slot == static_cast<int> (processor.parameterManager.getParameterValue (processor.scaleSwitchSpec.id)))
            processor.switchScaleSlot (slot, switchCount);
    }

    if (const auto scale = take (pendingScale))
        processor.storeDetectedScale ({ *scale / ScaleModel::numPitchClasses, *scale % ScaleModel::numPitchClasses });
}
