/*
 * Saves and restores a state as text: a line is a key and its values, parted by single blanks, and
 * longer texts follow a line that gives their size or count. Writing and reading must make the
 * same calls in the same order, since the reader takes the next line and throws EStateError when
 * its key is not the expected one. TStateIO holds a writer or a reader, so one sequence of calls
 * serves both directions, with each TStateField pointing at the caller's variable to be written or
 * filled. TStatePieces gathers written text in separate strings and reuses their storage after a
 * Clear.
 */
#include "core/state_stream.h"

#include "core/format.h"
#include "core/lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace cladogen {

namespace {

// Two blanks in a row give an empty token between them: "a  b" becomes "a", "" and "b".
// TStateReader::Line relies on this to refuse such a line instead of closing the gap. An empty
// text gives no tokens at all.
std::vector<std::string> Tokens(const std::string& Text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < Text.size()) {
        const size_t blank = Text.find(' ', i);
        const size_t end = blank == std::string::npos ? Text.size() : blank;
        tokens.push_back(Text.substr(i, end - i));
        i = end + 1;
    }
    return tokens;
}

bool HoldsLineEnd(std::string_view Text)
{
    for (char c : Text)
        if (c == '\n' || c == '\r')
            return true;
    return false;
}

// Says whether Text can stand as one value of a line. An empty text fails too, because the reader
// could not tell it from a doubled blank.
bool IsToken(std::string_view Text)
{
    // One pass: tokens are short, and there are thousands in a state.
    for (char c : Text)
        if (c == ' ' || c == '\n' || c == '\r')
            return false;
    return !Text.empty();
}

} // namespace

// NaN is spelled by hand because its printed form may carry a sign or a payload; ToReal looks for
// exactly this word.
std::string RealToken(double Value)
{
    if (std::isnan(Value))
        return "nan";
    // Infinities come out as "inf" and "-inf".
    return RoundTripText(Value);
}

size_t TStatePieces::Size() const
{
    size_t size = 0;
    for (const auto& piece : pieces_)
        size += piece.size();
    return size;
}

std::string TStatePieces::Text() const
{
    std::string text;
    text.reserve(Size());
    for (const auto& piece : pieces_)
        text += piece;
    return text;
}

void TStatePieces::Clear()
{
    // The texts stay as they are until they are written again: emptying them here would touch
    // all their storage, on the thread that happens to clear.
    for (auto& piece : pieces_)
        spare_.push_back(std::move(piece));
    pieces_.clear();
    open_ = false;
}

// Gives the piece that further text is appended to, starting one if the last was closed by Take or
// Clear. The reference points into pieces_, so it must not be kept across a call that adds or
// clears pieces.
std::string& TStatePieces::Open()
{
    if (!open_) {
        pieces_.push_back(Spare());
        // A spare still holds its old text; clearing it here drops the text and in practice keeps
        // the storage for reuse.
        pieces_.back().clear();
        open_ = true;
    }
    return pieces_.back();
}

// Adds a finished string without copying its characters. Closing it makes the next Open start a
// new piece, so later text follows Part and is not added to it.
void TStatePieces::Take(std::string&& Part)
{
    pieces_.push_back(std::move(Part));
    open_ = false;
}

// Hands out the storage of an earlier piece, or an empty string when none is left. The old text is
// still in it, so the caller must clear or overwrite it.
std::string TStatePieces::Spare()
{
    if (spare_.empty())
        return {};
    std::string spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
}

// With pieces the string itself changes hands and becomes a closed piece; without them its
// characters go through Put. The caller should treat Written as used up in both cases.
void TStateWriter::Append(std::string&& Written)
{
    if (pieces_)
        pieces_->Take(std::move(Written));
    else
        Put(Written);
}

std::string TStateWriter::Spare()
{
    return pieces_ ? pieces_->Spare() : std::string();
}

void TStateWriter::Line(const std::string& Key, const std::vector<std::string>& Values)
{
    if (!IsToken(Key))
        throw EStateError("a state key must be one word: '" + ClippedText(Key) + "'");
    Put(Key);
    for (const auto& value : Values) {
        if (!IsToken(value))
            throw EStateError("the state value of " + Key + " is not one word: '" + ClippedText(value) + "'");
        Put(' ');
        Put(value);
    }
    Put('\n');
}

void TStateWriter::Int(const std::string& Key, int64_t Value)
{
    Fields(Key, {TStateField(Value)});
}

