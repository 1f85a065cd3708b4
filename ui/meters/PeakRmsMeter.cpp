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

    startTimer (repaintTimerId, repaintIntervalMs);
    setOpaque (true);
}

PeakRmsMeter::~PeakRmsMeter()
{
    stopTimer (repaintTimerId);
    stopTimer (leftClipTimerId);
    stopTimer (rightClipTimerId);
}

void PeakRmsMeter::timerCallback (int timerId)
{
    switch (timerId)
    {
        case repaintTimerId:
            repaint();
            break;

        case leftClipTimerId:
            clipLeft = false;
            stopTimer (leftClipTimerId);
            break;

        case rightClipTimerId:
            clipRight = false;
            stopTimer (rightClipTimerId);
            break;

        default:
            break;
    }
}

void PeakRmsMeter::windowShownChanged (bool isShown)
{
    if (! isShown)
    {
        stopTimer (repaintTimerId);
        return;
    }

    startTimer (repaintTimerId, repaintIntervalMs);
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

void PeakRmsMeter::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2e313b));

    const auto geometry = getGeometry();
    const juce::Rectangle<float> bars[] = { geometry.left, geometry.right };

    g.setColour (findColour (backgroundColourId));
    for (const auto& bar : bars)
        g.fillRect (bar);

    if (isEnabled() && source != nullptr)
    {
        peakHold = source->getPeakHoldLevel (meterIndex);
        peakLeft = source->getPeakLevel (meterIndex, 0);
        peakRight = source->getPeakLevel (meterIndex, 1);
        rmsLeft = source->getRmsLevel (meterIndex, 0);
        rmsRight = source->getRmsLevel (meterIndex, 1);
    }
    else
    {
        // A disabled meter reads as silence: empty bars and the hold line at the bottom. (Taking
        // the RMS shares as 1 like the peaks would show full-scale RMS bars.)
        peakHold = peakLeft = peakRight = 1.0f;
        rmsLeft = rmsRight = 0.0f;
    }

    // A peak at or above 0 dB lights the marker; every such reading restarts its second.
    if (peakLeft <= 0.0f)
    {
        clipLeft = true;
        startTimer (leftClipTimerId, clipHoldMs);
    }

    if (peakRight <= 0.0f)
    {
        clipRight = true;
        startTimer (rightClipTimerId, clipHoldMs);
    }

    const float peaks[] = { peakLeft, peakRight };
    const float rmss[] = { rmsLeft, rmsRight };
    const bool clips[] = { clipLeft, clipRight };
    const auto fillFrom = [&g] (const juce::Rectangle<float>& bar, float offset)
    {
        g.fillRect (bar.withTop (bar.getY() + offset).withHeight (juce::jmax (0.0f, bar.getHeight() - offset)));
    };

    g.setColour (findColour (peakColourId));
    for (int channel = 0; channel < 2; ++channel)
        fillFrom (bars[channel], juce::jlimit (0.0f, 1.0f, peaks[channel]) * bars[channel].getHeight());

    g.setColour (findColour (rmsColourId));
    for (int channel = 0; channel < 2; ++channel)
        fillFrom (bars[channel], (1.0f - juce::jlimit (0.0f, 1.0f, rmss[channel])) * bars[channel].getHeight());

    const auto holdY = geometry.left.getY() + juce::jlimit (0.0f, 1.0f, peakHold) * geometry.left.getHeight();
    for (const auto& bar : bars)
        g.fillRect (bar.getX(), holdY, bar.getWidth(), 1.0f);

    const auto markerHeight = juce::jmax (geometry.header - 8.0f, 0.0f);
    const auto y = static_cast<float> (getLocalBounds().getY());
    for (int channel = 0; channel < 2; ++channel)
    {
        g.setColour (findColour (clips[channel] ? clipColourId : backgroundColourId));
        g.fillRect (bars[channel].getX(), y, bars[channel].getWidth(), markerHeight);
    }
}
