#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ZelvarTest
{
/** Names each instance of a parameterised test after its case's `name` (an identifier-like
    text), so listings and ctest show what a case checks rather than its position, and keep the
    name from run to run.
*/
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const
    {
        return std::string (info.param.name);
    }
};
} // namespace ZelvarTest
