/*
 * Draws the EQ's combined response: each band's parameters configure a private display filter
 * bank, every biquad section's magnitude is evaluated at each plot column, and the per-column
 * products become dB columns for the enabled curve, the disabled ("ghost") curve and the magic
 * shelves. Parameter and state-tree changes can arrive on any thread; off the message thread they
 * are posted as flags through pendingChanges, and on it they reach handleAsyncUpdate, which holds
 * full updates to one per fullUpdateIntervalMs and defers them while the window is hidden.
 * runFullUpdate keeps the previous paths and repaints only where old and new differ. Separately,
 * while a band is dynamic and the window is shown, a timer pulls coefficient snapshots from the
 * running effect and rebuilds the dynamic curve.
 */
#include "editor/graph/EQGraph.h"

#include "dsp/band/BandConfiguration.h"
#include "dsp/band/LogRange.h"
#include "dsp/chain/Effect.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace
{
// Fallback read when the state tree has no selectedBankIndex property; updateKeyboard keeps any
// in-range index, so it is also the band the keyboard shows for such a state.
constexpr int missingSelectedBank = 3;
// pendingChanges delivers posted flags at most every 1000 / pollHz ms, which is 16 ms after
// integer division.
constexpr int pollHz = 60;
constexpr float inputAnalyserAlpha = 0.22f;
constexpr float outputAnalyserAlpha = 0.18f;
const juce::Colour analyserColour { 0xFFBEBEBE };

bool isMagic (int mode) noexcept    { return mode == FilterMode::magicLowShelf || mode == FilterMode::magicHighShelf; }

/** The lowest and highest enabled note of a harmonic bank; -1 for both when none is. */
std::pair<int, int> enabledNoteSpan (const FilterBank& bank) noexcept
{
    // For example, notes 3, 7 and 12 enabled give {3, 12}; callers still walk the disabled notes
    // in between and skip them one by one.
    int first = -1, last = -1;

    for (int n = 0; n < EQGraph::numGridNotes; ++n)
    {
        if (bank.isNoteEnabled (n))
        {
            if (first < 0)
                first = n;

            last = n;
        }
    }

    return { first, last };
}

/** The columns a note's peak at hz is counted over: those within an octave of it, or every
    column for the outermost notes, whose peaks reach the ends of the plot.
*/
std::pair<size_t, size_t> noteColumns (const std::vector<float>& columnFrequency, float hz, bool outermost)
{
    // The binary searches need columnFrequency in ascending order. For hz = 440, begin is the
    // first column at or above 220 Hz and end the first above 880 Hz, a half-open range; columns
    // outside it take no factor from this peak.
    if (outermost)
        return { 0, columnFrequency.size() };

    return { (size_t) (std::lower_bound (columnFrequency.begin(), columnFrequency.end(), 0.5f * hz) - columnFrequency.begin()),
             (size_t) (std::upper_bound (columnFrequency.begin(), columnFrequency.end(), 2.0f * hz) - columnFrequency.begin()) };
}

} // namespace
//==============================================================================
EQGraph::EQGraph (ZelvarEQAudioProcessor& processorToUse)
    : processor (processorToUse),
      parameterManager (processorToUse.getParameterManager()),
      noteFrequencies (EqualiserNoteGrid::makeBaseFrequencies()),
      frequencyRange (makeLogRange (lowestHz, highestHz)),
      gainRange (-displayRangeDb, displayRangeDb, 0.001f),
      pendingChanges ([this] (std::uint32_t changes) { handlePendingChanges (changes); }, 1000 / pollHz)
{
    keyboard.setKeyWidths (7.0f, 10.0f);

    // The display banks are read here only through their coefficients; preparing them at
    // displaySampleRate fixes the rate those coefficients are designed for.
    for (auto& bank : displayBanks)
    {
        bank = std::make_unique<FilterBank>();
        bank->prepare ({ displaySampleRate, 512, 1 });
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto node = std::make_unique<BankNode> (processor, b);
        addAndMakeVisible (*node);
        // The graph also receives mouse events from each node and its children.
        node->addMouseListener (this, true);
        nodes[(size_t) b] = std::move (node);
    }

    auto& chain = processor.getEffect();
    // Both analysers refresh at dynamicViewHz, the rate of the dynamic curve's timer.
    inputAnalyser = std::make_unique<FFTComponent> (chain, chain.getInputAnalyserFifo(), dynamicViewHz);
    inputAnalyser->fillColour = analyserColour.withAlpha (inputAnalyserAlpha);
    outputAnalyser = std::make_unique<FFTComponent> (chain, chain.getOutputAnalyserFifo(), dynamicViewHz);
    outputAnalyser->fillColour = analyserColour.withAlpha (outputAnalyserAlpha);

    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
    {
        // Neither analyser takes clicks, so presses reach the nodes and the background beneath
        // them.
        analyser->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*analyser);
    }

    registerListeners();
    // Added last, the keyboard is in front of the nodes and analysers.
    addAndMakeVisible (keyboard);

    // The one-shot stops itself before calling handleAsyncUpdate; if it fires before the interval
    // has fully elapsed, handleAsyncUpdate starts it again for the remainder rather than dropping
    // the change.
    throttleTimer.callback = [this]
    {
        throttleTimer.stopTimer();
        handleAsyncUpdate();
    };

    // Seeded now so the first dynamic update measures its elapsed time from construction, not from
    // the clock's epoch.
    lastSnapshotPull = nowNs();
    applySelection();
    // The first curves are built synchronously; the queued async update then passes through the
    // throttle like any later change.
    runFullUpdate();
    helpText = "Click on background to make the parameter boxes translucent temporarily.";
    triggerAsyncUpdate();
}

