/*
 * Cuts and compares short strings, returning copies that outlive the views passed in, while two
 * private helpers settle what an empty separator and an out-of-range count mean.
 */
#include "genome/str_functions.h"

#include <algorithm>
#include <cctype>

namespace cladogen {

namespace {

size_t Find(std::string_view Separator, std::string_view Text)
{
    // string_view::find reports an empty separator at position 0, which would make TextAfter
    // return the whole text instead of nothing.
    return Separator.empty() ? std::string_view::npos : Text.find(Separator);
}

size_t Clamp(std::string_view Text, int Count)
{
    if (Count <= 0)
        return 0;
    return static_cast<size_t>(Count) < Text.size() ? static_cast<size_t>(Count) : Text.size();
}

} // namespace

std::string TextBefore(std::string_view Separator, std::string_view Text)
{
    const size_t at = Find(Separator, Text);
    return at == std::string_view::npos ? std::string() : std::string(Text.substr(0, at));
}

std::string TextAfter(std::string_view Separator, std::string_view Text)
{
    const size_t at = Find(Separator, Text);
    return at == std::string_view::npos ? std::string() : std::string(Text.substr(at + Separator.size()));
}

std::string RightStr(std::string_view Text, int Count)
{
    // Clamp keeps the subtraction from wrapping below zero: for "abc" and 5 it gives 3, so the
    // copy starts at 0.
    return std::string(Text.substr(Text.size() - Clamp(Text, Count)));
}

std::string LeftStr(std::string_view Text, int Count)
{
    return std::string(Text.substr(0, Clamp(Text, Count)));
}

bool SameText(std::string_view A, std::string_view B)
{
    // The sizes must be compared first, because std::equal reads as many characters from B as A
    // has. The lambda takes unsigned char since std::tolower is undefined for negative values.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

} // namespace cladogen
