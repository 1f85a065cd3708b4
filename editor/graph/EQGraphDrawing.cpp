/*
 * Turns the per-column decibel values into drawable paths and paints the graph. buildCurvePaths
 * and buildDynamicPath read curveColumn, ghostColumn, magicColumn and dynamicColumn, which hold
 * one value per pixel column and are filled elsewhere. They trace them through traceColumns, which
 * thins the points and adds a point for each narrow note peak. paintBackdrop draws the grid and
 * labels through the backdrop cache, and paint layers the paths over it. resized must run first:
 * it sizes every column, sets their frequencies and note positions, then asks for an async update
 * to refill them.
 */
#include "editor/graph/EQGraph.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/Theme.h"

#include <cmath>
#include <optional>

namespace
{
// A point is added only when the curve moves more than a quarter pixel, so flat stretches cost few
// path segments.
constexpr float pointThresholdPx = 0.25f;
constexpr float curveThickness = 1.5f;
constexpr float ghostAlpha = 0.5f;
// Where the left gain labels' boxes start: inside the frame's soft edge over the graph's rim.
constexpr int leftGainLabelX = 6;
// The gap the grid lines leave around a label's ink.
constexpr float labelClearance = 3.0f;
} // namespace

template <typename NotePoint>
void EQGraph::traceColumns (juce::Path& path, const std::vector<float>& column, float lastY,
                            const std::array<bool, numGridNotes>* noteFlags, NotePoint&& notePoint) const
{
    // The columns hold width + 1 entries, so i runs 1..width and column[width] is the right edge;
    // a plot 600.7 wide gives 601 entries and i up to 600.
    const auto width = (int) plot.getWidth();
    int n = 0;

    for (int i = 1; i <= width; ++i)
    {
        const auto y = decibelsToY (column[(size_t) i]);

        // The last column always gets a point, so the path reaches the right edge even where the
        // curve is flat.
        if (std::abs (y - lastY) > pointThresholdPx || i == width)
        {
            path.lineTo (plot.getX() + (float) i, y);
            lastY = y;
        }

        if (noteFlags == nullptr)
            continue;

        // The narrow note peaks between columns get a point of their own.
        while (n < numGridNotes && noteX[(size_t) n] - plot.getX() <= (float) i)
            ++n;

        // After the while loop skips notes at or left of column i, this scans the notes strictly
        // between i and i + 1. Only the first flagged one is offered, even if notePoint declines
        // it. A note at plot.getX() + 100.4 is placed right after column 100's point, keeping x
        // increasing.
        for (int m = n; m < numGridNotes && noteX[(size_t) m] - plot.getX() < (float) (i + 1); ++m)
        {
            if (! (*noteFlags)[(size_t) m])
                continue;

            if (const auto noteY = notePoint (m, lastY))
            {
                path.lineTo (noteX[(size_t) m], *noteY);
                lastY = *noteY;
            }

            break;
        }
    }
}

// Starts 10 px left of the plot at 0 dB and steps to the first column's height 5 px left. It ends
// at the right edge at 0 dB, so a closed copy fills between curve and 0 dB line.
void EQGraph::buildPath (juce::Path& path, const std::vector<float>& column, bool enabledBanks)
{
    path.clear();

    const auto y0 = decibelsToY (0.0f);
    // The curve marks the notes of every bank, valued over the enabled ones; the ghost those of the disabled banks.
    const auto& noteFlags = enabledBanks ? noteInAnyBank : noteInDisabledBank;

    path.startNewSubPath (plot.getX() - 10.0f, y0);
    const auto firstY = decibelsToY (column[0]);
    path.lineTo (plot.getX() - 5.0f, firstY);

    traceColumns (path, column, firstY, &noteFlags, [this, enabledBanks] (int note, float lastY) -> std::optional<float>
    {
        // The note's height is evaluated at its exact frequency, since column sampling can step
        // over a narrow peak. It becomes a point only if it differs from the last point by more
        // than the threshold.
        const auto noteY = decibelsToY (gainToDecibels (bankProductAt (noteFrequencies.getUnchecked (note), enabledBanks)));
        return std::abs (noteY - lastY) > pointThresholdPx ? std::optional<float> (noteY) : std::nullopt;
    });

    path.lineTo (plot.getX() + plot.getWidth(), y0);
}

