#pragma once

#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace ZelvarBench
{
namespace detail
{
/** Calls the function with the id of each of this process's threads that the names select: all
    but the excluded name, or with a name given, only the threads of that name. */
inline void forEachThread (const std::string& excludedName, const std::string& onlyName, const std::function<void (int)>& function)
{
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::string name;
            std::getline (std::ifstream (std::string ("/proc/self/task/") + entry->d_name + "/comm"), name);

            if (name == excludedName || (! onlyName.empty() && name != onlyName))
                continue;

            function (std::stoi (entry->d_name));
        }

        closedir (dir);
    }
}
} // namespace detail

/** CPU time (user + system) in seconds of this process's threads: all but the excluded name, or
    with a name given, only the threads of that name. Read from each thread's scheduler clock, to
    the nanosecond: /proc's tick counts (10 ms) cannot tell a share of a tenth of a percent from none
    in a few seconds. */
inline double threadCpuSeconds (const std::string& excludedName, const std::string& onlyName = {})
{
    double total = 0.0;

    detail::forEachThread (excludedName, onlyName, [&total] (int threadId)
    {
        // The kernel's clock id of another thread's CPU time: its id, inverted, shifted by three,
        // with the scheduler-clock and per-thread bits (what pthread_getcpuclockid makes).
        const auto clock = static_cast<clockid_t> ((~static_cast<unsigned> (threadId) << 3) | 6u);
        timespec time {};

        if (clock_gettime (clock, &time) == 0)
            total += static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) * 1.0e-9;
    });

    return total;
}

/** How often this process's threads of that name have gone to sleep and been woken (their
    voluntary context switches): a timer that fires wakes its thread once per firing. */
inline long long threadWakeUps (const std::string& onlyName)
{
    long long total = 0;

    detail::forEachThread ({}, onlyName, [&total] (int threadId)
    {
        std::ifstream status ("/proc/self/task/" + std::to_string (threadId) + "/status");
        const std::string key = "voluntary_ctxt_switches:";

        for (std::string line; std::getline (status, line);)
            if (line.compare (0, key.size(), key) == 0)
                total += std::stoll (line.substr (key.size()));
    });

    return total;
}
} // namespace ZelvarBench
