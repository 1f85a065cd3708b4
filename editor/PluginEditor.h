#pragma once

#include "editor/FreedMemoryRelease.h"
#include "editor/WindowVisibilityWatch.h"
#include "editor/main/ZelvarEQEditorComponent.h"
#include "editor/x11/XErrorShield.h"
#include "editor/x11/XEventQueueDrain.h"
#include "ui/threading/FramePacedTimer.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>

class ZelvarEQAudioProcessor;

/** The plug-in's window: the main view, laid out once at 1439 x 1022, under a uniform scale
    between 0.5 and 1.25 at a fixed aspect ratio, drawn through OpenGL where the system has it
    and through JUCE's software renderer where it has not.

    Hosts learn the sizes it takes from its constrainer (VST3 hosts through checkSizeConstraint).
    A host that forces another size anyway gets the whole view, scaled to fit and centred on the
    background colour. While the window is not on screen its periodic work stops.
*/
class ZelvarEQPluginEditor : public juce::AudioProcessorEditor,
                             private juce::Timer
{
public:
    /** Editors made after this call keep OpenGL also on a software rasteriser (message thread). */
    static void keepOpenGLOnSoftwareRasterisers (bool shouldKeep) noexcept { keepOpenGLOnSoftware = shouldKeep; }

    /** How often the message thread takes up a software rasteriser found by the GL thread. */
    static constexpr int rendererCheckIntervalMs = 100;

    /** How long after its first frame was painted the first editor of a process checks the
        display's OpenGL: the check holds the message thread for tens of milliseconds, so the
        repaints that follow an opening (values arriving, curves drawn anew) are on screen first. */
    static constexpr int displayCheckDelayMs = 500;

    static constexpr float maximumScale = 1.25f;
    static constexpr float minimumScale = 0.5f;
    static constexpr int layoutWidth = ZelvarEQEditorComponent::layoutWidth;
    static constexpr int layoutHeight = ZelvarEQEditorComponent::layoutHeight;

    /** The fill of the margins a forced size leaves around the view: the frame artwork's own
        colour, so they read as more of the frame and not as bands of another colour. */
    static inline const juce::Colour marginColour { 0xFF2E313B };

    explicit ZelvarEQPluginEditor (ZelvarEQAudioProcessor& processor);
    ~ZelvarEQPluginEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The scale the window's size stands for (0.5 to 1.25), which the state keeps. */
    float getCurrentScale() const noexcept { return currentScale; }

    /** Where the main view shows inside the window: the largest rectangle of its aspect ratio
        that the window holds, up to the largest scale, centred. */
    juce::Rectangle<float> getViewArea() const noexcept { return viewArea; }

    /** Whether anyone can see the window now, as last checked. */
    bool isShownOnScreen() const noexcept { return visibilityWatch.isShown(); }
    WindowVisibilityWatch& getVisibilityWatch() noexcept { return visibilityWatch; }

    /** The scale of a window of this size: chosen so that the size comes back exactly when the
        window is opened again at it.
    */
    static float scaleForSize (int width, int height) noexcept;

    /** The window size at a scale. */
    static juce::Point<int> sizeForScale (float scale) noexcept;

    ZelvarEQEditorComponent& getMainView() noexcept { return mainView; }
    juce::ResizableCornerComponent& getResizeCorner() noexcept { return *resizeCorner; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }

    /** True while the view is drawn through OpenGL. */
    bool isUsingOpenGL() const noexcept { return openGLContext.isAttached(); }

    /** The name of the OpenGL renderer (GL_RENDERER) of this editor's context; empty until the
        context has been made, and always where the system gave the editor no context. Once it is
        there, a hand-off to the software renderer has been posted if the editor is to make one:
        it runs at the next tick of the rendererCheckIntervalMs timers. Any thread.
    */
    juce::String getOpenGLRendererName() const;

private:
    /** Reads the renderer's name once the context exists (GL thread), keeps it for any thread
        to read, and posts when it is a software rasteriser the editor should leave.
    */
    struct RendererProbe : public juce::OpenGLRenderer
    {
        RendererProbe (PendingUpdates& softwareFound, bool shouldLeaveSoftware)
            : onSoftware (softwareFound), leaveSoftware (shouldLeaveSoftware) {}

        void newOpenGLContextCreated() override;
        void renderOpenGL() override {}
        void openGLContextClosing() override {}

        juce::String getName() const;

        PendingUpdates& onSoftware;
        const bool leaveSoftware;

        // Written once by the GL thread: a reader only looks at the name once it is complete.
        enum NameState : int { noName, writingName, nameReady };
        std::atomic<int> nameState { noName };
        char name[256] {};
    };

    /** The scales the window opens at: the display's, the user's default and the state's. */
    struct OpeningScales
    {
        float display = 1.0f, preferred = 1.0f, start = 1.0f;
    };

    static OpeningScales openingScalesFor (ZelvarEQAudioProcessor& processor);

    /** Finds the opening scales and starts, before the main view is built, what another thread
        can make for the first frame meanwhile: the frame artwork decoded and resampled to the
        size the window opens at. */
    struct FirstFrameStart
    {
        explicit FirstFrameStart (ZelvarEQAudioProcessor& processor);

        const OpeningScales scales;
    };

    void leaveOpenGL();

    /** Attaches the OpenGL context where the display's check found a renderer worth it. Until the
        display is checked (the first timer tick after the first frame does it), JUCE's software
        renderer draws. */
    void chooseRenderer();
    void timerCallback() override;

    static inline bool keepOpenGLOnSoftware = false;
    bool rendererCheckDue = false;

    // First in, last out: JUCE and the OpenGL context ask the X server about the editor's window,
    // which the host may destroy under it, from the first member to the last.
    XErrorShield::Use errorShield;
    FreedMemoryRelease freedMemoryRelease;
    ZelvarEQAudioProcessor& processor;

    // Outlives the context, so the GL thread always posts into a live instance.
    PendingUpdates softwareRendererFound;
    RendererProbe rendererProbe { softwareRendererFound, ! keepOpenGLOnSoftware };
    juce::OpenGLContext openGLContext;
    FirstFrameStart firstFrameStart;
    ZelvarEQEditorComponent mainView;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    float defaultScale = 1.0f;
    float displayScale = 1.0f;
    float currentScale = 1.0f;
    juce::Rectangle<float> viewArea;
    juce::Label versionLabel;
    std::unique_ptr<juce::LookAndFeel_V4> lookAndFeel;
    // Holds the window's frame source: the meters, the analysers' and the graph's updates, the
    // hand-offs to the widgets and the processor's tick run at the window's frames while it is
    // seen, instead of waking the message thread themselves, and from one slow timer while not.
    WindowVisibilityWatch visibilityWatch { *this };
    // No click or drag of the user's waits in Xlib's queue for the next event to wake the loop.
    XEventQueueDrain xEventQueueDrain { *this };

    /** The processor's message-thread tick, run by the editor while it is open: at its window's
        frames while they come, else from the shared timer at the tick's own rate; the processor's
        own timer runs it again once the editor goes. */
    class ProcessorTicks : public FramePacedTimer
    {
    public:
        explicit ProcessorTicks (ZelvarEQAudioProcessor& processorToTick);
        ~ProcessorTicks() override;

        void timerCallback() override;

    private:
        ZelvarEQAudioProcessor& processor;
    };

    ProcessorTicks processorTicks { processor };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarEQPluginEditor)
};