void EQGraph::buildCurvePaths()
{
    curvePath.clear();
    ghostPath.clear();
    magicPath.clear();

    if (plot.getWidth() <= 0.0f || columnFrequency.empty())
        return;

    buildPath (curvePath, curveColumn, true);
    // The fill is a closed copy of the stroked curve; closing joins the right-edge 0 dB end back
    // to the left-edge start.
    curveFillPath = curvePath;
    curveFillPath.closeSubPath();
    buildPath (ghostPath, ghostColumn, false);

    // Without a Magic shelf the magic path stays cleared, and paint skips it as well.
    if (! anyMagic)
        return;

    const auto y0 = decibelsToY (0.0f);
    magicPath.startNewSubPath (plot.getX() - 10.0f, y0);
    const auto firstY = decibelsToY (magicColumn[0]);
    magicPath.lineTo (plot.getX() - 5.0f, firstY);
    // The side part gets no note points, only column points.
    traceColumns (magicPath, magicColumn, firstY, nullptr, [] (int, float) { return std::optional<float>(); });
    magicPath.lineTo (plot.getX() + plot.getWidth(), y0);
    magicPath.closeSubPath();
}

void EQGraph::buildDynamicPath()
{
    dynamicPath.clear();

    if (plot.getWidth() <= 0.0f || columnFrequency.empty())
        return;

    const auto y0 = decibelsToY (0.0f);
    // The snapshots are evaluated at the effect's current sample rate, not at the display banks'
    // rate; at 48 kHz a 440 Hz note gives w = 2 pi 440 / 48000, about 0.0576 rad.
    const auto rate = (double) (float) processor.getEffect().getSampleRate();

    dynamicPath.startNewSubPath (plot.getX(), y0);
    const auto firstY = decibelsToY (dynamicColumn[0]);
    dynamicPath.lineTo (plot.getX(), firstY);

    auto noteValue = [&] (int note)
    {
        const auto w = 2.0 * juce::MathConstants<double>::pi * (double) noteFrequencies.getUnchecked (note) / rate;
        const auto c1 = std::cos (w), c2 = std::cos (2.0 * w);
        double product = 1.0;

        for (int b = 0; b < numBands; ++b)
        {
            const auto& bank = *displayBanks[(size_t) b];

            // Only dynamic banks contribute. Harmonic modes multiply in every non-identity note
            // snapshot, other modes their single band snapshot. The product is of |H|^2, so its
            // square root is the linear gain.
            if (! bank.isDynamic())
                continue;

            if (FilterMode::isHarmonic (bank.getFilterMode()))
            {
                for (const auto& s : noteSnapshots[(size_t) b])
                    if (s != CoefficientSnapshot::identity())
                        product *= sectionMagnitudeSquared (s, c1, c2);
            }
            else if (bandSnapshots[(size_t) b] != CoefficientSnapshot::identity())
            {
                product *= sectionMagnitudeSquared (bandSnapshots[(size_t) b], c1, c2);
            }
        }

        return gainToDecibels ((float) std::sqrt (product));
    };

    // Every marked note gets its point, however close to the curve.
    traceColumns (dynamicPath, dynamicColumn, firstY, &noteInAnyBank,
                  [this, &noteValue] (int note, float) { return std::optional<float> (decibelsToY (noteValue (note))); });

    // The end point lies one pixel past the right edge at 0 dB; closing returns to the start at
    // plot.getX(), 0 dB.
    dynamicPath.lineTo (plot.getX() + plot.getWidth() + 1.0f, y0);
    dynamicPath.closeSubPath();
}

