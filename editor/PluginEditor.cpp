#include "editor/PluginEditor.h"

#include "editor/EditorResizeCorner.h"
#include "editor/OpenGLSupport.h"
#include "editor/overlays/FrameArtwork.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int resizeCornerSize = 15;
constexpr int versionLabelHeight = 20;
} // namespace

void ZelvarEQPluginEditor::RendererProbe::newOpenGLContextCreated()
{
    using namespace juce::gl;

    const auto* renderer = reinterpret_cast<const char*> (glGetString (GL_RENDERER));

    // Posted before the name is published: whoever sees the name can rely on the hand-off's
    // next delivery having it.
    if (leaveSoftware && OpenGLSupport::isSoftwareRasteriser (renderer))
        onSoftware.post();

    // JUCE makes the context again when the window is hidden and shown: the first name stays, so
    // a reader never sees it change under it.
    auto expected = static_cast<int> (noName);

    if (renderer != nullptr && nameState.compare_exchange_strong (expected, writingName))
    {
        std::strncpy (name, renderer, sizeof (name) - 1);
        nameState.store (nameReady, std::memory_order_release);
    }
}

juce::String ZelvarEQPluginEditor::RendererProbe::getName() const
{
    if (nameState.load (std::memory_order_acquire) != nameReady)
        return {};

    return juce::String::fromUTF8 (name);
}

juce::String ZelvarEQPluginEditor::getOpenGLRendererName() const
{
    return rendererProbe.getName();
}

ZelvarEQPluginEditor::OpeningScales ZelvarEQPluginEditor::openingScalesFor (ZelvarEQAudioProcessor& processor)
{
    OpeningScales scales;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scales.display = static_cast<float> (display->totalArea.getHeight()) / static_cast<float> (layoutHeight);

    scales.preferred = static_cast<float> (processor.getPreferences().getValue (ZelvarEQ::Preferences::defaultUiScale, scales.display * 0.8f));

    const auto& state = processor.getParameterManager().getValueTreeState().state;
    scales.start = juce::jlimit (minimumScale, maximumScale, static_cast<float> (state.getProperty (StateKeys::scaleFactor, scales.preferred)));
    return scales;
}

ZelvarEQPluginEditor::FirstFrameStart::FirstFrameStart (ZelvarEQAudioProcessor& processor)
    : scales (openingScalesFor (processor))
{

    // The artwork's pixels in the window, as the frame's paint will ask for them.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto pixelsPerUnit = display != nullptr ? static_cast<float> (display->scale) : 1.0f;
    const auto size = sizeForScale (scales.start);
    const auto viewScale = scaleForSize (size.x, size.y) * pixelsPerUnit;
    FrameArtwork::startDecoding ({ juce::roundToInt (static_cast<float> (layoutWidth) * viewScale),
                                   juce::roundToInt (static_cast<float> (layoutHeight) * viewScale) });
}

void ZelvarEQPluginEditor::chooseRenderer()
{
    // Where the display's renderer is a software rasteriser, no context is started only to be
    // given up: two editors opened together on llvmpipe, each detaching its new context, crashed
    // one's GL thread inside the rasteriser. The GL thread's own check stays for displays whose
    // renderer could not be read beforehand.
    const auto keepOnSoftware = ! rendererProbe.leaveSoftware;
    const auto softwareOnly = OpenGLSupport::isSoftwareRasteriser (OpenGLSupport::getRendererName().toRawUTF8());

    if (OpenGLSupport::canCreateContexts() && (keepOnSoftware || ! softwareOnly))
    {
        openGLContext.setRenderer (&rendererProbe);
        openGLContext.attachTo (*this);
    }
}

void ZelvarEQPluginEditor::timerCallback()
{
    // The first editor of a process checks the display here, once its first frame is on screen:
    // the check takes longer than building and painting the whole editor.
    stopTimer();
    chooseRenderer();
}