EQGraph::~EQGraph()
{
    // Listeners go first so no callback can post or run an update while timers and the pending
    // async update are being cancelled.
    unregisterListeners();
    throttleTimer.stopTimer();
    stopTimer();
    cancelPendingUpdate();
    endGestures();
}

void EQGraph::registerListeners()
{
    for (int b = 0; b < numBands; ++b)
    {
        // Every parameter of the band's set is listened to, while only the ones the curves use are
        // looked up and cached; a lookup that fails leaves nullptr, which plainValue reads as 0.
        auto& set = processor.bandParameters[(size_t) b];
        auto& p = bandParameters[(size_t) b];

        for (auto* spec : set->parameters)
            listenedIds.add (spec->id);

        auto find = [this, b] (const char* prefix) { return parameterManager.getParameter (bandParameterId (prefix, b)); };
        p.gain = find ("gain_");
        p.frequency = find ("node_center_");
        p.q = find ("q_fact_");
        p.windowQ = find ("window_q_");
        p.windowWidth = find ("window_width_");
        p.autoFlip = find ("auto_flip_");
        p.inOutScale = find ("in_out_scale_");
        p.centerOffset = find ("center_offset_");
        p.order = find ("filter_order_");
        p.mode = find ("filter_mode_");
        p.power = find ("power_");
        p.dynamic = find ("dynamic_");
        p.gainId = bandParameterId ("gain_", b);
        p.frequencyId = bandParameterId ("node_center_", b);
        p.qId = bandParameterId ("q_fact_", b);
        p.powerId = bandParameterId ("power_", b);

        // One toggle per pitch class, shared by that pitch in every octave.
        for (int pitchClass = 0; pitchClass < notesPerOctave; ++pitchClass)
            p.notes[(size_t) pitchClass] = parameterManager.getParameter (set->noteParameters.getReference (pitchClass).id);
    }

    // Smart Q is global, but it shapes every harmonic band's curve.
    listenedIds.add (processor.smartQSpec.id);
    smartQParameter = parameterManager.getParameter (processor.smartQSpec.id);

    for (const auto& id : listenedIds)
        parameterManager.addListener (id, this);

    // The whole state tree is watched; valueTreePropertyChanged keeps only properties set on its
    // root.
    parameterManager.getValueTreeState().state.addListener (this);
}

void EQGraph::unregisterListeners()
{
    parameterManager.getValueTreeState().state.removeListener (this);

    for (const auto& id : listenedIds)
        parameterManager.removeListener (id, this);
}

//==============================================================================
juce::String EQGraph::bandParameterId (const char* prefix, int band)
{
    // For example ("gain_", 2) gives "gain_2".
    return juce::String (prefix) + juce::String (band);
}

