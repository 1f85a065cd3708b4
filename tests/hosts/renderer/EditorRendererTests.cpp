#include "editor/OpenGLSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "ui/threading/PendingUpdates.h"
#include "tests/hosts/renderer/DisplayConnection.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

/*  The editor in a real window on an X display, with Mesa's software OpenGL where the display
    offers GLX. These run through tests/hosts/support/run_on_display.sh: the suites named
    ...OnAGlxDisplay on a display with GLX, ...WithoutGlx on one started with -extension GLX.
*/

using ZelvarTest::DisplayConnection;

namespace
{
constexpr int contextTimeoutMs = 10000;
constexpr int paintTimeoutMs = 10000;
constexpr int sampleStep = 7;
constexpr int matchTolerance = 24;
constexpr double inkedShare = 0.5;
constexpr double matchingShare = 0.9;

/** Makes the editors of its scope keep OpenGL on a software rasteriser. */
struct KeepingOpenGL
{
    KeepingOpenGL() { ZelvarEQPluginEditor::keepOpenGLOnSoftwareRasterisers (true); }
    ~KeepingOpenGL() { ZelvarEQPluginEditor::keepOpenGLOnSoftwareRasterisers (false); }
};

/** A processor's editor in a window of its own on the desktop, as a host shows it. */
struct EditorWindow
{
    EditorWindow()
    {
        editor = std::make_unique<ZelvarEQPluginEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->toFront (false);
    }

    ~EditorWindow() { editor.reset(); }

    ::Window nativeWindow() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
    }

    ZelvarEQAudioProcessor processor;
    std::unique_ptr<ZelvarEQPluginEditor> editor;
};

/** How the window on the screen compares with the editor painting itself into an image. */
struct ScreenComparison
{
    int samples = 0;
    int inked = 0;    // samples where the editor's own painting is not its black backdrop
    int matching = 0; // samples where the screen shows what the editor paints there

    bool showsEditor() const
    {
        return samples > 0 && inked >= inkedShare * samples && matching >= matchingShare * samples;
    }
};

std::ostream& operator<< (std::ostream& stream, const ScreenComparison& comparison)
{
    return stream << comparison.matching << " of " << comparison.samples << " samples match the editor's painting ("
                  << comparison.inked << " inked)";
}

ScreenComparison compareScreen (const DisplayConnection& display, EditorWindow& window)
{
    ScreenComparison comparison;
    const auto screen = display.capture (window.nativeWindow());
    auto& editor = *window.editor;

    if (! screen.isValid() || editor.getWidth() <= 0)
        return comparison;

    // The window's pixels per editor unit: the display's scale.
    const auto scale = static_cast<float> (screen.getWidth()) / static_cast<float> (editor.getWidth());
    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    const auto width = juce::jmin (screen.getWidth(), painted.getWidth());
    const auto height = juce::jmin (screen.getHeight(), painted.getHeight());

    for (int y = sampleStep / 2; y < height; y += sampleStep)
    {
        for (int x = sampleStep / 2; x < width; x += sampleStep)
        {
            const auto expected = painted.getPixelAt (x, y);
            ++comparison.samples;

            if (ZelvarTest::colourDistance (expected, juce::Colours::black) > matchTolerance)
                ++comparison.inked;

            if (ZelvarTest::colourDistance (screen.getPixelAt (x, y), expected) <= matchTolerance)
                ++comparison.matching;
        }
    }

    return comparison;
}

/** Runs the message loop until the screen shows the editor; the last comparison made. */
ScreenComparison waitUntilOnScreen (const DisplayConnection& display, EditorWindow& window,
                                    const std::function<void()>& eachRound = {})
{
    ScreenComparison comparison;
    ZelvarTest::pumpUntil ([&]
                           {
                               if (eachRound)
                                   eachRound();

                               comparison = compareScreen (display, window);
                               return comparison.showsEditor();
                           },
                           paintTimeoutMs);
    return comparison;
}

class EditorRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display: run through the host tests' display wrapper";

        ASSERT_TRUE (display.isOpen()) << "cannot open the display " << std::getenv ("DISPLAY");
    }

    DisplayConnection display;
};

using EditorRendererOnAGlxDisplay = EditorRendererTest;
using EditorRendererWithoutGlx = EditorRendererTest;
} // namespace

TEST_F (EditorRendererOnAGlxDisplay, ADefaultEditorOnASoftwareRasteriserNeverTakesOpenGLAndPaints)
{
    ASSERT_TRUE (display.hasGlx()) << "this display has no GLX";
    ASSERT_TRUE (OpenGLSupport::canCreateContexts());

    const auto renderer = OpenGLSupport::getRendererName();
    ASSERT_TRUE (OpenGLSupport::isSoftwareRasteriser (renderer.toRawUTF8()))
        << "the display's renderer is \"" << renderer << "\", not a software rasteriser";

    // Two at once, as a host reopening a session shows them.
    EditorWindow first, second;
    auto everOnOpenGL = first.editor->isUsingOpenGL() || second.editor->isUsingOpenGL();
    const auto watch = [&] { everOnOpenGL = everOnOpenGL || first.editor->isUsingOpenGL() || second.editor->isUsingOpenGL(); };

    const auto comparison = waitUntilOnScreen (display, second, watch);
    EXPECT_TRUE (comparison.showsEditor()) << comparison;
    EXPECT_FALSE (everOnOpenGL);
    EXPECT_TRUE (first.editor->getOpenGLRendererName().isEmpty()) << "a context was made on " << first.editor->getOpenGLRendererName();
}

TEST_F (EditorRendererOnAGlxDisplay, AnEditorToldToKeepOpenGLDrawsThroughTheSoftwareRasteriser)
{
    ASSERT_TRUE (display.hasGlx()) << "this display has no GLX";

    auto kept = [&]
    {
        const KeepingOpenGL keeping;
        return std::make_unique<EditorWindow>();
    }();
    auto& editor = *kept->editor;

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return editor.getOpenGLRendererName().isNotEmpty(); }, contextTimeoutMs))
        << "no OpenGL context was made";

    const auto renderer = editor.getOpenGLRendererName();
    EXPECT_TRUE (OpenGLSupport::isSoftwareRasteriser (renderer.toRawUTF8()))
        << "the context ran on \"" << renderer << "\", not on a software rasteriser";
    EXPECT_EQ (OpenGLSupport::getRendererName(), renderer) << "the display's check read another renderer";

    const auto comparison = waitUntilOnScreen (display, *kept);
    EXPECT_TRUE (comparison.showsEditor()) << comparison;

    // The hand-off, had the editor posted one, was posted before its renderer's name was
    // published; one message-thread timer delivers every update of its interval in turn, so once
    // an update posted now has arrived, the editor's own has been taken up too.
    bool witnessArrived = false;
    PendingUpdates witness ([&] { witnessArrived = true; }, ZelvarEQPluginEditor::rendererCheckIntervalMs);
    witness.post();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return witnessArrived; }, contextTimeoutMs));

    EXPECT_TRUE (editor.isUsingOpenGL());
}

TEST_F (EditorRendererWithoutGlx, TheEditorNeverUsesOpenGLAndPaints)
{
    ASSERT_FALSE (display.hasGlx()) << "this display offers GLX: start it with -extension GLX";

    EditorWindow window;
    auto& editor = *window.editor;
    auto everOnOpenGL = editor.isUsingOpenGL();

    const auto comparison = waitUntilOnScreen (display, window, [&] { everOnOpenGL = everOnOpenGL || editor.isUsingOpenGL(); });
    EXPECT_TRUE (comparison.showsEditor()) << comparison;
    EXPECT_FALSE (everOnOpenGL);
    EXPECT_TRUE (editor.getOpenGLRendererName().isEmpty()) << editor.getOpenGLRendererName();
    EXPECT_FALSE (OpenGLSupport::canCreateContexts());
    EXPECT_TRUE (OpenGLSupport::getRendererName().isEmpty()) << OpenGLSupport::getRendererName();
}