//==============================================================================
void EQGraph::paintBackdrop (juce::Graphics& g) const
{
    g.fillAll (Theme::graphBackground);
    const auto font = Theme::fontRegular.withPointHeight (15.0f);

    const auto plotRight = (int) (plot.getX() + plot.getWidth());
    juce::Array<juce::Rectangle<float>> gainLines, frequencyLines;
    juce::OwnedArray<juce::GlyphArrangement> labels;

    const auto addLabel = [&] (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification)
    {
        auto* glyphs = labels.add (new juce::GlyphArrangement());
        glyphs->addFittedText (font, text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(), (float) box.getHeight(),
                               justification, 1, Theme::minimumTextSqueeze);
    };

    // Lines every 6 dB, leaving out both ends of the range; over -24..+24 dB that is -18 to +18,
    // seven lines. Each gets a right and a left label, and 0 shows as "0dB" without a sign.
    for (auto level = gainRange.start + 6.0f; level <= gainRange.end - 6.0f; level += 6.0f)
    {
        const auto y = decibelsToY (level);
        gainLines.add ({ plot.getX(), y, plot.getWidth(), 1.0f });

        const auto whole = juce::roundToInt (level);
        const auto text = (whole > 0 ? "+" : "") + juce::String (whole) + "dB";
        addLabel (text, { plotRight - 50, (int) y - 10, 30, 20 }, juce::Justification::centredRight);
        // The frame artwork's soft edge covers the graph's outermost pixels: the left labels
        // start inside the window it leaves open, so their first character shows.
        addLabel (text, { leftGainLabelX, (int) y - 10, 30, 20 }, juce::Justification::centredRight);
    }

    // Labels below 1 kHz read in hz, the rest in whole khz (5000 gives "5khz"). Boxes are kept
    // inside the plot so the 40 Hz label does not run off the left edge.
    for (const auto f : { 40.0f, 80.0f, 120.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const auto x = (int) frequencyToX (f);
        frequencyLines.add ({ (float) x, plot.getY(), 1.0f, plot.getHeight() });

        const auto text = f < 1000.0f ? juce::String ((int) f) + "hz" : juce::String ((int) (f / 1000.0f)) + "khz";
        addLabel (text, juce::Rectangle<int> (x - 20, (int) (plot.getY() + plot.getHeight()) - 50, 40, 40).constrainedWithin (plot.toNearestInt()),
                  juce::Justification::centredBottom);
    }

    // The grid, the 0 dB line drawn over it again so that it shows stronger, stops short of the
    // labels instead of running through them.
    {
        // The saved state restores the clip afterwards, so the labels drawn later are not cut by
        // their own excluded boxes.
        const juce::Graphics::ScopedSaveState aroundLabels (g);

        for (const auto* glyphs : labels)
            g.excludeClipRegion (glyphs->getBoundingBox (0, -1, true).expanded (labelClearance).getSmallestIntegerContainer());

        g.setColour (Theme::graphGrid);

        for (const auto& line : gainLines)
            g.fillRect (line);

        for (const auto& line : frequencyLines)
            g.fillRect (line);

        g.fillRect (juce::Rectangle<float> (plot.getX(), decibelsToY (0.0f), plot.getWidth(), 1.0f));
    }

    g.setColour (Theme::graphLabel);

    for (const auto* glyphs : labels)
        glyphs->draw (g);
}

void EQGraph::paint (juce::Graphics& g)
{
    // The backdrop calls paintBackdrop only when it has to redraw its cache; the curves are drawn
    // fresh every paint.
    backdrop.draw (g, *this, [this] (juce::Graphics& layers) { paintBackdrop (layers); });

    // The drawing order sets the layering: fill, curve, ghost, then the magic and dynamic fills on
    // top.
    const juce::PathStrokeType stroke (curveThickness, juce::PathStrokeType::beveled, juce::PathStrokeType::butt);
    g.setColour (Theme::graphCurveFill);
    g.fillPath (curveFillPath);
    g.setColour (Theme::graphCurve);
    g.strokePath (curvePath, stroke);
    g.setColour (Theme::graphCurve.withAlpha (ghostAlpha));
    g.strokePath (ghostPath, stroke);

    if (anyMagic)
    {
        g.setColour (Theme::graphMagicFill);
        g.fillPath (magicPath);
    }

    if (anyDynamic)
    {
        g.setColour (Theme::graphNotesFill);
        g.fillPath (dynamicPath);
    }
}

// Covers both the old and new bounds, so the place the curve left is cleared as well as the place
// it moved to. When both paths are empty nothing is repainted.
void EQGraph::repaintPathChange (const juce::Path& before, const juce::Path& after)
{
    // A stroke reaches half its thickness beyond the path, anti-aliasing a pixel more.
    const auto area = before.getBounds().getUnion (after.getBounds()).expanded (curveThickness + 2.0f);

    if (! area.isEmpty())
        repaint (area.getSmallestIntegerContainer());
}

void EQGraph::resized()
{
    // Inset by plotInset on every side, with width and height clamped at zero for a component
    // smaller than the inset.
    const auto bounds = getLocalBounds().toFloat();
    plot = { bounds.getX() + plotInset, bounds.getY() + plotInset,
             juce::jmax (0.0f, bounds.getWidth() - 2.0f * plotInset), juce::jmax (0.0f, bounds.getHeight() - 2.0f * plotInset) };

    keyboard.setBounds (juce::roundToInt (plot.getX()), juce::roundToInt (plot.getY()), juce::roundToInt (plot.getWidth()), keyboardHeight);

    // One entry per whole pixel plus one: a plot 600 wide gives 601 entries, entry i at x =
    // plot.getX() + i.
    const auto entries = (size_t) plot.getWidth() + 1;

    for (auto* column : { &magicColumn, &curveColumn, &ghostColumn, &dynamicColumn, &columnFrequency })
        column->assign (entries, 0.0f);

    std::fill (dynamicColumn.begin(), dynamicColumn.end(), 0.0f);
    noteProduct.assign (entries, 1.0);

    // Frequencies are spread evenly over frequencyRange's normalised span; with a single entry it
    // gets the range start.
    for (size_t i = 0; i < entries; ++i)
        columnFrequency[i] = frequencyRange.convertFrom0to1 (entries > 1 ? (float) i / (float) (entries - 1) : 0.0f);

    // noteX holds component x positions; traceColumns subtracts plot.getX() to compare them with
    // column indices.
    for (int n = 0; n < numGridNotes; ++n)
        noteX[(size_t) n] = frequencyToX (noteFrequencies.getUnchecked (n));

    const auto analyserTop = keyboard.getBottom() + 1;

    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
    {
        analyser->setBounds (getLocalBounds().getX(), analyserTop, getWidth(), juce::jmax (0, getHeight() - analyserTop));
        // The analysers span the whole width but get the plot's offset and width, so their
        // frequency axis lines up with the columns.
        analyser->setFrequencyAxis (plot.getX() - (float) analyser->getX(), plot.getWidth());
    }

    // Reserves room for a point per column and per note, so rebuilding paths during updates need
    // not grow them.
    for (auto* path : { &magicPath, &curvePath, &ghostPath, &curveFillPath, &dynamicPath,
                        &previousCurvePath, &previousGhostPath, &previousMagicPath, &previousDynamicPath })
        path->preallocateSpace ((int) (entries + numGridNotes) * 3 + 16);

    // The stored rates are cleared because the column count may have changed; only the display
    // phases are rebuilt here, at the display banks' rate.
    displayPhases.sampleRate = 0.0;
    dynamicPhases.sampleRate = 0.0;
    updateColumnPhases (displayPhases, displayBanks[0]->getSampleRate());

    repaint();
    // The columns were just reset to zero, so an async update is requested to refill them and
    // rebuild the paths.
    triggerAsyncUpdate();
}