// The line is built whole before Put is called, so a refused value leaves nothing of it in the
// output. The buffer is one per thread and keeps its storage between calls.
void TStateWriter::Fields(const std::string& Key, std::initializer_list<TStateField> Values)
{
    if (!IsToken(Key))
        throw EStateError("a state key must be one word: '" + ClippedText(Key) + "'");
    // Numbers are tokens as they are written; only words are checked.
    thread_local std::string line;
    line.assign(Key);
    for (const auto& value : Values) {
        line += ' ';
        const size_t start = line.size();
        value.AppendToken(line);
        // The view covers only what this field appended, so the blank put before it does not count
        // against it.
        if (const std::string_view token = std::string_view(line).substr(start); !IsToken(token))
            throw EStateError("the state value of " + Key + " is not one word: '" + ClippedText(token) + "'");
    }
    line += '\n';
    Put(line);
}

void TStateWriter::Real(const std::string& Key, double Value)
{
    Fields(Key, {TStateField(Value)});
}

// The size in bytes comes first, so Value may hold blanks and line ends. Key "t" with the text
// "a", line end, "b" gives the line "t 3", then those three bytes and a closing line end that the
// size leaves out.
void TStateWriter::Text(const std::string& Key, const std::string& Value)
{
    // A field keeps a pointer to its value, so the size needs a variable of its own that lives
    // until Fields returns.
    auto size = static_cast<int64_t>(Value.size());
    Fields(Key, {TStateField(size)});
    Put(Value);
    Put('\n');
}

// Each text is a sized block of its own under the key "l", so entries may be empty or span lines.
// The values "a" and "" under "k" give the lines "k 2", "l 1", "a", "l 0" and an empty one.
void TStateWriter::Lines(const std::string& Key, const std::vector<std::string>& Values)
{
    Line(Key, {std::to_string(Values.size())});
    for (const auto& value : Values)
        Text("l", value);
}

// Only the number of lines is written, not their sizes, so a line end inside a value would shift
// everything read after it; hence the check.
void TStateWriter::Verbatim(const std::string& Key, const std::vector<std::string>& Values)
{
    Line(Key, {std::to_string(Values.size())});
    for (const auto& value : Values) {
        if (HoldsLineEnd(value))
            throw EStateError("a line of " + Key + " holds a line end");
        Put(value);
        Put('\n');
    }
}

// Writes what Verbatim would for the same lines, from one joined text. "a" and "b", each with its
// line end, count as 2; an empty text counts as 0. The last line end is required because the count
// is taken from line ends. Both checks come before the count line, so a refusal writes nothing.
void TStateWriter::VerbatimText(const std::string& Key, const std::string& Text)
{
    if (!Text.empty() && Text.back() != '\n')
        throw EStateError("the lines of " + Key + " do not end with a line end");
    if (Text.find('\r') != std::string::npos)
        throw EStateError("a line of " + Key + " holds a line end");
    Line(Key, {std::to_string(std::count(Text.begin(), Text.end(), '\n'))});
    Put(Text);
}

// Every read of a whole line goes through here, so a line held by PeekKey is handed out first and
// none is lost. A line is counted when it is taken, not when it is peeked at.
bool TStateReader::ReadRawLine(std::string& Text)
{
    if (peeked_) {
        peeked_ = false;
        Text = std::move(peekedLine_);
        ++line_;
        return true;
    }
    if (!std::getline(in_, Text))
        return false;
    ++line_;
    return true;
}

// Lets a caller choose by the next key without using up its line; repeated calls give the same
// key. The result is empty at the end of the input and also for an empty line.
std::string TStateReader::PeekKey()
{
    if (!peeked_) {
        if (!std::getline(in_, peekedLine_))
            return "";
        peeked_ = true;
    }
    return peekedLine_.substr(0, peekedLine_.find(' '));
}

void TStateReader::Fault(const std::string& What) const
{
    throw EStateError("line " + std::to_string(line_) + ": " + What);
}

// Returns the values without the key. A negative Count accepts any number of them.
std::vector<std::string> TStateReader::Line(const std::string& Key, int Count)
{
    std::string text;
    if (!ReadRawLine(text)) {
        // No line was taken, so the count is moved on to name the place where the missing line
        // should have been.
        ++line_;
        Fault("the state ends where '" + Key + "' was expected");
    }
    std::vector<std::string> tokens = Tokens(text);
    if (tokens.empty() || tokens[0] != Key)
        Fault("'" + Key + "' expected, found '" + ClippedText(text) + "'");
    tokens.erase(tokens.begin());
    for (const auto& token : tokens)
        if (token.empty())
            Fault("an empty value in '" + Key + "'");
    if (Count >= 0 && static_cast<int>(tokens.size()) != Count)
        Fault("'" + Key + "' takes " + std::to_string(Count) + " values, not " + std::to_string(tokens.size()));
    return tokens;
}