juce::int64 EQGraph::nowNs() noexcept
{
    // A steady clock never jumps back when the wall clock is adjusted, so elapsed times stay
    // non-negative.
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

float EQGraph::plainValue (const juce::RangedAudioParameter* parameter) noexcept
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

float EQGraph::gainToDecibels (float gain) noexcept
{
    // Gain 2 gives about 6.02 dB; zero or negative gain gives -100 dB, which the clamp lifts to
    // -displayRangeDb.
    const auto decibels = gain > 0.0f ? 20.0f * std::log10 (gain) : -100.0f;
    return juce::jlimit (-displayRangeDb, displayRangeDb, decibels);
}

float EQGraph::frequencyToX (float hz) const noexcept
{
    // Clamping hz to lowestHz..highestHz keeps x within the plot's width.
    return plot.getX() + plot.getWidth() * frequencyRange.convertTo0to1 (juce::jlimit (lowestHz, highestHz, hz));
}

float EQGraph::decibelsToY (float decibels) const noexcept
{
    const auto clamped = juce::jlimit (-displayRangeDb, displayRangeDb, decibels);
    // Inverted so higher gain is higher on screen: +displayRangeDb lands on the plot's top edge,
    // -displayRangeDb on its bottom edge.
    return plot.getY() + plot.getHeight() * (1.0f - gainRange.convertTo0to1 (clamped));
}

juce::Point<float> EQGraph::getNodeCentre (int band)
{
    auto& node = getNode (band);
    // The node's position in the graph plus the centre of its float bounds inside itself.
    return node.getPosition().toFloat() + node.getFloatBounds().getCentre();
}

//==============================================================================
void EQGraph::parameterChanged (const juce::String&, float)
{
    // The audio thread and host threads must not post messages: they only raise the flag. A host
    // that processes on its message thread gets the flag too, so no update runs inside a block.
    if (juce::MessageManager::existsAndIsCurrentThread() && ! parameterManager.isAudioThread())
        handleAsyncUpdate();
    else
        pendingChanges.post (parametersChanged);
}

void EQGraph::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // The parameters' own nodes echo values the parameter listeners have already reported.
    if (tree != parameterManager.getValueTreeState().state)
        return;

    // Off the message thread, or on it while it runs audio, the selection is only flagged and
    // applied later in handlePendingChanges.
    if (! juce::MessageManager::existsAndIsCurrentThread() || parameterManager.isAudioThread())
    {
        pendingChanges.post (selectionChanged);
        return;
    }

    applySelection();
    handleAsyncUpdate();
}

void EQGraph::valueTreeRedirected (juce::ValueTree& tree)
{
    // The property passed is ignored by valueTreePropertyChanged; a redirected root is handled
    // like a changed selection.
    valueTreePropertyChanged (tree, StateKeys::selectedBankIndex);
}

void EQGraph::handlePendingChanges (std::uint32_t changes)
{
    // Flags posted between polls arrive ORed together; a selection change is applied before the
    // one update both kinds share.
    if ((changes & selectionChanged) != 0)
        applySelection();

    handleAsyncUpdate();
}

void EQGraph::applySelection()
{
    // An index that matches no node leaves every node unselected.
    const auto selected = (int) parameterManager.getValueTreeState().state.getProperty (StateKeys::selectedBankIndex, missingSelectedBank);

    for (auto& node : nodes)
    {
        node->setSelected (node->getBandIndex() == selected);

        // The node the user works on is drawn over the others and is the one the pointer
        // reaches where nodes overlap; it stays behind the analysers and the keyboard.
        if (node->isSelected())
            node->toBehind (inputAnalyser.get());
    }
}

void EQGraph::handleAsyncUpdate()
{
    // Counts every request, including those throttled or deferred while hidden.
    ++updateHandlerCount;

    if (! shownOnScreen)
    {
        // windowShownChanged runs the full update that was skipped here.
        changedWhileHidden = true;
        return;
    }

    // throttleClock runs in nanoseconds. If the interval were 20 ms and 5 ms had passed, the
    // one-shot would be set for the remaining 15 ms.
    const auto sinceMs = (throttleClock() - lastUpdate) / 1000000;

    if (sinceMs < fullUpdateIntervalMs)
    {
        // One one-shot for the rest of the interval, so the last change is always drawn.
        if (! throttleTimer.isTimerRunning())
            throttleTimer.startTimer ((int) (fullUpdateIntervalMs - sinceMs));

        return;
    }

    runFullUpdate();
}

