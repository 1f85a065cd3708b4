// JUCE's display connection, in a file of its own: the X headers define macros (None, Bool,
// Status) that clash with the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tests/hosts/renderer/JuceXlibQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

int ZelvarTest::eventsWaitingInJucesXlibQueue()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return 0;

    return XEventsQueued (windowSystem->getDisplay(), QueuedAlready);
}