// The whole token must be used up, so "12x", "+5" and an empty token are refused. A number too
// large for 64 bits is reported as not an integer, before the range is looked at. Min and Max are
// themselves allowed.
int64_t TStateReader::ToInt(const std::string& Token, int64_t Min, int64_t Max)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(Token.data(), Token.data() + Token.size(), value);
    if (error != std::errc() || end != Token.data() + Token.size())
        Fault("'" + ClippedText(Token) + "' is not an integer");
    if (value < Min || value > Max)
        Fault(Token + " lies outside " + std::to_string(Min) + " .. " + std::to_string(Max));
    return value;
}

double TStateReader::ToReal(const std::string& Token)
{
    if (Token == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (Token == "inf")
        return std::numeric_limits<double>::infinity();
    if (Token == "-inf")
        return -std::numeric_limits<double>::infinity();
    // A finite number beyond the range of double, such as 1e999, is an error here and does not
    // turn into infinity.
    double value = 0;
    const auto [end, error] = std::from_chars(Token.data(), Token.data() + Token.size(), value);
    if (error != std::errc() || end != Token.data() + Token.size())
        Fault("'" + ClippedText(Token) + "' is not a number");
    return value;
}

int64_t TStateReader::Int(const std::string& Key, int64_t Min, int64_t Max)
{
    return ToInt(Line(Key, 1)[0], Min, Max);
}

double TStateReader::Real(const std::string& Key)
{
    return ToReal(Line(Key, 1)[0]);
}

// Int takes the size line, whether it was peeked at or not, so the stream then stands at the first
// byte of the text. The bytes are read straight from it, since the text may hold line ends.
std::string TStateReader::Text(const std::string& Key)
{
    const auto size = static_cast<size_t>(Int(Key, 0, std::numeric_limits<int32_t>::max()));
    std::string text(size, '\0');
    if (peeked_)
        Fault("a text block cannot follow a look-ahead");
    // The byte after the text must be the closing line end; a size that does not match the text is
    // nearly always noticed here.
    if (!in_.read(text.data(), static_cast<std::streamsize>(size)) || in_.get() != '\n')
        Fault("the text of '" + Key + "' is cut short");
    for (char c : text)
        if (c == '\n')
            ++line_;
    ++line_;
    return text;
}

std::vector<std::string> TStateReader::Lines(const std::string& Key)
{
    const auto count = Int(Key, 0, std::numeric_limits<int32_t>::max());
    std::vector<std::string> lines;
    for (int64_t i = 0; i < count; ++i)
        lines.push_back(Text("l"));
    return lines;
}

} // namespace cladogen

namespace cladogen {

// The lines come through ReadRawLine as they stand, blanks and empty lines included. Running out
// of input before the count is reached is a fault.
std::vector<std::string> TStateReader::Verbatim(const std::string& Key)
{
    const auto count = Int(Key, 0, std::numeric_limits<int32_t>::max());
    std::vector<std::string> lines;
    std::string text;
    for (int64_t i = 0; i < count; ++i) {
        if (!ReadRawLine(text)) {
            ++line_;
            Fault("the lines of '" + Key + "' are cut short");
        }
        lines.push_back(text);
    }
    return lines;
}

} // namespace cladogen

namespace cladogen {

// A field keeps the address, not the value, so the variable must outlive it. The bounds are
// applied by Read only; writing does not check them.
TStateField::TStateField(int32_t& Value, int64_t Min, int64_t Max)
    : kind_(TKind::Int32), value_(&Value), min_(Min), max_(Max)
{
}

TStateField::TStateField(int64_t& Value, int64_t Min, int64_t Max)
    : kind_(TKind::Int64), value_(&Value), min_(Min), max_(Max)
{
}

TStateField::TStateField(double& Value, TRealCheck Check) : kind_(TKind::Real), value_(&Value), check_(Check)
{
}

TStateField::TStateField(bool& Value) : kind_(TKind::Bool), value_(&Value)
{
}

TStateField::TStateField(std::string& Word) : kind_(TKind::Word), value_(&Word)
{
}

void TStateField::AppendToken(std::string& Into) const
{
    // Long enough for the longest results: 20 characters for a 64-bit integer and 24 for the
    // shortest exact form of a double. The result of to_chars is therefore used without an error
    // check.
    char buffer[32];
    const auto append = [&](auto value) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        Into.append(buffer, result.ptr);
    };
    switch (kind_) {
    case TKind::Int32: append(*static_cast<const int32_t*>(value_)); return;
    case TKind::Int64: append(*static_cast<const int64_t*>(value_)); return;
    case TKind::Real: {
        const double value = *static_cast<const double*>(value_);
        // As RealToken has it.
        if (std::isnan(value))
            Into += "nan";
        else
            append(value);
        return;
    }
    case TKind::Bool: Into += *static_cast<const bool*>(value_) ? '1' : '0'; return;
    case TKind::Word: Into += *static_cast<const std::string*>(value_); return;
    }
}