void EQGraph::runFullUpdate()
{
    // This run covers any queued request and any running one-shot, so letting them fire would only
    // repeat the work.
    cancelPendingUpdate();
    throttleTimer.stopTimer();
    lastUpdate = throttleClock();
    ++fullUpdateCount;
    changedWhileHidden = false;

    // Kept so a change of the flags alone, with no path difference, still repaints.
    const auto wasDynamic = anyDynamic;
    const auto hadMagic = anyMagic;

    // The paths of the update before stay for comparison: only a change is drawn.
    previousCurvePath.swapWithPath (curvePath);
    previousGhostPath.swapWithPath (ghostPath);
    previousMagicPath.swapWithPath (magicPath);

    // Order matters: syncBands configures the banks and fills inKey, which computeCurves and
    // updateKeyboard then read; the node, path and timer steps use what those produce.
    syncBands();
    computeCurves();
    updateKeyboard();
    updateNodes();
    buildCurvePaths();
    updateDynamicTimer();

    // Only where a curve was or is now can the frame have changed.
    if (curvePath != previousCurvePath || ghostPath != previousGhostPath)
    {
        repaintPathChange (previousCurvePath, curvePath);
        repaintPathChange (previousGhostPath, ghostPath);
    }

    if (magicPath != previousMagicPath || anyMagic != hadMagic)
        repaintPathChange (previousMagicPath, magicPath);

    // The dynamic flag changed but not the path, so the current dynamic path's area is repainted
    // with itself as both outlines.
    if (anyDynamic != wasDynamic)
        repaintPathChange (dynamicPath, dynamicPath);
}

//==============================================================================
void EQGraph::syncBands()
{
    // Smart Q is read once and copied into every band's settings.
    const auto smartQ = isOn (smartQParameter);

    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bandParameters[(size_t) b];
        BandSettings settings;
        settings.gain = plainValue (p.gain);
        settings.frequency = plainValue (p.frequency);
        settings.q = plainValue (p.q);
        settings.windowQ = plainValue (p.windowQ);
        settings.windowWidth = plainValue (p.windowWidth);
        settings.autoFlip = isOn (p.autoFlip);
        settings.inOutScale = isOn (p.inOutScale);
        settings.centerOffset = plainValue (p.centerOffset);
        // Order and mode are stored as floats and truncated to int.
        settings.order = (int) plainValue (p.order);
        settings.filterMode = (int) plainValue (p.mode);
        settings.power = isOn (p.power);
        settings.smartQ = smartQ;

        for (int pitchClass = 0; pitchClass < notesPerOctave; ++pitchClass)
            settings.inKey[(size_t) pitchClass] = isOn (p.notes[(size_t) pitchClass]);

        // Kept for updateKeyboard, which shows the selected band's toggles.
        inKey[(size_t) b] = settings.inKey;
        displayBanks[(size_t) b]->setDynamic (isOn (p.dynamic));
        configureBand (settings, noteFrequencies, *displayBanks[(size_t) b]);
    }
}

template <typename Section>
double EQGraph::sectionMagnitudeSquared (const Section& s, double c1, double c2) noexcept
{
    // The squared magnitude of a biquad with a0 = 1 at angle w, given c1 = cos w and c2 = cos 2w.
    // An identity section (b0 = 1, every other coefficient 0) gives 1 / 1 = 1. A negative
    // numerator from rounding is read as 0, and a denominator at or below 0 gives unity.
    const auto numerator = s.b0 * s.b0 + s.b1 * s.b1 + s.b2 * s.b2 + 2.0 * s.b1 * (s.b0 + s.b2) * c1 + 2.0 * s.b0 * s.b2 * c2;
    const auto denominator = 1.0 + s.a1 * s.a1 + s.a2 * s.a2 + 2.0 * s.a1 * (1.0 + s.a2) * c1 + 2.0 * s.a2 * c2;
    return denominator > 0.0 ? juce::jmax (0.0, numerator) / denominator : 1.0;
}

// The drawing code multiplies snapshots by the same formula from its own file.
template double EQGraph::sectionMagnitudeSquared (const CoefficientSnapshot&, double, double) noexcept;
// Explicit instantiations for the two section types used, snapshots and the banks' biquads.
template double EQGraph::sectionMagnitudeSquared (const BiquadFilter&, double, double) noexcept;

