#include "ui/kit/DesktopLauncher.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/HelpLinks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar
{
namespace
{
/** Runs `xdg-open target` without a shell, as a grandchild: the short-lived child in between is
    reaped at once, and the opener, which may live as long as the program it shows, belongs to
    init from the start. So the host never holds a zombie, also after the plug-in has gone. */
class XdgLauncher : public DesktopLauncher
{
public:
    void launch (const juce::String& pathOrUrl) override
    {
        // Everything the child needs is made before the fork: between fork and exec a child of a
        // threaded host may only make async-signal-safe calls.
        std::string program ("xdg-open"), target (pathOrUrl.toStdString());
        char* const arguments[] = { program.data(), target.data(), nullptr };

        const auto child = ::fork();

        if (child < 0)
            return;

        if (child == 0)
        {
            if (::fork() == 0)
            {
                if (const auto nullDevice = ::open ("/dev/null", O_RDWR); nullDevice >= 0)
                    for (const auto stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
                        ::dup2 (nullDevice, stream);

                // The host's own descriptors (devices, sockets) stay with the host.
                ::close_range (3, ~0u, 0);
                ::execvp (program.c_str(), arguments);
            }

            ::_exit (0);
        }

        while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
            continue;
    }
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
