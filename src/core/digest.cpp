/*
 * Hashes bytes one at a time and prints the result at fixed width.
 */
#include "core/digest.h"

#include <cstdio>

namespace cladogen {

uint64_t Fnv1a(const void* Data, size_t Size, uint64_t Hash)
{
    const auto* bytes = static_cast<const unsigned char*>(Data);
    for (size_t i = 0; i < Size; ++i) {
        // XOR comes before the multiplication in FNV-1a; the reverse order gives other digests.
        Hash ^= bytes[i];
        Hash *= 1099511628211ull;
    }
    return Hash;
}

std::string Hex64(uint64_t Value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Value));
    return text;
}

} // namespace cladogen
