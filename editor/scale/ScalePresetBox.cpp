#include "editor/scale/ScalePresetBox.h"

#include "editor/scale/ScaleNames.h"
#include "editor/scale/ScalePresetWindow.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

namespace
{
constexpr float cornerSize = 5.0f;
constexpr float fontHeight = 30.0f;

bool isBand (int band) noexcept
{
    return band >= 0 && band < ZelvarEQAudioProcessor::numBands;
}

bool isScaleProperty (const juce::Identifier& property)
{
    const auto& name = property.toString();
    return name.startsWith (StateKeys::rootNoteSelectionPrefix) || name.startsWith (StateKeys::keySelectionPrefix);
}
} // namespace

ScalePresetBox::ScalePresetBox (ZelvarEQAudioProcessor& processorToUse, ScalePresetWindow& windowToUse)
    : processor (processorToUse),
      window (windowToUse)
{
    state().addListener (this);
    window.onScaleSelected = [this] (int newRoot, int newKey) { applyScale (newRoot, newKey); };

    // Whichever band is selected now, this box listens to its toggles from the start (band 0 too).
    if (const auto selected = processor.getSelectedBankIndex(); isBand (selected))
        currentBand = selected;

    listenToBand (currentBand);
    loadBandScale();
}

ScalePresetBox::~ScalePresetBox()
{
    stopTimer();
    window.onScaleSelected = nullptr;
    stopListeningToBand (currentBand);
    state().removeListener (this);
}

juce::ValueTree& ScalePresetBox::state() const
{
    return processor.getParameterManager().getValueTreeState().state;
}

//==============================================================================
void ScalePresetBox::mouseDown (const juce::MouseEvent&)
{
    window.setVisible (! window.isVisible());
}

float ScalePresetBox::getFlashAmount() const noexcept
{
    const auto t = (float) flashCounter / (float) flashTicks;
    const auto rise = t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f);
    return std::sqrt (juce::jmax (0.0f, rise));
}

juce::String ScalePresetBox::getShownText() const
{
    return notesMatchScale ? displayText : displayText + "*";
}

void ScalePresetBox::paint (juce::Graphics& g)
{
    const auto amount = getFlashAmount();

    g.setColour (Theme::accent.interpolatedWith (juce::Colours::white, amount));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    g.setColour (Theme::accentText.interpolatedWith (Theme::accent, amount));
    g.setFont (Theme::fontRegular.withPointHeight (fontHeight));
    g.drawFittedText (getShownText(), getLocalBounds(), juce::Justification::centred, 1);
}

void ScalePresetBox::timerCallback()
{
    const auto previous = flashCounter++;

    if (previous >= flashTicks)
    {
        stopTimer();
        flashCounter = 0;
    }

    repaint();
}

//==============================================================================
void ScalePresetBox::applyScale (int newRoot, int newKey)
{
    if (! isKnownScaleType (newKey) || updating)
        return;

    const juce::ScopedValueSetter<bool> guard (updating, true);
    newRoot = wrapPitchClass (newRoot);

    const auto global = static_cast<bool> (state().getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing));
    const auto firstBand = global ? 0 : currentBand;
    const auto lastBand = global ? ZelvarEQAudioProcessor::numBands - 1 : currentBand;

    // Root and type first, so anything that follows the toggles already sees the new scale.
    for (int band = firstBand; band <= lastBand; ++band)
    {
        state().setProperty (rootNoteSelectionPropertyId (band), newRoot, nullptr);
        state().setProperty (keySelectionPropertyId (band), newKey, nullptr);
    }

    auto& manager = processor.getParameterManager();
    const auto toggles = ScaleModel::getNoteToggles (newRoot, newKey);

    for (int band = firstBand; band <= lastBand; ++band)
    {
        const auto& notes = processor.bandParameters[(size_t) band]->getNoteParameters();

        for (int note = 0; note < notes.size(); ++note)
            manager.setParameterValue (notes.getReference (note).id, toggles[(size_t) note] ? 1.0f : 0.0f, true);
    }

    loadBandScale();
}

