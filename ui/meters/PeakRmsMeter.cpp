#include "ui/meters/PeakRmsMeter.h"

#include "ui/theme/Theme.h"

PeakRmsMeter::PeakRmsMeter (int meterIndexToShow, DataSource* sourceToRead)
    : meterIndex (meterIndexToShow),
      source (sourceToRead)
{
    jassert (source != nullptr);

    setColour (backgroundColourId, juce::Colours::black);
    setColour (peakColourId, juce::Colours::white);
    setColour (rmsColourId, juce::Colours::white);
    // The owner sets the lit marker's colour; until then it is the theme's lamp rather than no colour.
    setColour (clipColourId, Theme::lampOn);

    repaintTicks.startTimer (repaintIntervalMs);
    setOpaque (true);
}

PeakRmsMeter::~PeakRmsMeter()
{
    repaintTicks.stopTimer();
    stopTimer (leftClipTimerId);
    stopTimer (rightClipTimerId);
}

void PeakRmsMeter::timerCallback (int timerId)
{
    switch (timerId)
    {
        case repaintTimerId:
        {
            const auto next = readLevels();
            noteClips (next);

            if (! (next == shown))
            {
                repaintChanges (shown, next);
                shown = next;
            }

            break;
        }

        case leftClipTimerId:
            clipLeft = false;
            stopTimer (leftClipTimerId);
            repaintMarker (0);
            break;

        case rightClipTimerId:
            clipRight = false;
            stopTimer (rightClipTimerId);
            repaintMarker (1);
            break;

        default:
            break;
    }
}

void PeakRmsMeter::windowShownChanged (bool isShown)
{
    if (! isShown)
    {
        repaintTicks.stopTimer();
        return;
    }

    repaintTicks.startTimer (repaintIntervalMs);
    repaint();
}

PeakRmsMeter::Geometry PeakRmsMeter::getGeometry() const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX();
    const auto w = bounds.getWidth();
    const auto header = juce::jmin (bounds.getHeight(), headerHeight);
    const auto top = bounds.getY() + header;
    const auto height = bounds.getHeight() - header;

    return { { x, top, juce::jmax (w / 2.0f - 1.0f, 0.0f), height },
             { x + w / 2.0f + 1.0f, top, juce::jmax (w - w / 2.0f - 1.0f, 0.0f), height },
             header };
}

PeakRmsMeter::Levels PeakRmsMeter::readLevels() const
{
    Levels levels;

    if (isEnabled() && source != nullptr)
    {
        levels.hold = source->getPeakHoldLevel (meterIndex);

        for (int channel = 0; channel < 2; ++channel)
        {
            levels.peaks[(size_t) channel] = source->getPeakLevel (meterIndex, channel);
            levels.rms[(size_t) channel] = source->getRmsLevel (meterIndex, channel);
        }
    }

    // A disabled meter reads as silence: empty bars and the hold line at the bottom. (Taking the
    // RMS shares as 1 like the peaks would show full-scale RMS bars.)
    return levels;
}

void PeakRmsMeter::noteClips (const Levels& levels)
{
    // A peak at or above 0 dB lights the marker; every such reading restarts its second.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (! (levels.peaks[(size_t) channel] <= 0.0f))
            continue;

        auto& lit = channel == 0 ? clipLeft : clipRight;

        if (! lit)
            repaintMarker (channel);

        lit = true;
        startTimer (channel == 0 ? leftClipTimerId : rightClipTimerId, clipHoldMs);
    }
}

void PeakRmsMeter::repaintMarker (int channel)
{
    const auto geometry = getGeometry();
    const auto& bar = channel == 0 ? geometry.left : geometry.right;
    repaint (juce::Rectangle<float> (bar.getX(), 0.0f, bar.getWidth(), geometry.header).getSmallestIntegerContainer().expanded (1));
}

void PeakRmsMeter::repaintChanges (const Levels& before, const Levels& after)
{
    const auto geometry = getGeometry();
    const juce::Rectangle<float> bars[] = { geometry.left, geometry.right };

    // The rows between an old and a new edge change colour, and a pixel either side for the
    // anti-aliased edge; the rest of the bar stays as it is.
    const auto rowsBetween = [] (const juce::Rectangle<float>& bar, float share, float otherShare)
    {
        const auto top = bar.getY() + juce::jlimit (0.0f, 1.0f, juce::jmin (share, otherShare)) * bar.getHeight();
        const auto bottom = bar.getY() + juce::jlimit (0.0f, 1.0f, juce::jmax (share, otherShare)) * bar.getHeight();
        return juce::Rectangle<float> (bar.getX(), top, bar.getWidth(), bottom - top).getSmallestIntegerContainer().expanded (1, 2);
    };

    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto& bar = bars[channel];

        if (before.peaks[channel] != after.peaks[channel])
            repaint (rowsBetween (bar, before.peaks[channel], after.peaks[channel]));

        if (before.rms[channel] != after.rms[channel])
            repaint (rowsBetween (bar, 1.0f - before.rms[channel], 1.0f - after.rms[channel]));
    }

    if (before.hold != after.hold)
        for (const auto share : { before.hold, after.hold })
            repaint (rowsBetween (geometry.left, share, share).getUnion (rowsBetween (geometry.right, share, share)));
}

void PeakRmsMeter::paint (juce::Graphics& g)
{
    // A paint of the whole meter shows the newest reading; a partial one keeps to what the rest
    // of the meter on screen shows.
    if (g.getClipBounds().contains (getLocalBounds()))
    {
        shown = readLevels();
        noteClips (shown);
    }

    g.fillAll (juce::Colour (0xff2e313b));

    const auto geometry = getGeometry();
    const juce::Rectangle<float> bars[] = { geometry.left, geometry.right };

    g.setColour (findColour (backgroundColourId));
    for (const auto& bar : bars)
        g.fillRect (bar);

    const bool clips[] = { clipLeft, clipRight };
    const auto fillFrom = [&g] (const juce::Rectangle<float>& bar, float offset)
    {
        g.fillRect (bar.withTop (bar.getY() + offset).withHeight (juce::jmax (0.0f, bar.getHeight() - offset)));
    };

    g.setColour (findColour (peakColourId));
    for (size_t channel = 0; channel < 2; ++channel)
        fillFrom (bars[channel], juce::jlimit (0.0f, 1.0f, shown.peaks[channel]) * bars[channel].getHeight());

    g.setColour (findColour (rmsColourId));
    for (size_t channel = 0; channel < 2; ++channel)
        fillFrom (bars[channel], (1.0f - juce::jlimit (0.0f, 1.0f, shown.rms[channel])) * bars[channel].getHeight());

    const auto holdY = geometry.left.getY() + juce::jlimit (0.0f, 1.0f, shown.hold) * geometry.left.getHeight();
    for (const auto& bar : bars)
        g.fillRect (bar.getX(), holdY, bar.getWidth(), 1.0f);

    const auto markerHeight = juce::jmax (geometry.header - 8.0f, 0.0f);
    const auto y = static_cast<float> (getLocalBounds().getY());
    for (size_t channel = 0; channel < 2; ++channel)
    {
        g.setColour (findColour (clips[channel] ? clipColourId : backgroundColourId));
        g.fillRect (bars[channel].getX(), y, bars[channel].getWidth(), markerHeight);
    }
}
