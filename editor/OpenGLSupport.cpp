#include "editor/OpenGLSupport.h"

#include "editor/x11/XErrorShield.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <optional>

#if defined(__linux__)
 #include <GL/gl.h>
 #include <GL/glx.h>
 #include <X11/Xlib.h>
 #include <dlfcn.h>
#endif

namespace
{
struct DisplayOffer
{
    bool contextsPossible = false;
    juce::String rendererName;
};

DisplayOffer probeDisplay();

/** The display's offer, once it has been checked: the display JUCE is on, so it goes with JUCE's
    shutdown, and a plug-in loaded again checks the display it is on then. */
struct CheckedOffer : public juce::DeletedAtShutdown
{
    ~CheckedOffer() override { clearSingletonInstance(); }

    std::optional<DisplayOffer> offer;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (CheckedOffer)
};

JUCE_IMPLEMENT_SINGLETON (CheckedOffer)

std::optional<DisplayOffer>& checkedOffer()
{
    return CheckedOffer::getInstance()->offer;
}

const DisplayOffer& displayOffer()
{
    auto& offer = checkedOffer();

    if (! offer.has_value())
        offer = probeDisplay();

    return *offer;
}
} // namespace

bool OpenGLSupport::isCheckDone()
{
    return checkedOffer().has_value();
}

bool OpenGLSupport::canCreateContexts()
{
    return displayOffer().contextsPossible;
}

juce::String OpenGLSupport::getRendererName()
{
    return displayOffer().rendererName;
}

#if defined(__linux__)

namespace
{
// The X and GLX libraries are already loaded with JUCE's OpenGL support; looking the calls up
// keeps the plug-in from linking them a second time.
template <typename Function>
Function lookUp (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}

/** The renderer of a context made on a small unmapped window of the display, or an empty name
    when none could be made. The thread's current context, if it had one, is current again after.
*/
juce::String readRendererName (Display* display, GLXFBConfig config)
{
    const auto getVisual = lookUp<XVisualInfo* (*) (Display*, GLXFBConfig)> ("glXGetVisualFromFBConfig");
    const auto createContext = lookUp<GLXContext (*) (Display*, GLXFBConfig, int, GLXContext, Bool)> ("glXCreateNewContext");
    const auto destroyContext = lookUp<void (*) (Display*, GLXContext)> ("glXDestroyContext");
    const auto makeCurrent = lookUp<Bool (*) (Display*, GLXDrawable, GLXContext)> ("glXMakeCurrent");
    const auto currentContext = lookUp<GLXContext (*)()> ("glXGetCurrentContext");
    const auto currentDrawable = lookUp<GLXDrawable (*)()> ("glXGetCurrentDrawable");
    const auto currentDisplay = lookUp<Display* (*)()> ("glXGetCurrentDisplay");
    const auto getString = lookUp<const GLubyte* (*) (GLenum)> ("glGetString");
    const auto createColourMap = lookUp<Colormap (*) (Display*, Window, Visual*, int)> ("XCreateColormap");
    const auto freeColourMap = lookUp<int (*) (Display*, Colormap)> ("XFreeColormap");
    const auto createWindow = lookUp<Window (*) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, int,
                                                 unsigned int, Visual*, unsigned long, XSetWindowAttributes*)> ("XCreateWindow");
    const auto destroyWindow = lookUp<int (*) (Display*, Window)> ("XDestroyWindow");
    const auto freeMemory = lookUp<int (*) (void*)> ("XFree");

    if (getVisual == nullptr || createContext == nullptr || destroyContext == nullptr || makeCurrent == nullptr
        || currentContext == nullptr || currentDrawable == nullptr || currentDisplay == nullptr || getString == nullptr
        || createColourMap == nullptr || freeColourMap == nullptr || createWindow == nullptr || destroyWindow == nullptr
        || freeMemory == nullptr)
        return {};

    auto* visual = getVisual (display, config);

    if (visual == nullptr)
        return {};

    const auto root = RootWindow (display, visual->screen);
    XSetWindowAttributes attributes {};
    attributes.colormap = createColourMap (display, root, visual->visual, AllocNone);
    attributes.border_pixel = 0;
    const auto window = createWindow (display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                      CWColormap | CWBorderPixel, &attributes);
    freeMemory (visual);

    juce::String name;

    if (window != 0)
    {
        if (auto* context = createContext (display, config, GLX_RGBA_TYPE, nullptr, True))
        {
            auto* previousDisplay = currentDisplay();
            const auto previousDrawable = currentDrawable();
            auto* previousContext = currentContext();

            if (makeCurrent (display, window, context))
            {
                if (const auto* renderer = getString (GL_RENDERER))
                    name = juce::String::fromUTF8 (reinterpret_cast<const char*> (renderer));

                if (previousContext != nullptr && previousDisplay != nullptr)
                    makeCurrent (previousDisplay, previousDrawable, previousContext);
                else
                    makeCurrent (display, None, nullptr);
            }

            destroyContext (display, context);
        }

        destroyWindow (display, window);
    }

    freeColourMap (display, attributes.colormap);
    return name;
}


/** It makes its own connection to the display; the thread's current context, if it had one, is
    current again after. */
DisplayOffer probeDisplay()
{
    const auto openDisplay = lookUp<Display* (*) (const char*)> ("XOpenDisplay");
    const auto closeDisplay = lookUp<int (*) (Display*)> ("XCloseDisplay");
    const auto freeMemory = lookUp<int (*) (void*)> ("XFree");
    const auto queryExtension = lookUp<Bool (*) (Display*, int*, int*)> ("glXQueryExtension");
    const auto chooseConfig = lookUp<GLXFBConfig* (*) (Display*, int, const int*, int*)> ("glXChooseFBConfig");

    if (openDisplay == nullptr || closeDisplay == nullptr || freeMemory == nullptr || queryExtension == nullptr
        || chooseConfig == nullptr)
        return {};

    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return {};

    // The check's errors (a driver's GLX request the server refuses) are its own business, not
    // the host's.
    XErrorShield::addConnection (display);
    DisplayOffer offer;
    int errorBase = 0, eventBase = 0;

    if (queryExtension (display, &errorBase, &eventBase) != False)
    {
        // The frame-buffer JUCE asks for by default: 8 bits a channel and a depth buffer.
        const int attributes[] { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True,
                                 GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                 GLX_DEPTH_SIZE, 16, None };
        int count = 0;
        auto* configs = chooseConfig (display, DefaultScreen (display), attributes, &count);
        offer.contextsPossible = configs != nullptr && count > 0;

        if (offer.contextsPossible)
            offer.rendererName = readRendererName (display, configs[0]);

        if (configs != nullptr)
            freeMemory (configs);
    }

    // Closing waits for every answer: the shield stays on the connection until it is closed.
    closeDisplay (display);
    XErrorShield::removeConnection (display);
    return offer;
}
} // namespace

#else

namespace
{
DisplayOffer probeDisplay()
{
    return { true, {} };
}
} // namespace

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