void ZelvarEQPluginEditor::leaveOpenGL()
{
    // Without a graphics processor, JUCE's own renderer draws the same frames at a fraction of the cost.
    openGLContext.detach();
    repaint();
}

ZelvarEQPluginEditor::ProcessorTicks::ProcessorTicks (ZelvarEQAudioProcessor& processorToTick)
    : processor (processorToTick)
{
    processor.setMessageThreadTickRunByEditor (true);
    startTimer (ZelvarEQAudioProcessor::messageThreadTickMs);
}

ZelvarEQPluginEditor::ProcessorTicks::~ProcessorTicks()
{
    stopTimer();
    processor.setMessageThreadTickRunByEditor (false);
}

void ZelvarEQPluginEditor::ProcessorTicks::timerCallback()
{
    processor.runMessageThreadTick();
}

//==============================================================================
ZelvarEQPluginEditor::ZelvarEQPluginEditor (ZelvarEQAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      softwareRendererFound ([this] { leaveOpenGL(); }, rendererCheckIntervalMs),
      firstFrameStart (processorToEdit),
      mainView (processorToEdit)
{
    // Otherwise the display is checked once the first frame has been painted.
    if (OpenGLSupport::isCheckDone())
        chooseRenderer();
    else
        rendererCheckDue = true;

    const auto& scales = firstFrameStart.scales;
    displayScale = scales.display;
    defaultScale = scales.preferred;

    lookAndFeel = std::make_unique<juce::LookAndFeel_V4> (juce::LookAndFeel_V4::getMidnightColourScheme());
    setLookAndFeel (lookAndFeel.get());

    versionLabel.setText (juce::String ("Version:") + Theme::versionText, juce::dontSendNotification);
    // In an embedded face at the label's own height: a system face would make JUCE scan every
    // font folder of the system before the first frame.
    versionLabel.setFont (juce::Font (Theme::fontRegular.getTypeface()).withHeight (versionLabel.getFont().getHeight()));
    addAndMakeVisible (versionLabel);

    addAndMakeVisible (mainView);
    mainView.getSettingsWindow().setCurrentScaleSource ([this] { return getCurrentScale(); });
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // It paints every pixel (the background around the view): nothing behind it is drawn first.
    setOpaque (true);

    setResizable (true, false);
    resizeCorner = std::make_unique<EditorResizeCorner> (*this);
    addAndMakeVisible (*resizeCorner);

    const auto largest = sizeForScale (maximumScale);
    const auto smallest = sizeForScale (minimumScale);
    setResizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (layoutWidth) / static_cast<double> (layoutHeight));

    const auto size = sizeForScale (scales.start);
    setSize (size.x, size.y);
}

ZelvarEQPluginEditor::~ZelvarEQPluginEditor()
{
    stopTimer();

    // The context renders the components below: it must stop before any of them goes.
    openGLContext.detach();
    setLookAndFeel (nullptr);
}

juce::Point<int> ZelvarEQPluginEditor::sizeForScale (float scale) noexcept
{
    return { static_cast<int> (static_cast<float> (layoutWidth) * scale),
             static_cast<int> (static_cast<float> (layoutHeight) * scale) };
}

float ZelvarEQPluginEditor::scaleForSize (int width, int height) noexcept
{
    // sizeForScale truncates, so the scales that give back this size lie in
    // [w / 1439, (w + 1) / 1439) and [h / 1022, (h + 1) / 1022). Sizes the aspect-ratio
    // constrainer makes always have such a scale; the middle of the overlap is safe from
    // rounding. The height alone would lose a pixel of width on some reopenings.
    const auto w = static_cast<double> (width);
    const auto h = static_cast<double> (height);
    const auto low = juce::jmax (w / layoutWidth, h / layoutHeight);
    const auto high = juce::jmin ((w + 1.0) / layoutWidth, (h + 1.0) / layoutHeight);
    // A size of another aspect ratio (a host may force one) stands for the scale that fits it.
    const auto scale = low < high ? (low + high) * 0.5 : juce::jmin ((w + 0.5) / layoutWidth, (h + 0.5) / layoutHeight);

    return juce::jlimit (minimumScale, maximumScale, static_cast<float> (scale));
}

