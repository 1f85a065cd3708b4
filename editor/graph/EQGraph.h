#pragma once

#include "dsp/band/FilterBank.h"
#include "dsp/dynamics/SnapshotFifo.h"
#include "editor/analyser/FFTComponent.h"
#include "editor/graph/GraphBackdrop.h"
#include "editor/keyboard/KeyboardVisualizer.h"
#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/layout/FloatBoundsComponent.h"
#include "ui/threading/FramePacedTimer.h"
#include "ui/threading/PendingUpdates.h"
#include "ui/visibility/OnScreenActivity.h"
#include "ui/widgets/buttons/SquaredButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ZelvarEQAudioProcessor;

/** The central view of the editor: over a logarithmic frequency axis from 20 Hz to 20 kHz and a
    gain axis from -24 to +24 dB it draws the grid, the combined response of the bands that are on,
    a fainter curve of the bands that are off, the side part of Magic shelves and, while a band is
    dynamic, the moving dynamic response. It carries one draggable node per band, the input and
    output spectra and the keyboard strip.

    It never touches the processing banks: it reads the parameters, configures six display banks
    of its own and asks them for their responses; the dynamic response comes from the coefficient
    snapshots the chain hands out. Node gestures write band parameters, which tells the host.

    Every piece of work runs on the message thread. Listeners called from any other thread (the
    audio thread re-announces every change, hosts automate and restore from their own threads)
    only post to PendingUpdates, which the message thread picks up.
*/
class EQGraph : public juce::Component,
                public juce::AsyncUpdater,
                public ParameterManager::Listener,
                public FramePacedTimer,
                public juce::ValueTree::Listener,
                public HelpEmitter,
                public OnScreenActivity
{
public:
    static constexpr int numBands = 6;
    static constexpr int numGridNotes = EqualiserNoteGrid::numNotes;
    static constexpr int notesPerOctave = EqualiserNoteGrid::notesPerOctave;

    /** Full updates are at least this far apart: 1/30 s in whole milliseconds, rounded up. */
    static constexpr int fullUpdateIntervalMs = 34;
    static constexpr int dynamicViewHz = 30;
    static constexpr float lowestHz = 20.0f;
    static constexpr float highestHz = 20000.0f;
    static constexpr float displayRangeDb = 24.0f;
    static constexpr float plotInset = 3.0f;
    static constexpr int keyboardHeight = 54;
    static constexpr float nodeSize = 26.0f;
    static constexpr double displaySampleRate = 48000.0;
    static constexpr float wheelStep = 0.02f;
    static constexpr float wheelQStep = 0.1f;
    static constexpr float mutedNodeAlpha = 0.3f;

    //==============================================================================
    /** The draggable handle of one band. The graph listens to its mouse events; the node itself
        only handles the command-click that switches the band on or off. */
    class BankNode : public FloatBoundsComponent,
                     public HelpEmitter
    {
    public:
        BankNode (ZelvarEQAudioProcessor& processor, int bandIndex);
        ~BankNode() override;

        int getBandIndex() const noexcept       { return bandIndex; }
        bool isSelected() const noexcept        { return selected; }
        void setSelected (bool shouldBeSelected);

        SquaredButton& getButton() noexcept     { return *button; }

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        ZelvarEQAudioProcessor& processor;
        int bandIndex;
        bool selected = false;
        std::unique_ptr<SquaredButton> button;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankNode)
    };

    //==============================================================================
    explicit EQGraph (ZelvarEQAudioProcessor& processor);
    ~EQGraph() override;

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Off the screen, changes are only noted and the dynamic view stops; shown again, the graph
        catches up at once. */
    void windowShownChanged (bool isShown) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    //==============================================================================
    BankNode& getNode (int band)                        { return *nodes[(size_t) juce::jlimit (0, numBands - 1, band)]; }
    KeyboardVisualizer& getKeyboard() noexcept          { return keyboard; }
    FFTComponent& getInputAnalyser() noexcept           { return *inputAnalyser; }
    FFTComponent& getOutputAnalyser() noexcept          { return *outputAnalyser; }

    /** The drawing area: the bounds inset by 3 pixels. */
    juce::Rectangle<float> getPlot() const noexcept     { return plot; }
    float frequencyToX (float hz) const noexcept;
    float decibelsToY (float decibels) const noexcept;
    juce::Point<float> getNodeCentre (int band);

    /** The full update at once, without the throttle (tests and benchmarks). */
    void runFullUpdate();

    /** One pass of the dynamic view at once (tests and benchmarks). */
    void runDynamicUpdate();

    const std::vector<float>& getColumnFrequencies() const noexcept     { return columnFrequency; }
    const std::vector<float>& getCurveColumn() const noexcept           { return curveColumn; }
    const std::vector<float>& getGhostColumn() const noexcept           { return ghostColumn; }
    const std::vector<float>& getMagicColumn() const noexcept           { return magicColumn; }
    const std::vector<float>& getDynamicColumn() const noexcept         { return dynamicColumn; }
    const juce::Path& getCurvePath() const noexcept                     { return curvePath; }
    const juce::Path& getGhostPath() const noexcept                     { return ghostPath; }
    const juce::Path& getDynamicPath() const noexcept                   { return dynamicPath; }
    const FilterBank& getDisplayBank (int band) const                   { return *displayBanks[(size_t) juce::jlimit (0, numBands - 1, band)]; }
    bool isAnyBandDynamic() const noexcept                              { return anyDynamic; }
    bool hasMagicShelf() const noexcept                                 { return anyMagic; }
    int getSelectedBand() const noexcept                                { return selectedBand; }
    float getWheelAccumulator() const noexcept                          { return wheelAccumulator; }

    /** How often the full update ran and how often its handler was entered. */
    int getFullUpdateCount() const noexcept                             { return fullUpdateCount; }
    int getUpdateHandlerCount() const noexcept                          { return updateHandlerCount; }

    /** The clock (nanoseconds) the throttle measures its interval by; the steady clock unless
        replaced, e.g. by a test that moves time by hand. */
    void setThrottleClock (std::function<juce::int64()> clockNs)      { throttleClock = std::move (clockNs); }

    /** The display level of a linear gain: 20 log10, kept within the +-24 dB of the plot. */
    static float gainToDecibels (float gain) noexcept;

    /** The id of a band's parameter: its prefix and the band's index, "gain_2". */
    static juce::String bandParameterId (const char* prefix, int band);

    /** How often the background, grid and labels were drawn into their cache. */
    int getBackdropRenderCount() const noexcept                         { return backdrop.getRenderCount(); }

