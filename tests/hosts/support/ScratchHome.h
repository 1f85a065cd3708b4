#pragma once

#include "tests/support/ScratchHome.h"

#include <string>

namespace ZelvarHostTest
{
/** A fresh home for this run's host tests, made before the plug-in is loaded. */
inline std::string useScratchHome()
{
    return ZelvarTest::useScratchHome ("zelvar-host");
}
} // namespace ZelvarHostTest
