/*
 * Checks that a single description of an object's fields serves both to write its state as text
 * and to read it back. TSample::Describe passes its fields to a TStateIO, which writes or reads
 * depending on whether it was built on a TStateWriter or a TStateReader. Written turns a sample
 * into text, and the tests feed that text, whole or with one line spoiled, to a reader. The last
 * test sends one sample to a stream, a string and a set of pieces and expects the same text from
 * all three.
 */
#include "core/lines.h"
#include "core/state_stream.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>

using namespace cladogen;

namespace {

// Every kind of field, a word line and a lines block, in one description.
struct TSample {
    int32_t Small = 0;
    int64_t Large = 0;
    double Real = 0;
    double Positive = 0;
    bool Flag = false;
    std::string Word;
    std::vector<std::string> Words;
    std::string Text;
    TVectorLines Memo;

    // Reading takes the lines in the order in which writing made them, so changing the order or
    // the names here changes the text format.
    void Describe(TStateIO& IO)
    {
        // Small is held to -5 .. 5 and Positive to finite values from zero up, while Real takes
        // infinities and NaN. The name "fitness" appears in front of the messages about Positive.
        IO.Line("numbers", {TStateField(Small, -5, 5), TStateField(Large), TStateField(Real),
                            TStateField(Positive, TRealCheck::FiniteNotNegative).Named("fitness")});
        IO.Line("flag-and-word", {TStateField(Flag), TStateField(Word)});
        IO.Words("words", Words);
        IO.Text("text", Text);
        IO.Lines("memo", Memo);
    }
};

// The sample isn't const because Describe also serves reading and so needs fields it can change.
std::string Written(TSample& Sample)
{
    std::ostringstream out;
    TStateWriter writer(out);
    TStateIO io(writer);
    Sample.Describe(io);
    return out.str();
}

TEST(StateIO, ADescriptionReadsBackEveryFieldItWrote)
{
    TSample saved;
    saved.Small = -5;
    saved.Large = std::numeric_limits<int64_t>::min();
    saved.Real = -std::numeric_limits<double>::infinity();
    saved.Positive = 0.1;
    saved.Flag = true;
    saved.Word = "w";
    saved.Words = {"a", "bc"};
    // The line break inside and the blank at the end are there to show that the text block comes
    // back exactly.
    saved.Text = "two\nlines ";
    saved.Memo.AddLines({"first", "", "third"});
    const std::string text = Written(saved);
    EXPECT_EQ(text.substr(0, text.find('\n')), "numbers -5 -9223372036854775808 -inf 0.1");

    TSample read;
    // Reading must replace what the lines held before; if it appended, this line would turn up in
    // the comparison below.
    read.Memo.Add("dropped on reading");
    std::istringstream in(text);
    TStateReader reader(in);
    TStateIO io(reader);
    read.Describe(io);
    EXPECT_EQ(read.Small, -5);
    EXPECT_EQ(read.Large, saved.Large);
    EXPECT_EQ(read.Real, saved.Real);
    EXPECT_EQ(read.Positive, 0.1);
    EXPECT_TRUE(read.Flag);
    EXPECT_EQ(read.Word, "w");
    EXPECT_EQ(read.Words, saved.Words);
    EXPECT_EQ(read.Text, saved.Text);
    EXPECT_EQ(read.Memo.Lines(), saved.Memo.Lines());
    EXPECT_EQ(Written(read), text);
}

TEST(StateIO, AValueAFieldRefusesNamesItsLine)
{
    TSample saved;
    saved.Word = "w";
    saved.Text = "a\nb";
    const std::string good = Written(saved);
    // The rest of the text stays valid, so that an error can come from the replaced first line
    // alone.
    const std::string rest = good.substr(good.find('\n') + 1);
    struct TCase {
        std::string First;
        const char* Message;
    };
    // In the third case the NaN falls to Real, which accepts it, so the message is about the -1
    // given for fitness.
    const TCase cases[] = {
        {"numbers 6 0 0 0", "line 1: 6 lies outside -5 .. 5"},
        {"numbers 0 x 0 0", "line 1: 'x' is not an integer"},
        {"numbers 0 0 nan -1", "line 1: fitness: -1 is negative"},
        {"numbers 0 0 0 inf", "line 1: fitness: inf is not a finite number"},
        {"numbers 0 0 0 nan", "line 1: fitness: nan is not a finite number"},
        {"numbers 0 0 0", "line 1: 'numbers' takes 4 values, not 3"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.First + "\n" + rest);
        TStateReader reader(in);
        TStateIO io(reader);
        TSample read;
        try {
            read.Describe(io);
            ADD_FAILURE() << c.First;
        } catch (const EStateError& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
    // A field later on the lines counts the text block's lines.
    std::string late = good;
    // The 15 characters replaced are "flag-and-word 0". A flag is stored as 0 or 1, so 2 is out of
    // range.
    late.replace(late.find("flag-and-word 0"), 15, "flag-and-word 2");
    std::istringstream in(late);
    // The 10 shifts the line numbers for a state that starts further down in a larger text: the
    // flag's line is the second here and is reported as 10 + 2 = 12.
    TStateReader reader(in, 10);
    TStateIO io(reader);
    TSample read;
    try {
        read.Describe(io);
        ADD_FAILURE() << "read";
    } catch (const EStateError& error) {
        EXPECT_STREQ(error.what(), "line 12: 2 lies outside 0 .. 1");
    }
}

TEST(StateIO, WithinChecksOnlyWhileReading)
{
    std::ostringstream out;
    TStateWriter writer(out);
    TStateIO writing(writer);
    // 7 lies outside 0 .. 5, yet nothing is thrown while writing.
    EXPECT_NO_THROW(writing.Within(7, 0, 5));
    std::istringstream in("k 1\n");
    TStateReader reader(in);
    TStateIO reading(reader);
    int32_t value = 0;
    reading.Field("k", value);
    EXPECT_THROW(reading.Within(value, 2, 5), EStateError);
    // Asking a reading TStateIO for its writer is a mistake in the calling code, not bad data,
    // hence logic_error and not EStateError.
    EXPECT_THROW(reading.Writer(), std::logic_error);
}

} // namespace

// A state written into a string, or in pieces with parts written apart and taken over, is the
// text the stream gets; pieces cleared and written again keep their storage and order.
TEST(StateIO, EveryWriterWritesTheSameText)
{
    TSample sample;
    sample.Word = "w";
    sample.Words = {"a", "bc"};
    sample.Text = "two\nlines ";
    sample.Memo.AddLines({"first", "", "third"});
    const std::string expected = Written(sample) + "tail 1\n" + Written(sample) + "end\n";

    std::string text;
    // The second round writes into a string that already has storage and must give the same text.
    for (int round = 0; round < 2; ++round) {
        text.clear();
        TStateWriter writer(text);
        TStateIO io(writer);
        sample.Describe(io);
        writer.Int("tail", 1);
        sample.Describe(io);
        writer.Line("end");
        EXPECT_EQ(text, expected);
    }

    TStatePieces pieces;
    for (int round = 0; round < 2; ++round) {
        pieces.Clear();
        TStateWriter writer(pieces);
        // The second part is written apart, in storage the writer hands out.
        std::string part = writer.Spare();
        EXPECT_EQ(part.empty(), round == 0);
        // In the second round the spare string still holds text from the round before, so it has
        // to be emptied before use.
        part.clear();
        {
            TStateWriter apart(part);
            TStateIO io(apart);
            sample.Describe(io);
        }
        TStateIO io(writer);
        sample.Describe(io);
        writer.Int("tail", 1);
        // The part was written first but belongs where it is appended, after "tail 1". The writer
        // on it is gone by now, so the string can be moved away.
        writer.Append(std::move(part));
        writer.Line("end");
        EXPECT_EQ(pieces.Text(), expected);
        EXPECT_EQ(pieces.Size(), expected.size());
        // The three pieces are the text before the appended part, the part itself and the "end"
        // line after it.
        EXPECT_EQ(pieces.Pieces().size(), 3u);
    }
}
