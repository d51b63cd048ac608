// Line-based text for saving and restoring run state exactly. Each line is a key and its
// values, one blank apart; reals are written in the shortest text that reads back to the same
// bits; free text goes in a block: its key and byte count on one line, the bytes, a line end.
// The reader names the line of any fault, so a damaged file is reported where it went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cladogen {

class TLines;
class TStateField;

// Run state that cannot be read back: the message says where and what.
class EStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A state written in pieces, in order: the text its writer wrote and the parts other writers
// wrote apart (on other threads, say), taken over whole rather than copied. Cleared, it keeps the
// pieces' storage for the next state.
class TStatePieces {
public:
    const std::vector<std::string>& Pieces() const { return pieces_; }
    size_t Size() const;
    std::string Text() const;
    void Clear();

private:
    friend class TStateWriter;
    std::string& Open();
    void Take(std::string&& Part);
    std::string Spare();
    std::vector<std::string> pieces_;
    std::vector<std::string> spare_;
    bool open_ = false;
};

class TStateWriter {
public:
    explicit TStateWriter(std::ostream& Out) : stream_(&Out) {}
    // Appends to Out: a string kept from one state to the next keeps its storage.
    explicit TStateWriter(std::string& Out) : text_(&Out) {}
    explicit TStateWriter(TStatePieces& Out) : pieces_(&Out) {}

    // Genotypes go in as their byte form rather than their text record: much cheaper to write
    // and to read, for files read back on machines of the same byte order.
    bool GenotypeBytes = false;

    // Values are single tokens: no blank, no line end, not empty.
    void Line(const std::string& Key, const std::vector<std::string>& Values = {});
    void Int(const std::string& Key, int64_t Value);
    void Real(const std::string& Key, double Value);
    void Bool(const std::string& Key, bool Value) { Int(Key, Value ? 1 : 0); }
    // A line of Key and the fields' values.
    void Fields(const std::string& Key, std::initializer_list<TStateField> Values);
    void Text(const std::string& Key, const std::string& Value);
    void Lines(const std::string& Key, const std::vector<std::string>& Values);
    // Lines without line ends, as they stand: the key and their count, then the lines.
    void Verbatim(const std::string& Key, const std::vector<std::string>& Values);
    // The same bytes from the lines as one text, each line ended by '\n'.
    void VerbatimText(const std::string& Key, const std::string& Text);
    // What another writer wrote, as it stands: a part of the state written apart (on another
    // thread, say).
    void Append(std::string_view Written) { Put(Written); }
    // The same, taken over whole when this writes pieces.
    void Append(std::string&& Written);
    // A string to write a part in, with storage a state before left when this writes pieces:
    // emptied by who writes the part, where it is written.
    std::string Spare();

private:
    void Put(std::string_view Text)
    {
        if (text_)
            text_->append(Text);
        else if (pieces_)
            pieces_->Open().append(Text);
        else
            stream_->write(Text.data(), static_cast<std::streamsize>(Text.size()));
    }
    void Put(char C)
    {
        if (text_)
            text_->push_back(C);
        else if (pieces_)
            pieces_->Open().push_back(C);
        else
            stream_->put(C);
    }
    std::ostream* stream_ = nullptr;
    std::string* text_ = nullptr;
    TStatePieces* pieces_ = nullptr;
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

// What a real read back from a state must be; a value that is not is refused with its line.
enum class TRealCheck {
    Any,
    Finite,
    FiniteNotNegative,
    // 0 or more, infinity included (a fitness a run accepts), NaN not.
    NotNegative,
};

// One value of a state line, bound to the variable it is written from and read into, with what a
// value read must be: an integer within Min .. Max, a real passing its check, 0 or 1, or a word.
// Name, when given, names the value in a refusal.
class TStateField {
public:
    TStateField(int32_t& Value, int64_t Min = std::numeric_limits<int32_t>::min(),
                int64_t Max = std::numeric_limits<int32_t>::max());
    TStateField(int64_t& Value, int64_t Min = std::numeric_limits<int64_t>::min(),
                int64_t Max = std::numeric_limits<int64_t>::max());
    TStateField(double& Value, TRealCheck Check = TRealCheck::Any);
    TStateField(bool& Value);
    TStateField(std::string& Word);

    // Name: a text that outlives the field (a literal).
    TStateField& Named(const char* Name)
    {
        name_ = Name;
        return *this;
    }
    std::string Token() const;
    // Appends the token to Into, without a text of its own on the way.
    void AppendToken(std::string& Into) const;
    // Stores Token in the variable, or fails with the reader's line.
    void Read(TStateReader& Reader, const std::string& Token) const;

private:
    enum class TKind { Int32, Int64, Real, Bool, Word };
    TKind kind_;
    void* value_;
    int64_t min_ = 0;
    int64_t max_ = 0;
    TRealCheck check_ = TRealCheck::Any;
    const char* name_ = nullptr;
};

// An object's state described once, in one function taking a TStateIO, and run in either
// direction: writing writes every field's value, reading reads each back into the same field, so
// a field is never written without being read. Between the calls, a description tells the two
// apart only to compute what it writes (Writing) or to link up what it read (Reading).
class TStateIO {
public:
    explicit TStateIO(TStateWriter& Writer) : writer_(&Writer) {}
    explicit TStateIO(TStateReader& Reader) : reader_(&Reader) {}

    bool Reading() const { return reader_ != nullptr; }
    bool Writing() const { return writer_ != nullptr; }
    // The stream of the direction this runs in; asking for the other one is a fault.
    TStateWriter& Writer() const;
    TStateReader& Reader() const;

    // A line of Key and the fields' values, in order.
    void Line(const std::string& Key, std::initializer_list<TStateField> Fields);
    void Field(const std::string& Key, const TStateField& Field) { Line(Key, {Field}); }
    // A line of Key and any number of words.
    void Words(const std::string& Key, std::vector<std::string>& Values);
    void Text(const std::string& Key, std::string& Value);
    void Lines(const std::string& Key, std::vector<std::string>& Values);
    void Verbatim(const std::string& Key, std::vector<std::string>& Values);
    // Lines kept in a TLines: read, they replace what it held.
    void Lines(const std::string& Key, TLines& Lines);
    // Reading: fails, as a field out of range would, unless Min <= Value <= Max. For a bound that
    // depends on a value read on the same line.
    void Within(int64_t Value, int64_t Min, int64_t Max) const;

private:
    TStateWriter* writer_ = nullptr;
    TStateReader* reader_ = nullptr;
};

} // namespace cladogen
