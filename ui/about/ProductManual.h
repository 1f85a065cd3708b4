#pragma once

#include <juce_core/juce_core.h>

namespace zelvar
{
/** Writes the embedded user manual into the product folder when nothing of its name is there
    yet, so that the help page's manual link opens a real document. Returns true when the manual
    is in place afterwards. A file of that name that is already there is left alone.
*/
bool installManualWhenMissing (const juce::File& productFolder);

/** The same for the product folder of this user. */
bool installManualWhenMissing();
} // namespace zelvar