void EQGraph::updateColumnPhases (ColumnPhases& phases, double sampleRate)
{
    // The cosines depend only on the rate and the column frequencies, so they are recomputed only
    // when the rate or the column count changes.
    if (phases.sampleRate == sampleRate && phases.cos1.size() == columnFrequency.size())
        return;

    phases.sampleRate = sampleRate;
    phases.cos1.resize (columnFrequency.size());
    phases.cos2.resize (columnFrequency.size());

    // The same angle as the filters' own response: 2 pi f over the rate in single precision.
    const auto rate = (double) (float) sampleRate;

    for (size_t i = 0; i < columnFrequency.size(); ++i)
    {
        // For example, 1 kHz at 48 kHz gives w of about 0.1309 rad and cos1 of about 0.9914.
        const auto w = 2.0 * juce::MathConstants<double>::pi * (double) columnFrequency[i] / rate;
        phases.cos1[i] = std::cos (w);
        phases.cos2[i] = std::cos (2.0 * w);
    }
}

void EQGraph::accumulateBank (int band, std::vector<float>& target)
{
    const auto& bank = *displayBanks[(size_t) band];
    const auto mode = bank.getFilterMode();
    const auto numColumns = columnFrequency.size();

    if (numColumns == 0)
        return;

    // A non-harmonic bank outside the cut modes at 0 dB gain cannot change the curve and is
    // skipped; cut modes always count.
    if (! FilterMode::isHarmonic (mode) && ! (mode <= FilterMode::highCut || bank.getGain() != 0.0f))
        return;

    // noteProduct is a per-column scratch in squared magnitude, taken to a magnitude by one square
    // root at the end; computeDynamicColumn reuses it.
    std::fill (noteProduct.begin(), noteProduct.end(), 1.0);
    const auto& c1 = displayPhases.cos1;
    const auto& c2 = displayPhases.cos2;

    if (FilterMode::isHarmonic (mode))
    {
        const auto [first, last] = enabledNoteSpan (bank);

        // No enabled note returns before touching target, so the bank contributes unity.
        if (first < 0)
            return;

        for (int n = first; n <= last; ++n)
        {
            const auto& section = bank.getNotePeak (n);

            if (! section.isEnabled() || bank.getNoteGain (n) == 0.0f || section.isIdentity())
                continue;

            // A peak is multiplied in only over its octave range, or over every column for the
            // outermost enabled notes.
            const auto [begin, end] = noteColumns (columnFrequency, noteFrequencies.getUnchecked (n), n == first || n == last);

            for (auto i = begin; i < end; ++i)
                noteProduct[i] *= sectionMagnitudeSquared (section, c1[i], c2[i]);
        }
    }
    else
    {
        bank.forEachResponseSection (false, [&] (const BiquadFilter& section)
        {
            for (size_t i = 0; i < numColumns; ++i)
                noteProduct[i] *= sectionMagnitudeSquared (section, c1[i], c2[i]);
        });
    }

    // Banks combine by multiplication as in a cascade: two sections each doubling the magnitude
    // give 4 × 4 = 16 squared, a factor of 4 after the root, about +12 dB.
    for (size_t i = 0; i < numColumns; ++i)
        target[i] *= (float) std::sqrt (noteProduct[i]);
}

void EQGraph::computeCurves()
{
    const auto numColumns = columnFrequency.size();
    // Unity start: a column no bank touches ends at 0 dB.
    std::fill (curveColumn.begin(), curveColumn.end(), 1.0f);
    std::fill (ghostColumn.begin(), ghostColumn.end(), 1.0f);
    noteInAnyBank.fill (false);
    noteInDisabledBank.fill (false);
    anyMagic = false;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& bank = *displayBanks[(size_t) b];
        // Disabled banks still build their response, but into the ghost curve.
        accumulateBank (b, bank.isEnabled() ? curveColumn : ghostColumn);
        anyMagic = anyMagic || isMagic (bank.getFilterMode());

        // Records which grid notes any harmonic bank enables, and which of them belong to a
        // disabled bank.
        if (FilterMode::isHarmonic (bank.getFilterMode()))
            for (int n = 0; n < numGridNotes; ++n)
                if (bank.isNoteEnabled (n))
                {
                    noteInAnyBank[(size_t) n] = true;

                    if (! bank.isEnabled())
                        noteInDisabledBank[(size_t) n] = true;
                }
    }

    for (size_t i = 0; i < numColumns; ++i)
    {
        // Linear magnitudes become dB clamped to ±displayRangeDb.
        curveColumn[i] = gainToDecibels (curveColumn[i]);
        ghostColumn[i] = gainToDecibels (ghostColumn[i]);
    }

    // Without a magic band, magicColumn keeps its previous contents.
    if (! anyMagic)
        return;

    std::fill (magicColumn.begin(), magicColumn.end(), 1.0f);

    for (const auto& bankPointer : displayBanks)
    {
        const auto& bank = *bankPointer;

        // Only enabled magic banks with non-zero gain contribute to the magic curve.
        if (! isMagic (bank.getFilterMode()) || ! bank.isEnabled() || bank.getGain() == 0.0f)
            continue;

        bank.forEachResponseSection (true, [&] (const BiquadFilter& section)
        {
            for (size_t i = 0; i < numColumns; ++i)
                magicColumn[i] *= (float) std::sqrt (sectionMagnitudeSquared (section, displayPhases.cos1[i], displayPhases.cos2[i]));
        });
    }

    for (auto& value : magicColumn)
        value = gainToDecibels (value);
}

