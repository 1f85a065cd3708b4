#include "processor/PluginProcessor.h"

ZelvarEQAudioProcessor::MessageThreadHandOff::MessageThreadHandOff (ZelvarEQAudioProcessor& owner)
    : processor (owner)
{
    startTimer (pollIntervalMs);
}

ZelvarEQAudioProcessor::MessageThreadHandOff::~MessageThreadHandOff()
{
    stopTimer();
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postSlotSwitch (int slot) noexcept
{
    pendingSlot = slot;
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postDetectedScale (ScaleModel::ScaleSelection selection) noexcept
{
    if (selection.hasKey())
        pendingScale = selection.scaleType * ScaleModel::numPitchClasses + selection.root;
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::deliverPending()
{
    if (const auto slot = pendingSlot.exchange (nothingPending); slot != nothingPending)
        processor.switchScaleSlot (slot);

    if (const auto scale = pendingScale.exchange (nothingPending); scale != nothingPending)
        processor.storeDetectedScale ({ scale / ScaleModel::numPitchClasses, scale % ScaleModel::numPitchClasses });
}
