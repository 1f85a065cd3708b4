#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ZelvarTest
{
/** Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder of this run (under
    ZELVAR_TEST_SCRATCH, else /tmp, named after folderPrefix), before JUCE or a loaded plug-in is
    asked for any folder, so tests never touch the user's real preferences or presets.
    Returns the folder, or an empty string (leaving the environment alone) when it could not be made.
*/
inline std::string useScratchHome (const std::string& folderPrefix)
{
    std::string base = "/tmp";

    if (const auto* scratch = std::getenv ("ZELVAR_TEST_SCRATCH"); scratch != nullptr && *scratch != '\0')
        base = scratch;

    ::mkdir (base.c_str(), 0700);
    std::string pattern = base + "/" + folderPrefix + "-XXXXXX";

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    const auto home = pattern + "/home";
    const auto config = home + "/.config";
    const auto temp = pattern + "/tmp";

    for (const auto& folder : { home, config, temp })
        ::mkdir (folder.c_str(), 0700);

    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv ("TMPDIR", temp.c_str(), 1);
    return pattern;
}
} // namespace ZelvarTest