void EQGraph::updateKeyboard()
{
    const auto selected = (int) parameterManager.getValueTreeState().state.getProperty (StateKeys::selectedBankIndex, missingSelectedBank);

    // A value outside the six bands (only a damaged state brings one) keeps the last valid band.
    if (selected >= 0 && selected < numBands)
        selectedBand = selected;

    const auto& bank = *displayBanks[(size_t) selectedBand];
    const auto& toggles = inKey[(size_t) selectedBand];
    auto changed = false;

    // setNoteState is called before the ||, so every note is updated even after a change is found.
    // With 12 notes per octave, note 14 takes pitch class 2's toggle.
    for (int n = 0; n < numGridNotes; ++n)
        changed = keyboard.setNoteState (n, bank.isNoteEnabled (n), toggles[(size_t) (n % notesPerOctave)]) || changed;

    if (changed)
        keyboard.repaint();
}

void EQGraph::updateNodes()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& p = bandParameters[(size_t) b];
        // Mode and gain are read from the parameters, not from the display bank.
        const auto mode = (int) plainValue (p.mode);
        auto level = plainValue (p.gain);

        // In the cut modes the node's height shows the Q.
        if (mode <= FilterMode::highCut && p.q != nullptr && p.gain != nullptr)
            level = p.gain->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.q->getValue()));

        const juce::Point<float> centre (frequencyToX (plainValue (p.frequency)), decibelsToY (level));
        auto& node = *nodes[(size_t) b];
        const auto before = node.getBounds();
        // Repainting only when the integer bounds change, and setting alpha only when it differs,
        // avoids redraws on updates that move nothing.
        node.setFloatBounds (juce::Rectangle<float> (nodeSize, nodeSize).withCentre (centre));

        const auto alpha = plainValue (p.power) != 0.0f ? 1.0f : mutedNodeAlpha;

        if (node.getButton().getAlpha() != alpha)
            node.getButton().setAlpha (alpha);

        if (before != node.getBounds())
            node.repaint();
    }
}

float EQGraph::bankProductAt (float hz, bool enabledBanks) const
{
    // The same single-precision rate as the columns, so a point read here matches the drawn curve;
    // unlike accumulateBank, no sections are skipped and no peak is limited to its octave.
    const auto w = 2.0 * juce::MathConstants<double>::pi * (double) hz / (double) (float) displaySampleRate;
    const auto c1 = std::cos (w), c2 = std::cos (2.0 * w);
    double product = 1.0;

    for (const auto& bank : displayBanks)
        if (bank->isEnabled() == enabledBanks)
            bank->forEachResponseSection (false, [&] (const BiquadFilter& section) { product *= sectionMagnitudeSquared (section, c1, c2); });

    return (float) std::sqrt (product);
}

void EQGraph::updateDynamicTimer()
{
    // Recomputed from the parameters each time; the timer runs only while some band is dynamic and
    // the window is shown.
    anyDynamic = false;

    for (const auto& p : bandParameters)
        anyDynamic = anyDynamic || isOn (p.dynamic);

    if (! anyDynamic || ! shownOnScreen)
        stopTimer();
    else if (! isTimerRunning())
        startTimerHz (dynamicViewHz);
}

void EQGraph::windowShownChanged (bool isShown)
{
    shownOnScreen = isShown;

    if (! isShown)
    {
        // A change still waiting for the throttle is drawn when the window shows again.
        changedWhileHidden = changedWhileHidden || throttleTimer.isTimerRunning();
        // Hidden, neither timer runs; the throttled change was flagged above.
        throttleTimer.stopTimer();
        stopTimer();
        return;
    }

    // runFullUpdate restarts the dynamic timer itself through updateDynamicTimer.
    if (changedWhileHidden)
        runFullUpdate();
    else
        updateDynamicTimer();

    // The snapshots of the time away are read past: the curve shows the dynamics of now.
    if (anyDynamic)
        runDynamicUpdate();
}

