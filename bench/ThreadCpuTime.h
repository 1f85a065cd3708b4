#pragma once

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace ZelvarBench
{
/** CPU time (user + system) in seconds of this process's threads: all but the excluded name, or
    with a name given, only the threads of that name. */
inline double threadCpuSeconds (const std::string& excludedName, const std::string& onlyName = {})
{
    const auto ticks = static_cast<double> (sysconf (_SC_CLK_TCK));
    double total = 0.0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            const auto base = std::string ("/proc/self/task/") + entry->d_name;
            std::string name;
            std::getline (std::ifstream (base + "/comm"), name);

            if (name == excludedName || (! onlyName.empty() && name != onlyName))
                continue;

            std::string stat;
            std::getline (std::ifstream (base + "/stat"), stat);
            const auto close = stat.rfind (')');

            if (close == std::string::npos)
                continue;

            // Fields 14 and 15 of the stat line: user and system time in clock ticks.
            std::istringstream fields (stat.substr (close + 2));
            std::string field;
            unsigned long long userTicks = 0, systemTicks = 0;

            for (int i = 3; i <= 15 && fields >> field; ++i)
            {
                if (i == 14) userTicks = std::stoull (field);
                if (i == 15) systemTicks = std::stoull (field);
            }

            total += static_cast<double> (userTicks + systemTicks) / ticks;
        }

        closedir (dir);
    }

    return total;
}
} // namespace ZelvarBench
