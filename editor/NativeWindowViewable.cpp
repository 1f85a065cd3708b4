// The window system's view of a native window, in a file of its own: the X headers define macros
// (None, Bool, Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibilityWatch.h"

#include "editor/x11/XErrorShield.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** A connection of the watch's own to the display JUCE is on, opened at the first question and
    kept until JUCE shuts down.

    A round trip on JUCE's connection outside JUCE's event callback reads whatever events are
    waiting into Xlib's queue, where the poll of JUCE's event loop no longer sees them: a click
    would wait there until something else woke the loop. Window ids are the server's, so any
    connection can ask about the editor's window. Its errors (the host destroyed the window under
    the editor) are absorbed by the shield and never reach the host's handler.
*/
class ViewabilityConnection : public juce::DeletedAtShutdown
{
public:
    /** The connection, or null where none could be opened (message thread). */
    ::Display* get (::Display* juceDisplay)
    {
        if (! openingTried)
        {
            openingTried = true;
            display = juce::X11Symbols::getInstance()->xOpenDisplay (DisplayString (juceDisplay));

            if (display != nullptr)
                XErrorShield::addConnection (display);
        }

        return display;
    }

    ~ViewabilityConnection() override
    {
        if (display != nullptr)
        {
            // Closing waits for every answer: errors in it are still absorbed.
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
            XErrorShield::removeConnection (display);
        }

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ViewabilityConnection)

private:
    ::Display* display = nullptr;
    bool openingTried = false;
};

JUCE_IMPLEMENT_SINGLETON (ViewabilityConnection)
} // namespace

bool WindowVisibilityWatch::isNativeWindowViewable (void* nativeHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeHandle));

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return true;

    auto* display = ViewabilityConnection::getInstance()->get (windowSystem->getDisplay());

    if (display == nullptr)
        return true;

    // IsViewable only when the window and all its ancestors are mapped: a host's unmapped
    // window takes ours off the screen with it. A window that no longer exists (the host
    // destroyed it with ours inside) is not on the screen either.
    XWindowAttributes attributes {};

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
}
#else
bool WindowVisibilityWatch::isNativeWindowViewable (void*)
{
    return true;
}
#endif
