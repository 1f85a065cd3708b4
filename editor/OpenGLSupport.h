#pragma once

#include <juce_core/juce_core.h>

/** Whether this system can give the editor an OpenGL context, and on what. JUCE's renderer on
    Linux does not survive an X server without GLX (or without a usable frame-buffer
    configuration), so the editor asks first and otherwise draws through JUCE's software renderer.
*/
namespace OpenGLSupport
{
/** Whether the display has been checked, so that the calls below answer at once. */
bool isCheckDone();

/** Whether the display offers a usable OpenGL frame buffer. Checked once per process, on the
    first call of this or getRendererName: loading the OpenGL driver and making a first context
    takes longer than building and painting the whole editor (message thread).
*/
bool canCreateContexts();

/** The renderer (GL_RENDERER) of a context made on the display when it was checked: empty where
    none could be made, and on systems where the display is not checked this way. Checks the
    display like canCreateContexts.
*/
juce::String getRendererName();

/** Whether an OpenGL renderer name (GL_RENDERER) is one of Mesa's software rasterisers, which
    draw the editor at many times the CPU cost of JUCE's own software renderer.
*/
bool isSoftwareRasteriser (const char* rendererName);
} // namespace OpenGLSupport
