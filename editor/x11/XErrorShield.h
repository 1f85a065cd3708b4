#pragma once

#include <cstdint>

struct _XDisplay;

/** Keeps X errors about the plug-in's own requests from ending its host.

    Xlib has one error handler per process. Inside a plug-in JUCE installs none, and hosts built
    on GTK end the whole program on any X error they did not expect, whatever connection it came
    on. The plug-in's requests name windows the host may destroy at any moment (its own window,
    the window manager's frame around it), so an error about one is an ordinary event here.

    While the shield is installed, errors on JUCE's display connection and on the connections
    registered with addConnection are absorbed, and every other error goes unchanged to the
    handler that was there before. Each editor holds a Use for its life; the shield comes off
    once no Use is held and the requests already sent have been answered (see the .cpp).

    Every call here is for the message thread, or for the host's thread that makes an editor
    before it becomes the message thread.
*/
class XErrorShield
{
public:
    /** Held while the plug-in may talk to the X server about windows it does not own. */
    class Use
    {
    public:
        Use();
        ~Use();

        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;
    };

    /** Absorbs errors on a private connection of the plug-in's own while the shield is
        installed; remove it before it is closed: Xlib may reuse its address for a connection of
        the host's. */
    static void addConnection (_XDisplay* display);
    static void removeConnection (_XDisplay* display);

    /** Whether the shield's handler is in Xlib's chain, as far as the plug-in knows. */
    static bool isInstalled() noexcept;

    /** How many errors have been absorbed since the plug-in was loaded (any thread). */
    static std::uint64_t getAbsorbedErrorCount() noexcept;
};
