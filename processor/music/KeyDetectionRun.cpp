// The key-detection run: audio blocks into the detector while detection is on, the transform
// in progress finished over the following blocks, and the key found applied to the toggles.

#include "processor/PluginProcessor.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

void ZelvarEQAudioProcessor::runKeyDetection (const juce::AudioBuffer<float>& mainInput)
{
    const juce::dsp::AudioBlock<const float> block (mainInput);

    if (detectionEnabled.load())
    {
        if (! detectionRunning)
        {
            keyDetector.reset();
            detectionRunning = true;
            detectionFinishing = false;
        }

        keyDetector.process (block);
        return;
    }

    if (! detectionRunning)
        return;

    // The first block after detection was switched off still counts. The transform still in
    // progress then finishes over the next blocks, a bounded slice each, so no single block
    // carries a whole 16384-point transform.
    if (! detectionFinishing)
    {
        keyDetector.process (block);
        detectionFinishing = true;
    }
    else
    {
        keyDetector.process (juce::dsp::AudioBlock<const float>());
    }

    if (keyDetector.hasPendingWork())
        return;

    // The generation is read before the toggles are set: a restore that ends while they are set
    // has overtaken this scale, which then never shows over the restored one.
    const auto generation = messageThreadHandOff.currentGeneration();
    const auto selection = applyDetectedKey (keyDetector.detectKey());
    detectionRunning = false;
    detectionFinishing = false;
    messageThreadHandOff.postDetectedScale (selection, generation);
}

ScaleModel::ScaleSelection ZelvarEQAudioProcessor::applyDetectedKey (int key)
{
    if (! ScaleModel::isDetectedKey (key))
        return {};

    const auto selection = ScaleModel::getScaleForDetectedKey (key);
    const auto toggles = ScaleModel::getNoteToggles (selection.root, selection.scaleType);
    const auto global = scaleEditsAreGlobal.load();
    const auto selected = selectedBand.load();

    for (int band = 0; band < numBands; ++band)
    {
        if (! global && band != selected)
            continue;

        auto& notes = bandParameters[static_cast<std::size_t> (band)]->noteParameters;

        for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            parameterManager.setParameterValueFromBlock (notes.getReference (pitchClass).id,
                                                         toggles[static_cast<std::size_t> (pitchClass)] ? 1.0f : 0.0f);
    }

    return selection;
}

void ZelvarEQAudioProcessor::storeDetectedScale (ScaleModel::ScaleSelection selection)
{
    if (! selection.hasKey())
        return;

    // The root and type properties are what a slot switch saves and a restore replaces.
    const juce::ScopedLock lock (scaleStateLock);
    auto& state = parameterManager.getValueTreeState().state;
    const auto selected = selectedBand.load();

    auto show = [&] (int band)
    {
        state.setProperty (StateKeys::keySelection (band), selection.scaleType, nullptr);
        state.setProperty (StateKeys::rootNoteSelection (band), selection.root, nullptr);
    };

    // A stored selection of -1 means no band is selected; there is no band's property to write then.
    if (juce::isPositiveAndBelow (selected, numBands))
        show (selected);

    if (static_cast<bool> (state.getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing)))
        for (int band = 0; band < numBands; ++band)
            show (band);
}
