#include "editor/analyser/FFTComponent.h"

#include "dsp/chain/Effect.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int pathRoom = 6144;
constexpr float pointThresholdPx = 0.25f;

// Anti-aliasing reaches a pixel beyond an edge; the view's transform may round one more.
constexpr float repaintMarginPx = 2.0f;

// Two strips become one rectangle while it is at most this much larger than the two together.
constexpr double joinAllowance = 1.5;

// Through seconds as a double: ticks times 1e9 overflows 64 bits after about 2.6 hours of uptime.
juce::int64 nanosecondsNow() noexcept
{
    return (juce::int64) (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()) * 1.0e9);
}
} // namespace

//==============================================================================
FFTComponent::FFTThread::FFTThread (FFTComponent& ownerToUse)
    : juce::Thread ("FFT Thread"),
      owner (ownerToUse),
      lastTimeNs (nanosecondsNow())
{
}

void FFTComponent::FFTThread::run()
{
    const auto waitMs = (int) (1000 / juce::jmax (1, owner.refreshHz));

    while (! threadShouldExit())
    {
        if (! owner.publishedShown.load())
        {
            // Until the window is seen again or the view goes; the message thread wakes it.
            wait (-1);
            owner.resumeAfterSleep();
            lastTimeNs = nanosecondsNow();
            continue;
        }

        const auto nowNs = nanosecondsNow();
        const auto elapsedMicroseconds = (nowNs - lastTimeNs) / 1000;
        lastTimeNs = nowNs;

        owner.runPass (elapsedMicroseconds);

        wait (waitMs);
    }
}

//==============================================================================
FFTComponent::FFTComponent (Effect& sourceToUse, FloatFifo& fifoToUse, int refreshRateHz)
    : frequencyToX ([] (float f) { return std::log (f / lowestHz) / std::log (highestHz / lowestHz); }),
      source (sourceToUse),
      refreshHz (juce::jmax (1, refreshRateHz)),
      smoothingRate (refreshHz),
      smoothing (std::exp (-4.470036 / (smoothingRate * 0.5))),
      fifo (fifoToUse),
      ring ((size_t) fftSize, 0.0f),
      outlineChanged ([this] { showNewOutline(); }, 1000 / refreshHz)
{
    previousMagnitudes.insertMultiple (0, 0.0f, numBins);
    scratchMagnitudes.insertMultiple (0, 0.0f, numBins);
    smoothing = std::exp ((double) smoothingLogTarget / (smoothingRate * 0.5));
    workPath.preallocateSpace (pathRoom);
    displayPath.preallocateSpace (pathRoom);
    shownPath.preallocateSpace (pathRoom);

    thread.startThread();
}

FFTComponent::~FFTComponent()
{
    stopAnalysisThread();
}

void FFTComponent::stopAnalysisThread()
{
    // The thread looks at its exit flag after every pass and wakes from its waits when told to:
    // it is waited for, however long its current pass takes on a loaded machine. A thread killed
    // by force in the middle of a pass leaves the process to crash.
    thread.stopThread (-1);
}

//==============================================================================
void FFTComponent::OutlineExtent::reset (float leftToUse, float widthToCover, float heightToUse) noexcept
{
    left = leftToUse;
    stripWidth = juce::jmax (1.0f, widthToCover / (float) numStrips);
    height = heightToUse;
    spans.fill ({});
    valid = true;
}

void FFTComponent::OutlineExtent::addSegment (juce::Point<float> from, juce::Point<float> to) noexcept
{
    // What lies left of the view is never drawn.
    if (from.x < 0.0f && to.x < 0.0f)
        return;

    // Nor what lies right of it: an edge there only changes pixels further right. Of the closing
    // edge that drops from the last column to below the view's corner, only the rows where it
    // still crosses the view can change.
    const auto right = left + stripWidth * (float) numStrips;
    auto visibleFrom = from, visibleTo = to;

    if (visibleFrom.x > visibleTo.x)
        std::swap (visibleFrom, visibleTo);

    if (visibleFrom.x > right)
        return;

    if (visibleTo.x > right)
        visibleTo = { right, visibleFrom.y + (visibleTo.y - visibleFrom.y) * (right - visibleFrom.x) / (visibleTo.x - visibleFrom.x) };

    const auto stripOf = [this] (float x) { return juce::jlimit (0, numStrips - 1, (int) std::floor ((x - left) / stripWidth)); };
    const auto first = stripOf (visibleFrom.x);
    const auto last = stripOf (visibleTo.x);
    std::uint32_t bits[4];
    const float ends[] = { from.x, from.y, to.x, to.y };
    std::memcpy (bits, ends, sizeof (bits));

    for (auto strip = first; strip <= last; ++strip)
    {
        auto& span = spans[(size_t) strip];
        span.top = juce::jmin (span.top, visibleFrom.y, visibleTo.y);
        span.bottom = juce::jmax (span.bottom, visibleFrom.y, visibleTo.y);

        for (const auto word : bits)
            span.fingerprint = (span.fingerprint ^ word) * 0x100000001b3ull;
    }
}