private:
    /** A message-thread timer that runs a callback; the graph needs three besides its own. */
    class CallbackTimer : public juce::Timer
    {
    public:
        std::function<void()> callback;
        void timerCallback() override   { if (callback) callback(); }
    };

    struct BandParameters
    {
        juce::RangedAudioParameter* gain = nullptr;
        juce::RangedAudioParameter* frequency = nullptr;
        juce::RangedAudioParameter* q = nullptr;
        juce::RangedAudioParameter* windowQ = nullptr;
        juce::RangedAudioParameter* windowWidth = nullptr;
        juce::RangedAudioParameter* autoFlip = nullptr;
        juce::RangedAudioParameter* inOutScale = nullptr;
        juce::RangedAudioParameter* centerOffset = nullptr;
        juce::RangedAudioParameter* order = nullptr;
        juce::RangedAudioParameter* mode = nullptr;
        juce::RangedAudioParameter* power = nullptr;
        juce::RangedAudioParameter* dynamic = nullptr;
        std::array<juce::RangedAudioParameter*, notesPerOctave> notes {};
        juce::String gainId, frequencyId, qId, powerId;
    };

    /** cos w and cos 2w of every column at one sample rate, for evaluating sections. */
    struct ColumnPhases
    {
        double sampleRate = 0.0;
        std::vector<double> cos1, cos2;
    };

    static juce::int64 nowNs() noexcept;
    static float plainValue (const juce::RangedAudioParameter* parameter) noexcept;
    static bool isOn (const juce::RangedAudioParameter* parameter) noexcept { return plainValue (parameter) > 0.5f; }

    void registerListeners();
    void unregisterListeners();
    void handlePendingChanges (std::uint32_t changes);
    void applySelection();
    void syncBands();
    void computeCurves();
    void accumulateBank (int band, std::vector<float>& target);
    void updateKeyboard();
    void updateNodes();
    void buildCurvePaths();
    void buildPath (juce::Path& path, const std::vector<float>& column, bool enabledBanks);
    void paintBackdrop (juce::Graphics& g) const;
    void repaintPathChange (const juce::Path& before, const juce::Path& after);
    void updateDynamicTimer();
    void pullSnapshots (float elapsedMs);
    void computeDynamicColumn();
    void buildDynamicPath();
    void updateColumnPhases (ColumnPhases& phases, double sampleRate);
    float bankProductAt (float hz, bool enabledBanks) const;
    int nodeIndexOf (const juce::MouseEvent& e) const;
    void beginGestures (int band);
    void endGestures();

    /** |H|^2 of one section, a filter's or a snapshot's b0..a2, at cos w and cos 2w. */
    template <typename Section>
    static double sectionMagnitudeSquared (const Section& section, double cos1, double cos2) noexcept;

    /** Draws a column curve on from lastY, the curve's height at column 0: a point at every column
        where it has moved more than pointThresholdPx since the last point, and at the last column.
        With noteFlags, the first flagged note between two columns is offered to notePoint
        (note, lastY), which gives the height of that note's point or nothing for none.
    */
    template <typename NotePoint>
    void traceColumns (juce::Path& path, const std::vector<float>& column, float lastY,
                       const std::array<bool, numGridNotes>* noteFlags, NotePoint&& notePoint) const;

    KeyboardVisualizer keyboard;
    ZelvarEQAudioProcessor& processor;
    ParameterManager& parameterManager;
    std::array<std::unique_ptr<FilterBank>, numBands> displayBanks;
    std::array<std::array<bool, notesPerOctave>, numBands> inKey {};
    bool anyDynamic = false;
    float wheelAccumulator = 0.0f;
    juce::Point<float> grabOffset;
    std::array<std::unique_ptr<BankNode>, numBands> nodes;
    juce::Rectangle<float> plot;
    juce::Array<float> noteFrequencies;
    std::unique_ptr<FFTComponent> inputAnalyser, outputAnalyser;
    juce::NormalisableRange<float> frequencyRange;
    juce::NormalisableRange<float> gainRange;
    juce::Path magicPath, curvePath, ghostPath, curveFillPath, dynamicPath;
    juce::Path previousCurvePath, previousGhostPath, previousMagicPath, previousDynamicPath;
    GraphBackdrop backdrop;
    std::vector<float> magicColumn, curveColumn, ghostColumn, dynamicColumn, columnFrequency;
    std::array<CoefficientSnapshot, numBands> bandSnapshots {};
    std::array<std::array<CoefficientSnapshot, numGridNotes>, numBands> noteSnapshots {};
    std::array<float, numGridNotes> noteX {};
    juce::int64 lastSnapshotPull = 0, lastUpdate = 0;
    int selectedBand = 0;

    std::array<BandParameters, numBands> bandParameters;
    juce::RangedAudioParameter* smartQParameter = nullptr;
    juce::StringArray listenedIds;
    bool anyMagic = false;

    // Work areas of the update, sized with the columns.
    std::vector<double> noteProduct;
    ColumnPhases displayPhases, dynamicPhases;
    std::array<bool, numGridNotes> noteInAnyBank {}, noteInDisabledBank {};

    // Hand-over from other threads, and the throttle's one-shot.
    enum PendingChange : std::uint32_t
    {
        parametersChanged = 1 << 0,
        selectionChanged = 1 << 1
    };

    PendingUpdates pendingChanges;
    CallbackTimer throttleTimer;
    std::function<juce::int64()> throttleClock = nowNs;
    int fullUpdateCount = 0;
    int updateHandlerCount = 0;

    bool shownOnScreen = true;
    bool changedWhileHidden = false;

    // The band whose gestures a press opened, -1 while none is open.
    int gestureBand = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGraph)
};
