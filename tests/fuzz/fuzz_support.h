// What the fuzz targets share: a failed property ends the process, which the fuzzer reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace cladogen::fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline std::string Text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace cladogen::fuzz
