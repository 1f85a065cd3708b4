#include "ui/kit/DesktopLauncher.h"

#include "processor/PluginProcessor.h"
#include "ui/kit/HelpLinks.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvar
{
namespace
{
/** Waits for the intermediate `setsid --fork`, which forks the opener and ends at once: the
    opener is then nobody's child of the host's (the system reaps it), so no thread of ours waits
    for it and nothing of the plug-in's needs to outlive the plug-in. Where the host ignores
    SIGCHLD the system reaps the intermediate and the wait ends all the same. */
void reapIntermediate (pid_t child)
{
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
        continue;
}

/** Starts the program with the host's environment and nothing else of the host's: no signal
    blocked, every signal's action the default, a session of its own (so the host's terminal and
    process group signals do not reach it), /dev/null as its standard streams and no other
    descriptor open, whether or not the host marked its own close-on-exec. posix_spawnp makes the
    child without copying the host's pages and runs no fork handlers. The child's id, or -1. */
pid_t spawnDetached (char* const arguments[])
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (::posix_spawn_file_actions_init (&actions) != 0)
        return -1;

    if (::posix_spawnattr_init (&attributes) != 0)
    {
        ::posix_spawn_file_actions_destroy (&actions);
        return -1;
    }

    // Every signal's action the default, glibc's own two (32 and 33) included: sigfillset leaves
    // them out, and posix_spawn would then leave them ignored in the child and past its exec.
    sigset_t none, all;
    ::sigemptyset (&none);
    std::memset (&all, 0xff, sizeof (all));
    constexpr auto flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID;

    const auto ready = ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
                       && ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                       && ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
                       && ::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0
                       && ::posix_spawnattr_setsigmask (&attributes, &none) == 0
                       && ::posix_spawnattr_setsigdefault (&attributes, &all) == 0
                       && ::posix_spawnattr_setflags (&attributes, static_cast<short> (flags)) == 0;

    pid_t child = -1;

    if (! ready || ::posix_spawnp (&child, arguments[0], &actions, &attributes, arguments, environ) != 0)
        child = -1;

    ::posix_spawnattr_destroy (&attributes);
    ::posix_spawn_file_actions_destroy (&actions);
    return child;
}

/** Runs `xdg-open target` without a shell, through `setsid --fork` (util-linux): the target is
    the opener's one argument, as it is. */
class XdgLauncher : public DesktopLauncher
{
public:
    void launch (const juce::String& pathOrUrl) override
    {
        std::string intermediate ("setsid"), fork ("--fork"), program ("xdg-open"), target (pathOrUrl.toStdString());
        char* const arguments[] = { intermediate.data(), fork.data(), program.data(), target.data(), nullptr };

        if (const auto child = spawnDetached (arguments); child > 0)
            reapIntermediate (child);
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

    // No state: its destruction at the module's unload touches nothing of JUCE's.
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
