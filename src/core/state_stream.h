// Line-based text for saving and restoring run state exactly. Each line is a key and its
// values, one blank apart; reals are written in the shortest text that reads back to the same
// bits; free text goes in a block: its key and byte count on one line, the bytes, a line end.
// The reader names the line of any fault, so a damaged file is reported where it went wrong.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cladogen {

// Run state that cannot be read back: the message says where and what.
class EStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStateWriter {
public:
    explicit TStateWriter(std::ostream& Out) : out_(Out) {}

    // Values are single tokens: no blank, no line end, not empty.
    void Line(const std::string& Key, const std::vector<std::string>& Values = {});
    void Int(const std::string& Key, int64_t Value);
    void Real(const std::string& Key, double Value);
    void Bool(const std::string& Key, bool Value) { Int(Key, Value ? 1 : 0); }
    void Text(const std::string& Key, const std::string& Value);
    void Lines(const std::string& Key, const std::vector<std::string>& Values);
    // Lines without line ends, as they stand: the key and their count, then the lines.
    void Verbatim(const std::string& Key, const std::vector<std::string>& Values);

private:
    std::ostream& out_;
};

// Token text of a real that reads back to the same bits, infinities and NaN included.
std::string RealToken(double Value);

class TStateReader {
public:
    // LinesBefore: lines of the file before In's text, so that faults name the file's lines.
    explicit TStateReader(std::istream& In, int LinesBefore = 0) : in_(In), line_(LinesBefore) {}

    // The values of the next line, which must carry Key and, unless Count is negative, exactly
    // Count values.
    std::vector<std::string> Line(const std::string& Key, int Count = -1);
    // The key of the next line, without reading it; "" at the end.
    std::string PeekKey();
    int64_t Int(const std::string& Key, int64_t Min, int64_t Max);
    double Real(const std::string& Key);
    bool Bool(const std::string& Key) { return Int(Key, 0, 1) != 0; }
    std::string Text(const std::string& Key);
    std::vector<std::string> Lines(const std::string& Key);
    std::vector<std::string> Verbatim(const std::string& Key);

    int64_t ToInt(const std::string& Token, int64_t Min, int64_t Max);
    double ToReal(const std::string& Token);
    bool ToBool(const std::string& Token) { return ToInt(Token, 0, 1) != 0; }

    // Fails with the current line number and What.
    [[noreturn]] void Fault(const std::string& What) const;
    int LineNumber() const { return line_; }

private:
    bool ReadRawLine(std::string& Text);
    std::istream& in_;
    int line_;
    bool peeked_ = false;
    std::string peekedLine_;
};

} // namespace cladogen
