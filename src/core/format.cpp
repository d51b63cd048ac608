/*
 * Builds text from printf-like templates whose arguments are checked against their conversions.
 * Format parses the template, sends %f values through FormatFixed and pads each result with Pad; a
 * mismatch ends in BadFormat. The decimal separator is one global shared by all callers:
 * FormatFixed reads it, while RoundTripText always writes a dot.
 */
#include "core/format.h"

#include "core/errors.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace cladogen {

namespace {

char g_decimalSeparator = '.';

[[noreturn]] void BadFormat(std::string_view tmpl)
{
    Fail("Format '" + std::string(tmpl) + "' invalid or incompatible with argument");
}

// The width counts bytes, and longer text passes uncut: "ab" at width 5 gets three spaces, after
// it when left is set, otherwise before it.
std::string Pad(std::string text, int width, bool left)
{
    if (width > 0 && static_cast<int>(text.size()) < width) {
        const std::string fill(static_cast<size_t>(width) - text.size(), ' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

} // namespace

// Without a precision, to_chars gives the shortest digits that read back as the same double, so
// 0.1 becomes "0.1".
std::string RoundTripText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    // The largest double has 309 integer digits.
    std::string text(static_cast<size_t>(decimals) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    // to_chars writes no terminator and returns the end of its output, so the unused zero bytes
    // are cut off here.
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    if (g_decimalSeparator != '.') {
        if (auto dot = text.find('.'); dot != std::string::npos)
            text[dot] = g_decimalSeparator;
    }
    return text;
}

// Each conversion reads %[-][width][.precision] and then d, f or s, so "%6.1f" with 2.5 gives
// three spaces and "2.5". Too few arguments fail; surplus ones are ignored.
std::string Format(std::string_view tmpl, std::initializer_list<TFormatArg> args)
{
    std::string out;
    out.reserve(tmpl.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= tmpl.size())
            BadFormat(tmpl);
        if (tmpl[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (tmpl[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9')
            width = width * 10 + (tmpl[i++] - '0');
        // -1 means no precision was given: "%f" then prints two decimals, whereas "%.f" sets 0 and
        // prints none.
        int precision = -1;
        if (i < tmpl.size() && tmpl[i] == '.') {
            ++i;
            precision = 0;
            while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9')
                precision = precision * 10 + (tmpl[i++] - '0');
        }
        if (i >= tmpl.size() || next == args.end())
            BadFormat(tmpl);
        const auto& value = (next++)->value();
        std::string text;
        switch (tmpl[i]) {
        case 'd':
            if (!std::holds_alternative<long long>(value))
                BadFormat(tmpl);
            text = std::to_string(std::get<long long>(value));
            break;
        case 'f':
            // An integer is accepted too and widened, so 3 prints as "3.00"; %d takes no double in
            // return.
            if (std::holds_alternative<std::string>(value))
                BadFormat(tmpl);
            text = FormatFixed(std::holds_alternative<double>(value)
                                   ? std::get<double>(value)
                                   : static_cast<double>(std::get<long long>(value)),
                               precision < 0 ? 2 : precision);
            break;
        case 's':
            if (!std::holds_alternative<std::string>(value))
                BadFormat(tmpl);
            text = std::get<std::string>(value);
            if (precision >= 0 && static_cast<int>(text.size()) > precision)
                text.resize(static_cast<size_t>(precision));
            break;
        default:
            BadFormat(tmpl);
        }
        out += Pad(std::move(text), width, left);
    }
    return out;
}

std::string FormatTabbed(std::string_view tmpl, std::initializer_list<TFormatArg> args)
{
    // The replacement runs on the finished text, so a '|' that came in with an argument becomes a
    // tab as well.
    std::string text = Format(tmpl, args);
    for (char& c : text)
        if (c == '|')
            c = '\t';
    return text;
}

char DecimalSeparator()
{
    return g_decimalSeparator;
}

void SetDecimalSeparator(char separator)
{
    g_decimalSeparator = separator;
}

// Each guard keeps the separator it found, so nested guards restore correctly when destroyed in
// reverse order.
TDotDecimalSeparator::TDotDecimalSeparator() : saved_(g_decimalSeparator)
{
    g_decimalSeparator = '.';
}

TDotDecimalSeparator::~TDotDecimalSeparator()
{
    g_decimalSeparator = saved_;
}

std::string ClippedText(std::string_view value)
{
    constexpr size_t Longest = 80;
    constexpr size_t Kept = Longest - 3;
    // Characters of UTF-8 text: every byte but the continuing ones of a sequence.
    const auto continuing = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    size_t characters = 0;
    size_t cut = value.size();
    // cut ends up at the first byte of character 78, so a multi-byte sequence is never split.
    for (size_t i = 0; i < value.size(); ++i)
        if (!continuing(value[i]) && ++characters == Kept + 1)
            cut = i;
    // Text of 78 to 80 characters has a cut but is returned whole; 100 letters become the first 77
    // and "... (100 characters)".
    if (characters <= Longest)
        return std::string(value);
    return std::string(value.substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

} // namespace cladogen
