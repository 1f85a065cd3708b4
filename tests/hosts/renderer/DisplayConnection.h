#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros would clash with the code that includes this.
#undef None
#undef Bool
#undef Status
#undef KeyPress

namespace ZelvarTest
{
/** A connection of the test's own to the display the editor is on. */
class DisplayConnection
{
public:
    DisplayConnection() : display (XOpenDisplay (nullptr))
    {
        // A host window the test destroys can still be named in a request JUCE has under way (its
        // parent lookups): as in a real host, which handles X errors itself, such an error is
        // not fatal. Xlib's default handler would end the whole test program.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    }
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    bool hasGlx() const
    {
        int opcode = 0, event = 0, error = 0;
        return XQueryExtension (display, "GLX", &opcode, &event, &error) != False;
    }

    /** A plain top-level window of the test's own, mapped, as a host makes one to hold a
        plug-in's view; 0 when none could be made. */
    ::Window createHostWindow (int width, int height) const
    {
        const auto screen = DefaultScreen (display);
        const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 30, 30,
                                                 static_cast<unsigned int> (width), static_cast<unsigned int> (height), 0,
                                                 BlackPixel (display, screen), BlackPixel (display, screen));
        XMapWindow (display, window);
        XSync (display, False);
        return window;
    }

    /** Puts the pointer at a point of the screen. */
    void movePointer (int x, int y) const
    {
        XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
        XSync (display, False);
    }

    void map (::Window window) const       { XMapWindow (display, window); XSync (display, False); }
    void unmap (::Window window) const     { XUnmapWindow (display, window); XSync (display, False); }
    void destroy (::Window window) const   { XDestroyWindow (display, window); XSync (display, False); }

    /** What the server shows in the window now, or an invalid image when it is not on screen. */
    juce::Image capture (::Window window) const
    {
        XSync (display, False);
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable
            || attributes.visual == nullptr || attributes.visual->c_class != TrueColor)
            return {};

        auto* shot = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                                static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap);

        if (shot == nullptr)
            return {};

        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return static_cast<juce::uint8> (((pixel >> shift) & mask) * 255 / juce::jmax (1ul, mask));
        };

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());

        for (int y = 0; y < attributes.height; ++y)
        {
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (shot, x, y);
                image.setPixelAt (x, y, juce::Colour (channel (pixel, attributes.visual->red_mask),
                                                      channel (pixel, attributes.visual->green_mask),
                                                      channel (pixel, attributes.visual->blue_mask)));
            }
        }

        XDestroyImage (shot);
        return image;
    }

private:
    Display* display;

    JUCE_DECLARE_NON_COPYABLE (DisplayConnection)
};
} // namespace ZelvarTest
