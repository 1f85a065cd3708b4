#include "ui/kit/DesktopLauncher.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/HelpLinks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace zelvar
{
namespace
{
/** Runs `xdg-open target` without a shell. Started processes are kept until they have ended, so
    that they are reaped instead of lingering as zombies of the host. */
class XdgLauncher : public DesktopLauncher
{
public:
    void launch (const juce::String& pathOrUrl) override
    {
        running.erase (std::remove_if (running.begin(), running.end(),
                                       [] (const auto& process) { return ! process->isRunning(); }),
                       running.end());

        auto process = std::make_unique<juce::ChildProcess>();

        if (process->start (juce::StringArray { "xdg-open", pathOrUrl }, 0))
            running.push_back (std::move (process));
    }

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> running;
};

DesktopLauncher* replacementLauncher = nullptr;

juce::String resolvedPath (const juce::File& file)
{
    char buffer[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return juce::String::fromUTF8 (buffer);
}
} // namespace

DesktopLauncher& getDesktopLauncher()
{
    if (replacementLauncher != nullptr)
        return *replacementLauncher;

    static XdgLauncher desktopLauncher;
    return desktopLauncher;
}

ScopedDesktopLauncher::ScopedDesktopLauncher (DesktopLauncher& replacement)
    : previous (replacementLauncher)
{
    replacementLauncher = &replacement;
}

ScopedDesktopLauncher::~ScopedDesktopLauncher()
{
    replacementLauncher = previous;
}

bool isOpenableProductFile (const juce::File& file, const juce::File& productFolder)
{
    const auto filePath = resolvedPath (file);
    const auto folderPath = resolvedPath (productFolder);

    if (filePath.isEmpty() || folderPath.isEmpty() || ! juce::File (filePath).isAChildOf (juce::File (folderPath)))
        return false;

    struct stat info {};

    if (::stat (filePath.toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

bool openProductFile (const juce::String& fileName)
{
    const auto folder = ZelvarEQAudioProcessor::getAppDataFolder();
    const auto file = folder.getChildFile (fileName);

    if (! isOpenableProductFile (file, folder))
        return false;

    getDesktopLauncher().launch (resolvedPath (file));
    return true;
}

bool openWebLink (const juce::String& url)
{
    if (! HelpLinks::isKnownWebLink (url))
        return false;

    getDesktopLauncher().launch (url);
    return true;
}
} // namespace zelvar