void ZelvarEQPluginEditor::paint (juce::Graphics& g)
{
    // Seen where a forced size leaves room around the view. JUCE leaves nothing out behind a
    // scaled child, so the opaque view's own fill would paint every pixel it covers whole a second
    // time: those are left to it. (JUCE excludes the whole pixels inside the rectangle; a pixel
    // inside the view's edge keeps the exclusion clear of the view's partly covered rim.)
    g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (viewArea.getX()) + 1, (int) std::ceil (viewArea.getY()) + 1,
                                                                 (int) std::floor (viewArea.getRight()) - 1, (int) std::floor (viewArea.getBottom()) - 1));
    g.fillAll (marginColour);
}

void ZelvarEQPluginEditor::paintOverChildren (juce::Graphics&)
{
    // The display's check blocks the message thread for longer than the first frame takes: it
    // waits until that frame is painted, whatever the host does before it shows the window.
    if (rendererCheckDue)
    {
        rendererCheckDue = false;
        startTimer (displayCheckDelayMs);
    }

    // A window shown again is exposed and painted before the next check would notice. (Here and
    // not in paint: JUCE leaves out paint where the opaque view covers the editor.)
    if (! visibilityWatch.isShown())
        visibilityWatch.checkSoon();
}

void ZelvarEQPluginEditor::resized()
{
    mainView.setBounds (0, 0, layoutWidth, layoutHeight);

    currentScale = scaleForSize (getWidth(), getHeight());

    const auto corner = static_cast<int> (static_cast<float> (resizeCornerSize) * currentScale);

    if (resizeCorner != nullptr)
        resizeCorner->setBounds (getWidth() - corner, getHeight() - corner, corner, corner);

    processor.getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, static_cast<double> (currentScale), nullptr);

    // A size of the view's own aspect (every size the constrainer makes) is the view at the
    // current scale, to within a pixel. Any other size a host forces shows the whole view all the
    // same: the direction with less room sets the scale, below the smallest one too when the
    // window is that small, and the view sits in the middle.
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto atScaleWidth = static_cast<float> (layoutWidth) * currentScale;
    const auto atScaleHeight = static_cast<float> (layoutHeight) * currentScale;
    const auto ownAspect = std::abs (atScaleWidth - width) < 1.0f && std::abs (atScaleHeight - height) < 1.0f;
    const auto fit = juce::jmin (width / static_cast<float> (layoutWidth), height / static_cast<float> (layoutHeight));
    const auto viewScale = ownAspect ? currentScale : juce::jmin (maximumScale, fit);
    const auto viewWidth = static_cast<float> (layoutWidth) * viewScale;
    const auto viewHeight = static_cast<float> (layoutHeight) * viewScale;

    // Whole-pixel margins keep the view's pixels on the window's.
    viewArea = ownAspect ? juce::Rectangle<float> (viewWidth, viewHeight)
                         : juce::Rectangle<float> (std::round ((width - viewWidth) * 0.5f), std::round ((height - viewHeight) * 0.5f),
                                                   viewWidth, viewHeight);

    mainView.setTransform (juce::AffineTransform::scale (viewScale).translated (viewArea.getX(), viewArea.getY()));

    // Under the view's top edge, so the view covers it wherever the view sits.
    const auto labelArea = viewArea.getSmallestIntegerContainer().getIntersection (getLocalBounds());
    versionLabel.setBounds (labelArea.getX(), labelArea.getY(), labelArea.getWidth(), juce::jmin (versionLabelHeight, labelArea.getHeight()));

    // The margins around the view move with the size: the whole window is drawn anew.
    repaint();
}
