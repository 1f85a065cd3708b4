#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zelvar
{
/** Hands a file path or a web address to the desktop's opener. Tests replace it with
    ScopedDesktopLauncher; the product's own runs `xdg-open` with the target as its one argument.
*/
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher() = default;
    virtual void launch (const juce::String& pathOrUrl) = 0;
};

/** The launcher in use: the replacement of the innermost ScopedDesktopLauncher, else the desktop's. */
DesktopLauncher& getDesktopLauncher();

/** Puts a launcher in place for its lifetime (message thread). */
class ScopedDesktopLauncher
{
public:
    explicit ScopedDesktopLauncher (DesktopLauncher& replacement);
    ~ScopedDesktopLauncher();

private:
    DesktopLauncher* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopLauncher)
};

/** True for a regular file that nobody may execute, lying inside the folder once every symbolic
    link is resolved: only such a document is handed to the desktop's opener, which would run an
    executable or a script instead of showing it.
*/
bool isOpenableProductFile (const juce::File& file, const juce::File& productFolder);

/** Opens the named document of the product folder when it is openable; true when launched. */
bool openProductFile (const juce::String& fileName);

/** Opens one of the help web links; any other address is refused. True when launched. */
bool openWebLink (const juce::String& url);
} // namespace zelvar
