#pragma once

#include <juce_core/juce_core.h>

/** Whether this system can give the editor an OpenGL context, and on what. JUCE's renderer on
    Linux does not survive an X server without GLX (or without a usable frame-buffer
    configuration), so the editor asks first and otherwise draws through JUCE's software renderer.
*/
namespace OpenGLSupport
{
/** Starts checking the display on a thread of its own, once per process, so that an editor need
    not wait for it: loading the OpenGL driver and making a first context takes longer than
    building and painting the whole editor. Message thread, once JUCE has opened its display
    connection (the X library's threads must be set up before the check opens one of its own).
*/
void startCheck();

/** Whether the check has ended, so that the calls below answer at once (message thread). */
bool isCheckDone();

/** Whether the display offers a usable OpenGL frame buffer. Starts the check if it has not
    started, and waits for it (message thread).
*/
bool canCreateContexts();

/** The renderer (GL_RENDERER) of a context made on the display when it was checked: empty where
    none could be made, and on systems where the display is not checked this way. Waits for the
    check like canCreateContexts.
*/
juce::String getRendererName();

/** Whether an OpenGL renderer name (GL_RENDERER) is one of Mesa's software rasterisers, which
    draw the editor at many times the CPU cost of JUCE's own software renderer.
*/
bool isSoftwareRasteriser (const char* rendererName);
} // namespace OpenGLSupport