void ScalePresetBox::transposeRoot (bool up, bool allBands)
{
    {
        const juce::ScopedValueSetter<bool> guard (updating, true);
        const auto step = up ? 1 : ScaleModel::numPitchClasses - 1;

        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        {
            if (! allBands && band != currentBand)
                continue;

            const auto property = rootNoteSelectionPropertyId (band);
            const auto stored = wrapPitchClass (static_cast<int> (state().getProperty (property, StateDefaults::scaleRoot)));
            state().setProperty (property, (stored + step) % ScaleModel::numPitchClasses, nullptr);
        }
    }

    loadBandScale();
}

//==============================================================================
void ScalePresetBox::parameterChanged (const juce::String&, float)
{
    pendingUpdates.postOrDeliver (notesChanged);
}

std::uint32_t ScalePresetBox::bitsFor (const juce::Identifier& property) const
{
    if (property == StateKeys::detectionEnabled)   return detectionChanged;
    if (property == StateKeys::selectedBankIndex)  return selectionChanged;
    if (property == StateKeys::scaleGlobalState)   return scaleChanged;
    if (property == StateKeys::useSharpNotes)      return sharpsChanged;
    if (isScaleProperty (property))        return scaleChanged;
    return 0;
}

void ScalePresetBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Scale slots carry the same root and type names: only the root's own properties count.
    if (tree != state())
        return;

    if (const auto bits = bitsFor (property); bits != 0)
        pendingUpdates.postOrDeliver (bits);
}

void ScalePresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // A restored state may select another band: follow it, not only the scale.
    pendingUpdates.postOrDeliver (stateReplaced);
}

void ScalePresetBox::handleUpdates (std::uint32_t bits)
{
    if ((bits & detectionChanged) != 0 && ! static_cast<bool> (state().getProperty (StateKeys::detectionEnabled)))
        startTimerHz (flashRateHz);

    // applyScale and transposeRoot load the result themselves once they are done.
    if (updating)
        return;

    if ((bits & (selectionChanged | stateReplaced)) != 0)
        followSelectedBand();
    else if ((bits & scaleChanged) != 0)
        loadBandScale();
    else if ((bits & (notesChanged | sharpsChanged)) != 0)
        refresh();
}

void ScalePresetBox::listenToBand (int band)
{
    auto& manager = processor.getParameterManager();

    for (const auto& note : processor.bandParameters[(size_t) band]->getNoteParameters())
        manager.addListener (note.id, this);
}

void ScalePresetBox::stopListeningToBand (int band)
{
    auto& manager = processor.getParameterManager();

    for (const auto& note : processor.bandParameters[(size_t) band]->getNoteParameters())
        manager.removeListener (note.id, this);
}

void ScalePresetBox::followSelectedBand()
{
    const auto band = processor.getSelectedBankIndex();

    if (isBand (band) && band != currentBand)
    {
        stopListeningToBand (currentBand);
        listenToBand (band);
        currentBand = band;
    }

    loadBandScale();
}

void ScalePresetBox::loadBandScale()
{
    const juce::ScopedValueSetter<bool> guard (updating, true);

    // A damaged stored root is shown as the pitch class it wraps to; an unknown type shows
    // the root alone and selects no type row.
    root = wrapPitchClass (static_cast<int> (state().getProperty (rootNoteSelectionPropertyId (currentBand), StateDefaults::scaleRoot)));
    key = static_cast<int> (state().getProperty (keySelectionPropertyId (currentBand), StateDefaults::scaleType));
    window.showScale (root, key);
    refresh();
}

void ScalePresetBox::refresh()
{
    const auto useSharps = static_cast<bool> (state().getProperty (StateKeys::useSharpNotes, true));
    displayText = getScaleName (root, key, useSharps);

    auto& manager = processor.getParameterManager();
    const auto& notes = processor.bandParameters[(size_t) currentBand]->getNoteParameters();
    const auto scale = ScaleModel::getNoteToggles (root, key);
    auto matches = true;

    for (int note = 0; note < notes.size(); ++note)
        matches = matches && ((manager.getParameterValue (notes.getReference (note).id) > 0.5f) == scale[(size_t) note]);

    notesMatchScale = matches;
    repaint();
}