bool FFTComponent::OutlineExtent::sameGeometry (const OutlineExtent& other) const noexcept
{
    return valid && other.valid && left == other.left && stripWidth == other.stripWidth && height == other.height;
}

void FFTComponent::showNewOutline()
{
    // Nothing is drawn for a window nobody sees; showing it again draws the newest outline whole.
    if (! publishedShown.load())
        return;

    OutlineExtent newExtent;

    {
        const juce::SpinLock::ScopedLockType lock (pathLock);
        shownPath = displayPath;
        newExtent = displayExtent;
    }

    lastRepaintedArea.clear();

    if (! newExtent.sameGeometry (shownExtent))
    {
        lastRepaintedArea.add (getLocalBounds());
    }
    else
    {
        // Only where either outline passes can the fill below it have changed.
        juce::Rectangle<int> pending;

        for (int strip = 0; strip < numStrips; ++strip)
        {
            auto span = shownExtent.spans[(size_t) strip];
            const auto& after = newExtent.spans[(size_t) strip];

            // A strip the same segments pass through looks the same.
            if (span.sameAs (after))
                continue;

            span.top = juce::jmin (span.top, after.top);
            span.bottom = juce::jmax (span.bottom, after.bottom);

            const auto x = shownExtent.left + shownExtent.stripWidth * (float) strip;
            const auto area = juce::Rectangle<float> (x, span.top, shownExtent.stripWidth, span.bottom - span.top)
                                  .expanded (repaintMarginPx)
                                  .getSmallestIntegerContainer()
                                  .getIntersection (getLocalBounds());

            if (area.isEmpty())
                continue;

            // Joined with the strip before when that adds little that would not be drawn anyway.
            if (pending.isEmpty())
                pending = area;
            else if (const auto joined = pending.getUnion (area);
                     (double) joined.getWidth() * joined.getHeight() <= joinAllowance * ((double) pending.getWidth() * pending.getHeight() + (double) area.getWidth() * area.getHeight()))
                pending = joined;
            else
            {
                lastRepaintedArea.add (pending);
                pending = area;
            }
        }

        if (! pending.isEmpty())
            lastRepaintedArea.add (pending);
    }

    shownExtent = newExtent;

    for (const auto& area : lastRepaintedArea)
        repaint (area);
}

void FFTComponent::paint (juce::Graphics& g)
{
    g.setColour (fillColour);
    g.fillPath (shownPath);
}

void FFTComponent::resized()     { publishGeometry(); }
void FFTComponent::moved()       { publishGeometry(); }

void FFTComponent::parentHierarchyChanged()
{
    publishGeometry();
}

void FFTComponent::enablementChanged()
{
    publishedEnabled.store (isEnabled());
}

void FFTComponent::windowShownChanged (bool isShown)
{
    publishedShown.store (isShown);

    if (isShown)
        thread.notify();
}

void FFTComponent::setFrequencyAxis (float left, float width)
{
    publishedAxisLeft.store (left);
    publishedAxisWidth.store (juce::jmax (0.0f, width));
}

void FFTComponent::publishGeometry()
{
    publishedWidth.store ((float) getWidth());
    publishedHeight.store ((float) getHeight());
    publishedX.store ((float) getX());
    publishedEnabled.store (isEnabled());
}

juce::Path FFTComponent::getDisplayPath() const
{
    const juce::SpinLock::ScopedLockType lock (pathLock);
    return displayPath;
}

float FFTComponent::getBinWidthHz() const noexcept
{
    return (float) (source.getSampleRate() * 0.5 / numBins);
}

//==============================================================================
void FFTComponent::runPass (juce::int64 elapsedMicroseconds)
{
    const auto realTimeDue = (int) std::ceil ((float) ((double) elapsedMicroseconds / 1.0e6) * (float) source.getSampleRate());
    const auto due = juce::jmax (realTimeDue, freshSamplesNeeded);

    if (due <= 0 || fifo.getNumReady() < due || ! publishedEnabled.load())
        return;

    pullIntoRing (due);
    freshSamplesNeeded = 0;
    analyseRing();
    analysisPasses.fetch_add (1);
}

void FFTComponent::resumeAfterSleep()
{
    // What queued up while nobody looked is old, and the queue dropped the newest of it.
    fifo.discardReady();
    freshSamplesNeeded = fftSize;
    restartSmoothing = true;
}

void FFTComponent::pullIntoRing (int numSamples)
{
    // Only the newest ring-full can stay; older samples are read past.
    auto remaining = numSamples;

    while (remaining > 0)
    {
        const auto chunk = juce::jmin (remaining, fftSize - ringWritePosition);
        const auto read = fifo.readFromFifo (ring.data() + ringWritePosition, chunk);

        if (read <= 0)
            break;

        ringWritePosition = (ringWritePosition + read) % fftSize;
        remaining -= read;
    }
}

