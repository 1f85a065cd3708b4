/*
 * Builds one band's scale lock panel: two toggle switches made from the parameter manager and that
 * band's in-scale and auto-flip parameter ids, a resize toggle whose state reaches the owner
 * through onResize, and a title artwork. Layout and painting measure from the bottom edge, and
 * setCompact moves the whole component between its two fixed bounds through the desktop animator.
 */
#include "editor/scalelock/ScaleLockComponent.h"

#include "processor/PluginProcessor.h"
#include "ui/theme/EmbeddedDrawables.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

namespace
{
const juce::Colour panelFill { 0xFF2E313B };
const juce::Colour titleArtwork { 0xFF20EEEF };
constexpr float cornerSize = 17.0f;

// Copies the embedded title artwork and turns its titleArtwork colour white; a failed copy stays
// null, and paint then draws no title.
std::unique_ptr<juce::Drawable> createTitle()
{
    auto title = EmbeddedDrawables::copy (ZelvarAssets::scale_lock_title_svg, (size_t) ZelvarAssets::scale_lock_title_svgSize);

    if (title != nullptr)
        title->replaceColour (titleArtwork, juce::Colours::white);

    return title;
}
} // namespace

ScaleLockComponent::ScaleLockComponent (ZelvarEQAudioProcessor& processorToUse, int bandToUse)
    : processor (processorToUse),
      band (juce::jlimit (0, ZelvarEQAudioProcessor::numBands - 1, bandToUse)),
      inScaleButton (processor.getParameterManager(), processor.bandParameters[(size_t) band]->inOutScale.id, "in scale"),
      flipButton (processor.getParameterManager(), processor.bandParameters[(size_t) band]->autoFlip.id, "flip harmonics"),
      animator (juce::Desktop::getInstance().getAnimator()),
      titleGraphic (createTitle())
{
    // Fires in debug builds when the band had to be clamped to keep bandParameters indexed in
    // range.
    jassert (band == bandToUse);
    // Shown band numbers start at 1: band 0 reads as 1.
    const auto bandNumber = juce::String (band + 1);

    inScaleButton.helpText = "In Scale - Disable/Enable In Scale mode for EQ band " + bandNumber
                           + " to hear in-key/out of key frequencies.";
    flipButton.helpText = "Flip Harmonics: Disable/Enable Flip Harmonics for EQ band " + bandNumber
                        + " to boost or cut opposite or the same in-key/out of key frequencies (in-key or out of key dependent upon whether 'In Scale' is on or off).";

    for (auto* button : { &inScaleButton, &flipButton })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
    }

    resizeButton.helpText = "Window Resize: Compact/Expand the Scale Lock window.";
    resizeButton.setClickingTogglesState (true);
    resizeButton.onStateChange = [this]
    {
        if (onResize)
            onResize (resizeButton.getToggleState());
    };
    addAndMakeVisible (resizeButton);
}

ScaleLockComponent::~ScaleLockComponent()
{
    // Stops any running animation of this panel where it stands, before the component goes.
    animator.cancelAnimation (this, false);
    resizeButton.onStateChange = nullptr;
    onResize = nullptr;
}

void ScaleLockComponent::setOnResize (std::function<void (bool)> callback)
{
    onResize = std::move (callback);
}

void ScaleLockComponent::resized()
{
    // With a fixed 40-pixel offset from the bottom, the switches sit at y 13 in the compact form
    // (53 high) and at y 52 in the expanded form (92 high).
    const auto bottom = getHeight();
    inScaleButton.setBounds (43, bottom - 40, 77, 25);
    flipButton.setBounds (150, bottom - 40, 126, 25);
    resizeButton.setBounds (15, bottom - 35, 17, 17);
}

void ScaleLockComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto bottom = bounds.getBottom();

    g.setColour (panelFill);
    g.fillRoundedRectangle (bounds, cornerSize);

    // The dash between the two switches.
    g.setColour (Theme::accent);
    g.fillRect (juce::Rectangle<float> (130.0f, bottom - 28.0f, 10.0f, 3.0f));

    // Above the top edge of the compact form, so only the expanded form shows the title.
    if (titleGraphic != nullptr)
        titleGraphic->drawWithin (g, { 72.0f, bottom - 78.0f, 152.0f, 23.5f }, juce::RectanglePlacement::fillDestination, 1.0f);
}

void ScaleLockComponent::setCompact (bool compact)
{
    // dontSendNotification keeps this from firing onStateChange, so the owner setting every panel
    // does not loop back into onResize.
    resizeButton.setToggleState (compact, juce::dontSendNotification);
    const auto target = compact ? compactBounds : expandedBounds;

    // Hover and press repeat the current form: that must not restart a running animation.
    if (target == targetBounds && (getBounds() == target || animator.isAnimating (this)))
        return;

    // Stored before animating, so a repeat request arriving mid-animation matches it and returns
    // early.
    targetBounds = target;

    if (isVisible())
    {
        // Alpha stays at 1 and both speeds of 1.0 give a constant-speed move of the component
        // itself, with no proxy.
        animator.animateComponent (this, target, 1.0f, animationMs, false, 1.0, 1.0);
    }
    else
    {
        // A hidden panel jumps straight to the target; any earlier animation is cancelled first,
        // so it cannot move the panel afterwards.
        animator.cancelAnimation (this, false);
        setBounds (target);
    }
}