//==============================================================================
void EQGraph::timerCallback()
{
    // Each tick pulls snapshots, recomputes the dynamic column and repaints what moved.
    runDynamicUpdate();
}

void EQGraph::runDynamicUpdate()
{
    const auto now = nowNs();
    // Nanoseconds are divided down to whole microseconds and then scaled to ms: 16,666,667 ns
    // gives 16666 µs, read as 16.666 ms.
    const auto elapsedMs = (float) ((now - lastSnapshotPull) / 1000) * 0.001f;
    lastSnapshotPull = now;

    pullSnapshots (elapsedMs);
    computeDynamicColumn();

    // The old dynamic path is kept so only the difference is repainted.
    previousDynamicPath.swapWithPath (dynamicPath);
    buildDynamicPath();

    if (dynamicPath != previousDynamicPath)
        repaintPathChange (previousDynamicPath, dynamicPath);
}

void EQGraph::pullSnapshots (float elapsedMs)
{
    auto& chain = processor.getEffect();

    for (int b = 0; b < numBands; ++b)
    {
        const auto& bank = *displayBanks[(size_t) b];
        const auto mode = bank.getFilterMode();

        // Bands that are not dynamic, and modes ordered below lowShelf, take no snapshots.
        if (! isOn (bandParameters[(size_t) b].dynamic) || mode < FilterMode::lowShelf)
            continue;

        if (FilterMode::isHarmonic (mode))
        {
            // A snapshot is stored only when the effect returns one; otherwise the last one stays.
            // Disabled notes store identity, which computeDynamicColumn skips.
            for (int n = 0; n < numGridNotes; ++n)
                if (auto snapshot = chain.getDynamicSnapshot (n, elapsedMs, b))
                    noteSnapshots[(size_t) b][(size_t) n] = bank.isNoteEnabled (n) ? *snapshot : CoefficientSnapshot::identity();
        }
        else if (auto snapshot = chain.getDynamicSnapshot (-1, elapsedMs, b))
        {
            // Non-harmonic bands ask for their snapshot with note index -1.
            bandSnapshots[(size_t) b] = *snapshot;
        }
    }
}

void EQGraph::computeDynamicColumn()
{
    const auto numColumns = columnFrequency.size();

    if (numColumns == 0)
        return;

    // Snapshots come from the running filters, so their phases use the effect's sample rate,
    // cached separately from displayPhases.
    updateColumnPhases (dynamicPhases, processor.getEffect().getSampleRate());
    std::fill (noteProduct.begin(), noteProduct.end(), 1.0);
    const auto& c1 = dynamicPhases.cos1;
    const auto& c2 = dynamicPhases.cos2;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& bank = *displayBanks[(size_t) b];
        const auto mode = bank.getFilterMode();

        if (! isOn (bandParameters[(size_t) b].dynamic) || mode < FilterMode::lowShelf)
            continue;

        if (! FilterMode::isHarmonic (mode))
        {
            const auto& s = bandSnapshots[(size_t) b];

            // An identity snapshot would multiply by 1, so it is skipped.
            if (s != CoefficientSnapshot::identity())
                for (size_t i = 0; i < numColumns; ++i)
                    noteProduct[i] *= sectionMagnitudeSquared (s, c1[i], c2[i]);

            continue;
        }

        const auto [first, last] = enabledNoteSpan (bank);

        // With no enabled note first is -1, and the n >= 0 test stops the loop at once.
        for (int n = first; n >= 0 && n <= last; ++n)
        {
            const auto& s = noteSnapshots[(size_t) b][(size_t) n];

            if (! bank.isNoteEnabled (n) || s == CoefficientSnapshot::identity())
                continue;

            const auto [begin, end] = noteColumns (columnFrequency, bank.getNoteFrequency (n), n == first || n == last);

            for (auto i = begin; i < end; ++i)
                noteProduct[i] *= sectionMagnitudeSquared (s, c1[i], c2[i]);
        }
    }

    // Non-dynamic bands contribute unity, so this curve shows only the dynamic bands' combined
    // response, in dB clamped to the display range.
    for (size_t i = 0; i < numColumns; ++i)
        dynamicColumn[i] = gainToDecibels ((float) std::sqrt (noteProduct[i]));
}