void FFTComponent::analyseRing()
{
    const auto tail = (size_t) (fftSize - ringWritePosition);
    std::copy (ring.begin() + ringWritePosition, ring.end(), fftData);
    std::copy (ring.begin(), ring.begin() + ringWritePosition, fftData + tail);
    std::fill (fftData + fftSize, fftData + 2 * fftSize, 0.0f);

    window.multiplyWithWindowingTable (fftData, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData, false);

    juce::FloatVectorOperations::multiply (magnitudes, fftData, 1.0f / (float) numBins, numBins);

    const auto alpha = restartSmoothing ? 0.0f : (float) smoothing;
    restartSmoothing = false;
    auto* previous = previousMagnitudes.getRawDataPointer();
    auto* scratch = scratchMagnitudes.getRawDataPointer();

    juce::FloatVectorOperations::multiply (scratch, magnitudes, 1.0f - alpha, numBins);
    juce::FloatVectorOperations::addWithMultiply (scratch, previous, alpha, numBins);
    juce::FloatVectorOperations::copy (magnitudes, scratch, numBins);
    juce::FloatVectorOperations::copy (previous, scratch, numBins);

    updatePath();
}

float FFTComponent::magnitudeToY (float magnitude, float height) const noexcept
{
    auto level = magnitude > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (magnitude)) : floorDb;
    level = juce::jlimit (floorDb, 0.0f, level);
    const auto span = edgeMargin * 2.0f + height;
    return span - span * (level - floorDb) / -floorDb;
}

void FFTComponent::updatePath()
{
    const auto width = publishedWidth.load();
    const auto height = publishedHeight.load();
    const auto x0 = publishedX.load();
    const auto axisWidthSetting = publishedAxisWidth.load();
    const auto axisLeft = axisWidthSetting < 0.0f ? 0.0f : publishedAxisLeft.load();
    const auto axisWidth = axisWidthSetting < 0.0f ? width : axisWidthSetting;

    workPath.clear();
    workPath.preallocateSpace (pathRoom);
    workExtent.reset (-repaintMarginPx, width + 2.0f * repaintMarginPx, height);

    // The outline goes up the left edge first, then from left to right, so that the edges
    // crossing each row reach the renderer already in order of x: it sorts every row of the fill
    // before drawing it, and a row ending in its leftmost edge is the slowest to sort. (The same
    // edges in any order fill the same pixels.)
    const auto startY = magnitudeToY (std::abs (magnitudes[0]), height);
    workPath.startNewSubPath (x0 - 5.0f, height + 5.0f);
    workPath.lineTo (-1.0f, startY);
    juce::Point<float> lastPoint (-1.0f, startY);

    const auto lineTo = [&] (float x, float y)
    {
        workPath.lineTo (x, y);
        workExtent.addSegment (lastPoint, { x, y });
        lastPoint = { x, y };
    };

    // The run starts at the first point's level, so a flat spectrum adds no points at all.
    float lastX = -1.0f, pendingX = -1.0f, lastY = startY;
    const auto binHz = (float) (source.getSampleRate() * 0.5 / numBins);

    // Many bins can share a pixel column: the column shows the loudest of them, so a peak is
    // drawn at its level wherever it falls.
    auto addColumn = [&] (float x, float magnitude)
    {
        if (std::floor (x) <= std::floor (lastX))
            return;

        const auto y = magnitudeToY (magnitude, height);

        if (std::abs (y - lastY) > pointThresholdPx)
        {
            if (pendingX != lastX)
                lineTo (pendingX, lastY);

            lineTo (x, y);
            lastX = x;
            lastY = y;
        }

        pendingX = x;
    };

    float f = 0.0f;
    float columnX = -1.0f, columnMagnitude = 0.0f;

    for (int i = 1; i < numBins; ++i)
    {
        f += binHz;

        if (f > highestHz)
            break;

        const auto x = (float) juce::roundToInt (axisLeft + axisWidth * frequencyToX (f));
        const auto magnitude = std::abs (magnitudes[i]);

        if (x != columnX)
        {
            if (columnX >= 0.0f || i > 1)
                addColumn (columnX, columnMagnitude);

            columnX = x;
            columnMagnitude = magnitude;
        }
        else
        {
            columnMagnitude = juce::jmax (columnMagnitude, magnitude);
        }
    }

    if (columnX > -1.0f)
        addColumn (columnX, columnMagnitude);

    lineTo (width + 5.0f, height + 5.0f);

    workPath.closeSubPath();

    // The line closing the fill along the bottom is the same for every outline; the one up the
    // left edge to the first level is not.
    workExtent.addSegment ({ x0 - 5.0f, height + 5.0f }, { -1.0f, startY });

    // Only this thread writes the outline, so it may compare it without the lock.
    if (workPath == displayPath)
        return;

    {
        const juce::SpinLock::ScopedLockType lock (pathLock);
        displayPath.swapWithPath (workPath);
        displayExtent = workExtent;
    }

    outlineChanged.post();
}
