#include "editor/OpenGLSupport.h"

#include <juce_core/juce_core.h>

#if defined(__linux__)
 #include <GL/glx.h>
 #include <X11/Xlib.h>
 #include <dlfcn.h>

namespace
{
// The X and GLX libraries are already loaded with JUCE's OpenGL support; looking the calls up
// keeps the plug-in from linking them a second time.
template <typename Function>
Function lookUp (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}

bool probeDisplay()
{
    const auto openDisplay = lookUp<Display* (*) (const char*)> ("XOpenDisplay");
    const auto closeDisplay = lookUp<int (*) (Display*)> ("XCloseDisplay");
    const auto freeMemory = lookUp<int (*) (void*)> ("XFree");
    const auto queryExtension = lookUp<Bool (*) (Display*, int*, int*)> ("glXQueryExtension");
    const auto chooseConfig = lookUp<GLXFBConfig* (*) (Display*, int, const int*, int*)> ("glXChooseFBConfig");

    if (openDisplay == nullptr || closeDisplay == nullptr || freeMemory == nullptr || queryExtension == nullptr
        || chooseConfig == nullptr)
        return false;

    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return false;

    int errorBase = 0, eventBase = 0;
    auto usable = queryExtension (display, &errorBase, &eventBase) != False;

    if (usable)
    {
        // The frame-buffer JUCE asks for by default: 8 bits a channel and a depth buffer.
        const int attributes[] { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True,
                                 GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                 GLX_DEPTH_SIZE, 16, None };
        int count = 0;
        auto* configs = chooseConfig (display, DefaultScreen (display), attributes, &count);
        usable = configs != nullptr && count > 0;

        if (configs != nullptr)
            freeMemory (configs);
    }

    closeDisplay (display);
    return usable;
}
} // namespace

bool OpenGLSupport::canCreateContexts()
{
    static const bool available = probeDisplay();
    return available;
}

#else

bool OpenGLSupport::canCreateContexts()
{
    return true;
}

#endif

bool OpenGLSupport::isSoftwareRasteriser (const char* rendererName)
{
    if (rendererName == nullptr)
        return false;

    const auto name = juce::String (rendererName).toLowerCase();

    for (const auto* marker : { "llvmpipe", "softpipe", "software rasterizer", "swrast" })
        if (name.contains (marker))
            return true;

    return false;
}
