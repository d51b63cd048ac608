// printf-like message templates with the toolkit's own rules:
//   %d integer, %s text, %f fixed point with two decimals, %w.pf width w and p decimals,
//   %-w.pf the same padded on the right, %% a percent sign.
// Numbers use the process-wide decimal separator, which is the user's unless a
// TDotDecimalSeparator scope forces ".".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace cladogen {

class TFormatArg {
public:
    TFormatArg(int v) : value_(static_cast<long long>(v)) {}
    TFormatArg(long v) : value_(static_cast<long long>(v)) {}
    TFormatArg(long long v) : value_(v) {}
    TFormatArg(unsigned v) : value_(static_cast<long long>(v)) {}
    TFormatArg(unsigned long v) : value_(static_cast<long long>(v)) {}
    TFormatArg(unsigned long long v) : value_(static_cast<long long>(v)) {}
    TFormatArg(double v) : value_(v) {}
    TFormatArg(float v) : value_(static_cast<double>(v)) {}
    TFormatArg(const char* v) : value_(std::string(v)) {}
    TFormatArg(std::string v) : value_(std::move(v)) {}
    TFormatArg(std::string_view v) : value_(std::string(v)) {}

    const std::variant<long long, double, std::string>& value() const { return value_; }

private:
    std::variant<long long, double, std::string> value_;
};

// Fails with "Format '<template>' invalid or incompatible with argument" on a template that does
// not match its arguments.
std::string Format(std::string_view tmpl, std::initializer_list<TFormatArg> args = {});

// Format, then every "|" becomes a tab: how report tables are written.
std::string FormatTabbed(std::string_view tmpl, std::initializer_list<TFormatArg> args = {});

// The shortest text that reads back as the same double, always with "." as separator.
std::string RoundTripText(double value);

// A bad value as a refusal quotes it: whole up to 80 characters; longer, its first 77 characters
// (never half of one), "..." and its length, so that a huge value gives a short message.
std::string ClippedText(std::string_view value);

// Fixed-point text of a value with the given decimals and the current separator.
std::string FormatFixed(double value, int decimals);

char DecimalSeparator();
void SetDecimalSeparator(char separator);


// Switches the decimal separator to "." for its lifetime and restores the previous one, also
// when an exception leaves the scope.
class TDotDecimalSeparator {
public:
    TDotDecimalSeparator();
    ~TDotDecimalSeparator();
    TDotDecimalSeparator(const TDotDecimalSeparator&) = delete;
    TDotDecimalSeparator& operator=(const TDotDecimalSeparator&) = delete;

private:
    char saved_;
};

} // namespace cladogen
