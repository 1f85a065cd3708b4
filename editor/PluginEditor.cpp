#include "editor/PluginEditor.h"

#include "editor/OpenGLSupport.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/theme/Theme.h"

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

void ZelvarEQPluginEditor::leaveOpenGL()
{
    // Without a graphics processor, JUCE's own renderer draws the same frames at a fraction of the cost.
    openGLContext.detach();
    repaint();
}

ZelvarEQPluginEditor::ZelvarEQPluginEditor (ZelvarEQAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      softwareRendererFound ([this] { leaveOpenGL(); }, rendererCheckIntervalMs),
      mainView (processorToEdit)
{
    // Where the display's renderer is already known to be a software rasteriser, no context is
    // started only to be given up: two editors opened together on llvmpipe, each detaching its
    // new context, crashed one's GL thread inside the rasteriser. The GL thread's own check
    // stays for displays whose renderer could not be read beforehand.
    const auto softwareOnly = OpenGLSupport::isSoftwareRasteriser (OpenGLSupport::getRendererName().toRawUTF8());

    if (OpenGLSupport::canCreateContexts() && (keepOpenGLOnSoftware || ! softwareOnly))
    {
        openGLContext.setRenderer (&rendererProbe);
        openGLContext.attachTo (*this);
    }

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayScale = static_cast<float> (display->totalArea.getHeight()) / static_cast<float> (layoutHeight);

    defaultScale = static_cast<float> (processor.getPreferences().getValue (ZelvarEQ::Preferences::defaultUiScale, displayScale * 0.8f));

    lookAndFeel = std::make_unique<juce::LookAndFeel_V4> (juce::LookAndFeel_V4::getMidnightColourScheme());
    setLookAndFeel (lookAndFeel.get());

    versionLabel.setText (juce::String ("Version:") + Theme::versionText, juce::dontSendNotification);
    addAndMakeVisible (versionLabel);

    addAndMakeVisible (mainView);
    mainView.getSettingsWindow().setCurrentScaleSource ([this] { return getCurrentScale(); });
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    const auto& state = processor.getParameterManager().getValueTreeState().state;
    const auto startScale = juce::jlimit (minimumScale, maximumScale,
                                          static_cast<float> (state.getProperty (StateKeys::scaleFactor, defaultScale)));

    setResizable (true, false);
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, getConstrainer());
    addAndMakeVisible (*resizeCorner);

    const auto largest = sizeForScale (maximumScale);
    const auto smallest = sizeForScale (minimumScale);
    setResizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (layoutWidth) / static_cast<double> (layoutHeight));

    const auto size = sizeForScale (startScale);
    setSize (size.x, size.y);
}

ZelvarEQPluginEditor::~ZelvarEQPluginEditor()
{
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
    const auto scale = low < high ? (low + high) * 0.5 : (h + 0.5) / layoutHeight;

    return juce::jlimit (minimumScale, maximumScale, static_cast<float> (scale));
}

void ZelvarEQPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ZelvarEQPluginEditor::resized()
{
    mainView.setBounds (0, 0, layoutWidth, layoutHeight);

    currentScale = scaleForSize (getWidth(), getHeight());

    const auto corner = static_cast<int> (static_cast<float> (resizeCornerSize) * currentScale);

    if (resizeCorner != nullptr)
        resizeCorner->setBounds (getWidth() - corner, getHeight() - corner, corner, corner);

    processor.getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, static_cast<double> (currentScale), nullptr);
    mainView.setTransform (juce::AffineTransform::scale (currentScale));
    versionLabel.setBounds (0, 0, getWidth(), juce::jmin (versionLabelHeight, getHeight()));
}
