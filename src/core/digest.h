// A 64-bit FNV-1a digest, for telling files and builds apart (not for security).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cladogen {

inline constexpr uint64_t Fnv1aStart = 14695981039346656037ull;

// The digest of Size bytes at Data, continuing from Hash (the digest of what came before).
uint64_t Fnv1a(const void* Data, size_t Size, uint64_t Hash = Fnv1aStart);
inline uint64_t Fnv1a(std::string_view Text, uint64_t Hash = Fnv1aStart)
{
    return Fnv1a(Text.data(), Text.size(), Hash);
}

// Sixteen lower-case hexadecimal digits.
std::string Hex64(uint64_t Value);

} // namespace cladogen
