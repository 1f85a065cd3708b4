// The window system's view of a native window, in a file of its own: the X headers define macros
// (None, Bool, Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowVisibilityWatch.h"

#if JUCE_LINUX || JUCE_BSD
bool WindowVisibilityWatch::isNativeWindowViewable (void* nativeHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeHandle));

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || window == 0)
        return true;

    // IsViewable only when the window and all its ancestors are mapped: a host's unmapped
    // window takes ours off the screen with it.
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
}
#else
bool WindowVisibilityWatch::isNativeWindowViewable (void*)
{
    return true;
}
#endif