// Gives the value as a string of its own. A word comes back as it is, without the one-word check
// that TStateWriter::Fields makes.
std::string TStateField::Token() const
{
    switch (kind_) {
    case TKind::Int32: return std::to_string(*static_cast<const int32_t*>(value_));
    case TKind::Int64: return std::to_string(*static_cast<const int64_t*>(value_));
    case TKind::Real: return RealToken(*static_cast<const double*>(value_));
    case TKind::Bool: return *static_cast<const bool*>(value_) ? "1" : "0";
    case TKind::Word: break;
    }
    return *static_cast<const std::string*>(value_);
}

void TStateField::Read(TStateReader& Reader, const std::string& Token) const
{
    const std::string named = name_ ? std::string(name_) + ": " : std::string();
    switch (kind_) {
    // The cast keeps the value only while the bounds lie within 32 bits, as ToInt works in 64.
    case TKind::Int32: *static_cast<int32_t*>(value_) = static_cast<int32_t>(Reader.ToInt(Token, min_, max_)); return;
    case TKind::Int64: *static_cast<int64_t*>(value_) = Reader.ToInt(Token, min_, max_); return;
    case TKind::Real: {
        const double value = Reader.ToReal(Token);
        // Written as a negation so that NaN fails too. Infinity passes this check but not the two
        // finite ones, while -0 passes all of them. The variable is set only after the checks, so
        // a refused token leaves it unchanged.
        if (check_ == TRealCheck::NotNegative && !(value >= 0))
            Reader.Fault(named + ClippedText(Token) + " is not a number of 0 or more, which no run holds");
        if ((check_ == TRealCheck::Finite || check_ == TRealCheck::FiniteNotNegative) && !std::isfinite(value))
            Reader.Fault(named + ClippedText(Token) + " is not a finite number");
        if (check_ == TRealCheck::FiniteNotNegative && value < 0)
            Reader.Fault(named + ClippedText(Token) + " is negative");
        *static_cast<double*>(value_) = value;
        return;
    }
    case TKind::Bool: *static_cast<bool*>(value_) = Reader.ToBool(Token); return;
    case TKind::Word: *static_cast<std::string*>(value_) = Token; return;
    }
}

// Asking for the wrong direction is a mistake in the calling code, not in the state, hence
// logic_error and not EStateError.
TStateWriter& TStateIO::Writer() const
{
    if (!writer_)
        throw std::logic_error("a state being read has no writer");
    return *writer_;
}

TStateReader& TStateIO::Reader() const
{
    if (!reader_)
        throw std::logic_error("a state being written has no reader");
    return *reader_;
}

void TStateIO::Line(const std::string& Key, std::initializer_list<TStateField> Fields)
{
    if (writer_) {
        writer_->Fields(Key, Fields);
        return;
    }
    // The reader insists on exactly as many values as there are fields, which keeps the index
    // below within the tokens. Fields are filled in order, so when one is refused those before it
    // already hold their new values.
    const auto tokens = reader_->Line(Key, static_cast<int>(Fields.size()));
    size_t i = 0;
    for (const auto& field : Fields)
        field.Read(*reader_, tokens[i++]);
}

void TStateIO::Words(const std::string& Key, std::vector<std::string>& Values)
{
    if (writer_)
        writer_->Line(Key, Values);
    else
        Values = reader_->Line(Key);
}

void TStateIO::Text(const std::string& Key, std::string& Value)
{
    if (writer_)
        writer_->Text(Key, Value);
    else
        Value = reader_->Text(Key);
}

void TStateIO::Lines(const std::string& Key, std::vector<std::string>& Values)
{
    if (writer_)
        writer_->Lines(Key, Values);
    else
        Values = reader_->Lines(Key);
}

void TStateIO::Verbatim(const std::string& Key, std::vector<std::string>& Values)
{
    if (writer_)
        writer_->Verbatim(Key, Values);
    else
        Values = reader_->Verbatim(Key);
}

void TStateIO::Lines(const std::string& Key, TLines& Lines)
{
    if (writer_) {
        writer_->Lines(Key, Lines.ToVector());
        return;
    }
    // The texts are all read before Lines is cleared, so a fault while reading leaves it as it
    // was.
    const auto values = reader_->Lines(Key);
    Lines.Clear();
    Lines.AddLines(values);
}

// Checks a value already read, or worked out from such values, against bounds known only later.
// Going through ToInt gives the usual range fault with the current line number. Nothing is checked
// while writing.
void TStateIO::Within(int64_t Value, int64_t Min, int64_t Max) const
{
    if (reader_)
        reader_->ToInt(std::to_string(Value), Min, Max);
}

} // namespace cladogen
