#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ZelvarHostTest
{
/** Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder of this run before the plug-in is
    loaded, so the plug-in's preferences and presets never land in the user's real folders.
    Returns the folder, or an empty string when it could not be made.
*/
inline std::string useScratchHome()
{
    std::string base = "/tmp";

    if (const auto* scratch = std::getenv ("ZELVAR_TEST_SCRATCH"); scratch != nullptr && *scratch != '\0')
        base = scratch;

    ::mkdir (base.c_str(), 0700);
    std::string pattern = base + "/zelvar-host-XXXXXX";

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

/** The tolerance from ZELVAR_HOST_PASSTHROUGH_TOLERANCE, or the fallback when unset or unreadable. */
inline double passthroughTolerance (double fallback)
{
    if (const auto* text = std::getenv ("ZELVAR_HOST_PASSTHROUGH_TOLERANCE"); text != nullptr && *text != '\0')
    {
        char* end = nullptr;
        const auto value = std::strtod (text, &end);

        if (end != text && value >= 0.0)
            return value;
    }

    return fallback;
}
} // namespace ZelvarHostTest
