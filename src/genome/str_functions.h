// Small string helpers of the reader, the code export, the monitor and the demos. FormatTabbed,
// the last of them, lives with the other format templates in core/format.h.
#pragma once

#include "core/format.h"

#include <string>
#include <string_view>

namespace cladogen {

inline std::string PickStr(bool Condition, std::string_view WhenTrue, std::string_view WhenFalse)
{
    return std::string(Condition ? WhenTrue : WhenFalse);
}

// The text before / after the first Separator; empty when Separator does not occur (an empty
// separator never occurs).
std::string TextBefore(std::string_view Separator, std::string_view Text);
std::string TextAfter(std::string_view Separator, std::string_view Text);

// Equal without regard to letter case (ASCII), as names of settings and functions compare.
bool SameText(std::string_view A, std::string_view B);

// The last / first Count characters; all of Text when it is shorter, empty for Count <= 0.
std::string RightStr(std::string_view Text, int Count);
std::string LeftStr(std::string_view Text, int Count);

} // namespace cladogen
