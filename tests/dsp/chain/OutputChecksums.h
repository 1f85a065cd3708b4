#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace OutputChecksums
{
/** The FNV-1a checksums of the output bits of each output-identity case, by case name. */
const std::map<std::string, std::uint64_t>& recorded();
} // namespace OutputChecksums
