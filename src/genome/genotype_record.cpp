/*
 * Turns a genotype into a lossless record and back, in a text form of lines and in a compact byte
 * form. Both writers run the same checks and fail on a value the record can't keep. Both readers
 * need an empty genotype: they first collect the genes in plain structs and check them, and only
 * then let Build take genes from the pool, fill the genotype, raise the context's counters and
 * prepare the phenotype. A bad record is thus refused before the genotype or its context changes.
 */
#include "genome/genotype_record.h"

#include "core/errors.h"
#include "core/format.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

namespace cladogen {

namespace {

// A checked node waiting for Build. Line is the text line it came from, or its place from 1 in the
// byte form; Function is borrowed from the registry or the built-in ones.
struct TNodeLine {
    size_t Line;
    int32_t Id;
    bool IsInput;
    bool IsOutput;
    bool IsBias;
    double Position;
    TTransferFunction* Function;
};

// A checked connection waiting for Build. The text reader checks the ends after the last line, so
// Line is kept to name the right one in the message.
struct TConnectLine {
    size_t Line;
    int32_t Innovation;
    int32_t TailId;
    int32_t HeadId;
    double Weight;
    bool Enabled;
    int32_t Delay;
};

// Gives nullptr for flags the record has no word for: input and output together, or bias without
// input. A bias is an input with IsBias set.
const char* KindName(const TNode& Node)
{
    if (Node.IsInput && !Node.IsOutput)
        return Node.IsBias ? "bias" : "input";
    if (Node.IsBias)
        return nullptr;
    return Node.IsOutput ? (Node.IsInput ? nullptr : "output") : "hidden";
}

std::string Exact(double Value, const std::string& What)
{
    if (!std::isfinite(Value))
        Fail(What + " is not finite and can't be saved!");
    return RoundTripText(Value);
}

// The checks both forms of the record make before they keep a value: fail with the message of
// what cannot be kept exactly.
void CheckFitnessKept(const TGenotype& Genotype)
{
    if (!std::isfinite(Genotype.Fitness))
        Exact(Genotype.Fitness, "The fitness");
    if (!std::isfinite(Genotype.AdjustedFitness))
        Exact(Genotype.AdjustedFitness, "The adjusted fitness");
}

// The node's kind as the text names it.
const char* CheckNodeKept(const TNode& Node)
{
    const char* kind = KindName(Node);
    if (!kind)
        Fail(Format("Node %d has a kind the record can't keep!", {Node.Id}));
    if (!Node.TransferFunction)
        Fail(Format("Node %d has no transfer function and can't be saved!", {Node.Id}));
    if (!std::isfinite(Node.Position))
        Exact(Node.Position, Format("The position of node %d", {Node.Id}));
    return kind;
}

void CheckWeightKept(const TConnect& Connect)
{
    if (!std::isfinite(Connect.Weight))
        Exact(Connect.Weight, Format("The weight of connection %d", {Connect.Innovation}));
}

// The registered function of that name, else the toolkit's own of that name (so that a record
// loads without the registry set up for it), or nullptr.
TTransferFunction* RegisteredFunction(const std::string& Name)
{
    // The list may be null, as when no registry is set up; the index is then -1 and the built-in
    // functions are searched. Objects is reached only with an index that was found.
    const TTransferFunctionList* list = TransferFunctionList();
    const int index = list ? list->IndexOf(Name) : -1;
    return index < 0 ? BuiltInTransferFunction(Name) : list->Objects(index);
}

[[noreturn]] void Refuse(const std::string& Source, size_t Line, const std::string& Fault)
{
    Fail(Format("%s, line %d: %s", {Source, static_cast<long long>(Line), Fault}));
}

// The fields of one record line and where it came from, for messages.
class TRecordLine {
public:
    // Splits at each single blank, so "a  b" gives three fields, the middle one empty, and an
    // empty line gives one empty field. The fields are views into Text and source_ is a reference,
    // so both must outlive the object.
    TRecordLine(std::string_view Text, size_t Number, const std::string& Source)
        : number_(Number), source_(Source)
    {
        size_t start = 0;
        while (true) {
            const size_t blank = Text.find(' ', start);
            fields_.push_back(Text.substr(start, blank == std::string_view::npos ? blank : blank - start));
            if (blank == std::string_view::npos)
                break;
            start = blank + 1;
        }
    }

    const std::string_view& Keyword() const { return fields_[0]; }

    [[noreturn]] void Refuse(const std::string& Fault) const { cladogen::Refuse(source_, number_, Fault); }

    // Count includes the keyword, which the message leaves out: for Count 5 it says 4 fields. It
    // has to come before Text, Integer or Real, which use their index unchecked.
    void ExpectFields(size_t Count) const
    {
        if (fields_.size() != Count)
            Refuse(Format("\"%s\" takes %d fields, not %d",
                          {ClippedText(Keyword()), static_cast<int>(Count) - 1, static_cast<int>(fields_.size()) - 1}));
    }

    std::string Text(size_t Index) const { return std::string(fields_[Index]); }

    // Minimum and Maximum are themselves allowed. The whole word must be the number, and
    // from_chars takes no plus sign, so "+5" is refused here although a ".TALMO" file may hold it.
    int32_t Integer(size_t Index, const char* What, int32_t Minimum, int32_t Maximum) const
    {
        const std::string_view word = fields_[Index];
        int32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || value < Minimum ||
            value > Maximum)
            Refuse(Format("%s \"%s\" is not an integer from %d to %d", {What, ClippedText(word), Minimum, Maximum}));
        return value;
    }

    double Real(size_t Index, const char* What) const
    {
        const std::string_view word = fields_[Index];
        double value = 0;
        const auto [end, error] =
            std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
        if (word.empty() || error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            Refuse(Format("%s \"%s\" is not a finite number", {What, ClippedText(word)}));
        return value;
    }

    // A fitness as a run gives it: finite (the record keeps no other) and 0 or more.
    double Fitness(size_t Index, const char* What) const
    {
        const double value = Real(Index, What);
        if (value < 0)
            Refuse(Format("%s \"%s\" is below 0, which no run gives", {What, ClippedText(fields_[Index])}));
        return value;
    }

    size_t Number() const { return number_; }

private:
    size_t number_;
    const std::string& source_;
    std::vector<std::string_view> fields_;
};

constexpr int32_t MaxId = 2147483646;  // so that the counters can be raised past it
// A network has its inputs' level and its outputs' at least.
constexpr int32_t MinDepth = 2;

// Puts the checked genes of a record into the empty genotype Into, raises its context's counters
// past the highest id and innovation (-1: none) and prepares the phenotype.
void Build(TGenotype& Into, const std::vector<TNodeLine>& Nodes, const std::vector<TConnectLine>& Connects,
           double Fitness, double Adjusted, int32_t Depth, int32_t HighestId, int32_t HighestInnovation,
           bool NodesInOrder = false, bool ConnectsInOrder = false)
{
    // Cleared before the genes change, so a build that fails doesn't leave the genotype marked as
    // ready.
    Into.Prepared = false;
    Into.Inputs.Clear();
    Into.Outputs.Clear();
    Into.ActivationOrder.Clear();
    try {
        for (const TNodeLine& line : Nodes) {
            TNode* node = Into.GenePool().GetNode(&Into, line.Function);
            // The fields are set before AdoptNode, because the list places the node by its id;
            // with NodesInOrder it goes to the end unsearched, which is right only for ascending
            // ids.
            node->Id = line.Id;
            node->IsInput = line.IsInput;
            node->IsOutput = line.IsOutput;
            node->IsBias = line.IsBias;
            node->Position = line.Position;
            Into.AdoptNode(node, NodesInOrder);
        }
        for (const TConnectLine& line : Connects) {
            TConnect* connect = Into.GenePool().GetConnect(&Into);
            connect->Innovation = line.Innovation;
            connect->TailId = line.TailId;
            connect->HeadId = line.HeadId;
            connect->Weight = line.Weight;
            connect->Enabled = line.Enabled;
            connect->SetDelay(line.Delay);
            Into.AdoptConnect(connect, ConnectsInOrder);
        }
    } catch (...) {
        // Hands back the genes adopted so far, so the genotype is empty again. Fitness, depth and
        // the counters are set later and are still unchanged here.
        Into.ClearGenes();
        throw;
    }
    Into.Fitness = Fitness;
    Into.AdjustedFitness = Adjusted;
    Into.Depth = Depth;
    // Keeps the next new gene from getting a number the record uses: a highest id of 9 raises 5 to
    // 10 and leaves 12 alone. MaxId is one below the int32_t maximum, so the addition fits.
    if (TGenomeContext* context = Into.Context) {
        if (HighestId >= 0)
            context->NextNodeId = std::max(context->NextNodeId, HighestId + 1);
        if (HighestInnovation >= 0)
            context->NextInnovation = std::max(context->NextInnovation, HighestInnovation + 1);
    }
    // Comes last, as it derives the input, output and activation lists from the genes just added.
    Into.PreparePhenotype();
}

} // namespace

namespace {

void AppendInteger(std::string& Into, long long Value)
{
    // The longest value, the lowest long long, takes 20 characters, so to_chars can't run out of
    // room and its error isn't tested. It writes no terminator; result.ptr marks the end.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    Into.append(buffer, result.ptr);
}

// to_chars without a format writes the shortest text that reads back as the same double, with "."
// in any locale: 0.1 becomes "0.1". An infinity would be written as "inf", which the reader
// refuses, so the value must have been checked.
void AppendReal(std::string& Into, double Value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    Into.append(buffer, result.ptr);
}

} // namespace

// Appends the record after what Into holds. Nodes and weights are checked as their lines are
// written, so a failure there leaves the lines before it in Into.
void AppendGenotypeRecord(std::string& Into, const TGenotype& Genotype)
{
    // Checkpoints write every genotype of a run after every generation, and distributed runs every
    // genotype of every generation: the text is put together in place, and a message is built
    // only for a value that cannot be kept.
    CheckFitnessKept(Genotype);
    const double fitness = Genotype.Fitness;
    const double adjusted = Genotype.AdjustedFitness;
    Into += GenotypeRecordFormat;
    Into += ' ';
    AppendInteger(Into, GenotypeRecordVersion);
    Into += "\nfitness ";
    AppendReal(Into, fitness);
    Into += "\nadjusted ";
    AppendReal(Into, adjusted);
    Into += "\ndepth ";
    AppendInteger(Into, Genotype.Depth);
    Into += '\n';
    for (const TNode* node : Genotype.Nodes) {
        const char* kind = CheckNodeKept(*node);
        Into += "node ";
        AppendInteger(Into, node->Id);
        Into += ' ';
        Into += kind;
        Into += ' ';
        AppendReal(Into, node->Position);
        Into += ' ';
        Into += node->TransferFunction->Name;
        Into += '\n';
    }
    // A line such as "connect 12 3 7 0.5 1 0" holds innovation 12, tail 3, head 7, weight 0.5, the
    // enabled flag and delay 0.
    for (const TConnect* connect : Genotype.Connects) {
        CheckWeightKept(*connect);
        Into += "connect ";
        AppendInteger(Into, connect->Innovation);
        Into += ' ';
        AppendInteger(Into, connect->TailId);
        Into += ' ';
        AppendInteger(Into, connect->HeadId);
        Into += ' ';
        AppendReal(Into, connect->Weight);
        Into += connect->Enabled ? " 1 " : " 0 ";
        AppendInteger(Into, connect->Delay);
        Into += '\n';
    }
    Into += "end\n";
}

std::vector<std::string> WriteGenotypeRecordLines(const TGenotype& Genotype)
{
    const std::string text = WriteGenotypeRecord(Genotype);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(Genotype.Nodes.Count() + Genotype.Connects.Count()) + 5);
    for (size_t at = 0; at < text.size();) {
        // Each line of the record ends in a line feed, "end" too, so find succeeds on each round.
        const size_t end = text.find('\n', at);
        lines.emplace_back(text, at, end - at);
        at = end + 1;
    }
    return lines;
}

std::string WriteGenotypeRecord(const TGenotype& Genotype)
{
    std::string text;
    text.reserve(64 + 48 * static_cast<size_t>(Genotype.Nodes.Count() + Genotype.Connects.Count()));
    AppendGenotypeRecord(text, Genotype);
    return text;
}

// Goes through the lines once, then checks what only the whole record can show: an end line, the
// three single values and nodes for the connection ends. Between the first line and "end" the
// lines may come in any order.
void ReadGenotypeRecordLines(TGenotype& Into, const std::vector<std::string>& Lines, const std::string& Source)
{
    if (!Into.Nodes.Empty() || !Into.Connects.Empty())
        Fail(Format("%s: a genotype record is read into an empty genotype only", {Source}));
    // Everything is read and checked before the genotype changes, so a bad record leaves it empty.
    std::vector<TNodeLine> nodes;
    std::vector<TConnectLine> connects;
    double fitness = 0;
    double adjusted = 0;
    int32_t depth = 0;
    // The line on which each value was found; 0 means not yet, as lines count from 1.
    size_t fitnessLine = 0;
    size_t adjustedLine = 0;
    size_t depthLine = 0;
    bool ended = false;
    // Ordered sets, because besides finding duplicates their last element is the highest number,
    // which Build needs.
    std::set<int32_t> ids;
    std::set<int32_t> innovations;
    for (size_t i = 0; i < Lines.size(); ++i) {
        std::string_view text = Lines[i];
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        const TRecordLine line(text, i + 1, Source);
        if (i == 0) {
            if (line.Keyword() != GenotypeRecordFormat)
                line.Refuse(Format("not a genotype record (it begins with \"%s %d\")",
                                   {GenotypeRecordFormat, GenotypeRecordVersion}));
            line.ExpectFields(2);
            if (line.Text(1) != std::to_string(GenotypeRecordVersion))
                line.Refuse(
                    Format("version \"%s\" of the genotype record is not supported (this program reads version %d)",
                           {ClippedText(line.Text(1)), GenotypeRecordVersion}));
            continue;
        }
        if (ended) {
            // Only empty lines may follow "end". Before it an empty line has an empty keyword and
            // is refused as unknown.
            if (!text.empty())
                line.Refuse("text after \"end\"");
            continue;
        }
        const std::string keyword(line.Keyword());
        if (keyword == "fitness" || keyword == "adjusted" || keyword == "depth") {
            line.ExpectFields(2);
            size_t& seen = keyword == "fitness" ? fitnessLine : keyword == "adjusted" ? adjustedLine : depthLine;
            if (seen != 0)
                line.Refuse(
                    Format("a second \"%s\" line (the first is line %d)", {keyword, static_cast<long long>(seen)}));
            seen = line.Number();
            if (keyword == "depth")
                depth = line.Integer(1, "depth", MinDepth, MaxId);
            else
                (keyword == "fitness" ? fitness : adjusted) =
                    line.Fitness(1, keyword == "fitness" ? "fitness" : "adjusted fitness");
        } else if (keyword == "node") {
            line.ExpectFields(5);
            TNodeLine node{line.Number(), line.Integer(1, "node id", 0, MaxId), false, false, false, 0, nullptr};
            const std::string kind = line.Text(2);
            if (kind == "input" || kind == "bias") {
                node.IsInput = true;
                // A bias is an input too, which is what KindName expects when the record is
                // written again.
                node.IsBias = kind == "bias";
            } else if (kind == "output") {
                node.IsOutput = true;
            } else if (kind != "hidden") {
                line.Refuse(Format("node kind \"%s\" is none of input, bias, output, hidden", {ClippedText(kind)}));
            }
            node.Position = line.Real(3, "position");
            const std::string name = line.Text(4);
            node.Function = RegisteredFunction(name);
            if (!node.Function)
                line.Refuse(Format("transfer function \"%s\" is not registered", {ClippedText(name)}));
            if (!ids.insert(node.Id).second)
                line.Refuse(Format("node %d occurs twice", {node.Id}));
            nodes.push_back(node);
        } else if (keyword == "connect") {
            line.ExpectFields(7);
            // Braces evaluate their values from left to right, so of several bad fields the first
            // is reported. The order must match the members of TConnectLine.
            TConnectLine connect{line.Number(),
                                 line.Integer(1, "innovation", 0, MaxId),
                                 line.Integer(2, "tail", 0, MaxId),
                                 line.Integer(3, "head", 0, MaxId),
                                 line.Real(4, "weight"),
                                 line.Integer(5, "enabled flag", 0, 1) == 1,
                                 line.Integer(6, "delay", 0, MaxDelay)};
            if (!innovations.insert(connect.Innovation).second)
                line.Refuse(Format("connection %d occurs twice", {connect.Innovation}));
            connects.push_back(connect);
        } else if (keyword == "end") {
            line.ExpectFields(1);
            ended = true;
        } else {
            line.Refuse(Format("\"%s\" is not a line of a genotype record", {ClippedText(keyword)}));
        }
    }
    if (Lines.empty())
        Fail(Format("%s: the genotype record is empty", {Source}));
    if (!ended)
        Fail(Format("%s: the genotype record is cut short (no \"end\" line)", {Source}));
    for (const auto& [seen, name] :
         {std::pair{fitnessLine, "fitness"}, {adjustedLine, "adjusted"}, {depthLine, "depth"}})
        if (seen == 0)
            Fail(Format("%s: the genotype record has no \"%s\" line", {Source, std::string(name)}));
    // Done after the loop because a connect line may stand before the lines of its nodes.
    for (const TConnectLine& connect : connects)
        for (const int32_t end : {connect.TailId, connect.HeadId})
            if (!ids.count(end))
                Refuse(Source, connect.Line, Format("connection %d refers to node %d, which the record doesn't hold", {connect.Innovation, end}));

    // The genes are passed in the order of the file, so the flags for ascending order stay false
    // and each gene is put in its place by search.
    Build(Into, nodes, connects, fitness, adjusted, depth, ids.empty() ? -1 : *ids.rbegin(),
          innovations.empty() ? -1 : *innovations.rbegin());
}

void ReadGenotypeRecord(TGenotype& Into, const std::string& Text, const std::string& Source)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The part after the last line feed counts as a line only if it isn't empty, so a record reads
    // alike with or without a line feed after "end". An empty text gives no lines, which the line
    // reader refuses.
    while (start < Text.size()) {
        const size_t end = Text.find('\n', start);
        lines.push_back(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ReadGenotypeRecordLines(Into, lines, Source);
}

namespace {

// These numbers are stored in the byte form, so changing one changes the meaning of records
// already written. KindHidden must stay the largest, as the reader refuses what lies above it.
enum : uint8_t { KindInput = 0, KindBias = 1, KindOutput = 2, KindHidden = 3 };

// Writes into room made beforehand: the record's size is known before it is written.
class TByteWriter {
public:
    // Has no check of its own: the caller must have made room for all that is put.
    explicit TByteWriter(char* At) : at_(At) {}

    // The type decides how many bytes are written, hence the explicit ones at some calls. memcpy
    // is used because at_ need not be aligned for T; the bytes keep the machine's order.
    template <class T>
    void Put(T Value)
    {
        std::memcpy(at_, &Value, sizeof Value);
        at_ += sizeof Value;
    }

    // One byte of length, then the letters without a terminator. The cast would cut a length above
    // 255, so AppendGenotypeBytes refuses such names first.
    void Name(const std::string& Name)
    {
        Put(static_cast<uint8_t>(Name.size()));
        std::memcpy(at_, Name.data(), Name.size());
        at_ += Name.size();
    }

private:
    char* at_;
};

// 14 bytes: id, kind, position and the length of the name. It must follow the calls of Put in
// AppendGenotypeBytes, which sizes its buffer by it.
constexpr size_t NodeBytes = 4 + 1 + 8 + 1;      // and the name's
// 22 bytes: innovation, tail, head, weight, enabled flag and delay.
constexpr size_t ConnectBytes = 4 + 4 + 4 + 8 + 1 + 1;

// Reads the byte form; every fault names Source.
class TByteReader {
public:
    // At belongs to the caller and moves with each read, so records can follow one another in
    // Bytes. It must start within Bytes, or the subtractions below wrap round.
    TByteReader(std::string_view Bytes, size_t& At, const std::string& Source)
        : bytes_(Bytes), at_(At), source_(Source)
    {
    }

    template <class T>
    T Get()
    {
        T value{};
        if (bytes_.size() - at_ < sizeof value)
            Refuse("the record ends early");
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }

    std::string_view Name()
    {
        const auto size = Get<uint8_t>();
        if (bytes_.size() - at_ < size)
            Refuse("the record ends early");
        const std::string_view name = bytes_.substr(at_, size);
        at_ += size;
        return name;
    }

    // A count of items of at least Size bytes each, no more than the bytes left can hold.
    uint32_t Count(size_t Size)
    {
        const auto count = Get<uint32_t>();
        // Stops a false count before a vector of that size is made. With 28 bytes left and nodes
        // of at least 14, a count of 2 passes and 3 is refused.
        if (count > (bytes_.size() - at_) / Size)
            Refuse(Format("the record ends early (%d items do not fit)", {static_cast<long long>(count)}));
        return count;
    }

    int32_t Integer(const char* What, int32_t Minimum, int32_t Maximum)
    {
        const auto value = Get<int32_t>();
        if (value < Minimum || value > Maximum)
            Refuse(Format("%s %d is not an integer from %d to %d", {What, value, Minimum, Maximum}));
        return value;
    }

    double Real(const char* What)
    {
        const auto value = Get<double>();
        if (!std::isfinite(value))
            Refuse(Format("%s is not a finite number", {What}));
        return value;
    }

    double Fitness(const char* What)
    {
        const double value = Real(What);
        if (value < 0)
            Refuse(Format("%s %s is below 0, which no run gives", {What, RoundTripText(value)}));
        return value;
    }

    [[noreturn]] void Refuse(const std::string& Fault) const { Fail(Format("%s: %s", {source_, Fault})); }

private:
    std::string_view bytes_;
    size_t& at_;
    const std::string& source_;
};

} // namespace

// Checks and measures in a first pass and writes in a second, where no check is left to fail. A
// refused genotype therefore leaves Into as it was.
void AppendGenotypeBytes(std::string& Into, const TGenotype& Genotype)
{
    CheckFitnessKept(Genotype);
    // The fixed part is 28 bytes: two fitness values, the depth and two counts. Two nodes with
    // names of 7 letters and one connection give 28 + 2 * 21 + 22 = 92.
    size_t size = 8 + 8 + 4 + 4 + 4 + ConnectBytes * static_cast<size_t>(Genotype.Connects.Count());
    for (const TNode* node : Genotype.Nodes) {
        CheckNodeKept(*node);
        if (node->TransferFunction->Name.size() > 255)
            Fail(Format("The transfer function name of node %d is too long for the record!", {node->Id}));
        size += NodeBytes + node->TransferFunction->Name.size();
    }
    for (const TConnect* connect : Genotype.Connects)
        CheckWeightKept(*connect);

    const size_t start = Into.size();
    Into.resize(start + size);
    TByteWriter writer(Into.data() + start);
    writer.Put(Genotype.Fitness);
    writer.Put(Genotype.AdjustedFitness);
    writer.Put<int32_t>(Genotype.Depth);
    writer.Put(static_cast<uint32_t>(Genotype.Nodes.Count()));
    for (const TNode* node : Genotype.Nodes) {
        writer.Put<int32_t>(node->Id);
        // CheckNodeKept has ruled out mixed kinds, so an input is no output here and a bias is an
        // input.
        writer.Put<uint8_t>(node->IsInput ? (node->IsBias ? KindBias : KindInput)
                                          : (node->IsOutput ? KindOutput : KindHidden));
        writer.Put(node->Position);
        writer.Name(node->TransferFunction->Name);
    }
    writer.Put(static_cast<uint32_t>(Genotype.Connects.Count()));
    for (const TConnect* connect : Genotype.Connects) {
        writer.Put<int32_t>(connect->Innovation);
        writer.Put<int32_t>(connect->TailId);
        writer.Put<int32_t>(connect->HeadId);
        writer.Put(connect->Weight);
        writer.Put<uint8_t>(connect->Enabled ? 1 : 0);
        writer.Put(static_cast<uint8_t>(connect->Delay));
    }
}

// Reads the fields in the order AppendGenotypeBytes writes them and leaves At just past the
// record. After a refused field At stays where reading stopped, with the genotype still empty.
void ReadGenotypeBytes(TGenotype& Into, std::string_view Bytes, size_t& At, const std::string& Source)
{
    if (!Into.Nodes.Empty() || !Into.Connects.Empty())
        Fail(Format("%s: a genotype record is read into an empty genotype only", {Source}));
    TByteReader reader(Bytes, At, Source);
    const double fitness = reader.Fitness("fitness");
    const double adjusted = reader.Fitness("adjusted fitness");
    const int32_t depth = reader.Integer("depth", MinDepth, MaxId);

    std::vector<TNodeLine> nodes(reader.Count(NodeBytes));
    // A run has a function or two: the last one found is the likely next one.
    std::string_view lastName;
    // Null forces a lookup for the first node. lastName stays valid across the loop, as it points
    // into Bytes.
    TTransferFunction* lastFunction = nullptr;
    bool nodesInOrder = true;
    for (size_t i = 0; i < nodes.size(); ++i) {
        TNodeLine& node = nodes[i];
        node.Line = i + 1;
        node.Id = reader.Integer("node id", 0, MaxId);
        const auto kind = reader.Get<uint8_t>();
        if (kind > KindHidden)
            reader.Refuse(Format("node %d has a kind of an unknown number (%d)", {node.Id, static_cast<int>(kind)}));
        node.IsInput = kind == KindInput || kind == KindBias;
        node.IsBias = kind == KindBias;
        node.IsOutput = kind == KindOutput;
        node.Position = reader.Real("position");
        const std::string_view name = reader.Name();
        if (!lastFunction || name != lastName) {
            lastFunction = RegisteredFunction(std::string(name));
            if (!lastFunction)
                reader.Refuse(Format("transfer function \"%s\" is not registered", {std::string(name)}));
            lastName = name;
        }
        node.Function = lastFunction;
        nodesInOrder = nodesInOrder && (i == 0 || node.Id > nodes[i - 1].Id);
    }
    std::vector<int32_t> ids;
    ids.reserve(nodes.size());
    for (const TNodeLine& node : nodes)
        ids.push_back(node.Id);
    // The sorted ids serve three uses: equal neighbours show duplicates, the ends of connections
    // are found by binary search, and the last is the highest. Ids 4, 2, 4 clear the flag, sort to
    // 2, 4, 4 and are refused.
    if (!nodesInOrder)
        std::ranges::sort(ids);
    if (const auto twice = std::ranges::adjacent_find(ids); twice != ids.end())
        reader.Refuse(Format("node %d occurs twice", {*twice}));

    std::vector<TConnectLine> connects(reader.Count(ConnectBytes));
    std::vector<int32_t> innovations;
    innovations.reserve(connects.size());
    bool connectsInOrder = true;
    for (size_t i = 0; i < connects.size(); ++i) {
        TConnectLine& connect = connects[i];
        connect.Line = i + 1;
        connect.Innovation = reader.Integer("innovation", 0, MaxId);
        connect.TailId = reader.Integer("tail", 0, MaxId);
        connect.HeadId = reader.Integer("head", 0, MaxId);
        connect.Weight = reader.Real("weight");
        const auto enabled = reader.Get<uint8_t>();
        if (enabled > 1)
            reader.Refuse(Format("enabled flag %d is neither 0 nor 1", {static_cast<int>(enabled)}));
        connect.Enabled = enabled == 1;
        connect.Delay = reader.Get<uint8_t>();
        if (connect.Delay > MaxDelay)
            reader.Refuse(Format("delay %d is not an integer from 0 to %d", {connect.Delay, MaxDelay}));
        // The nodes stand before the connections in this form, so the ends can be checked at once.
        for (const int32_t end : {connect.TailId, connect.HeadId})
            if (!std::ranges::binary_search(ids, end))
                reader.Refuse(Format("connection %d refers to node %d, which the record doesn't hold",
                                     {connect.Innovation, end}));
        connectsInOrder = connectsInOrder && (i == 0 || connect.Innovation > connects[i - 1].Innovation);
        innovations.push_back(connect.Innovation);
    }
    // Strictly ascending innovations are sorted already; an equal pair clears the flag as well, so
    // the search for neighbours below sees it.
    if (!connectsInOrder)
        std::ranges::sort(innovations);
    if (const auto twice = std::ranges::adjacent_find(innovations); twice != innovations.end())
        reader.Refuse(Format("connection %d occurs twice", {*twice}));

    // Genes that came in ascending order (as they are written) go to the end of their lists.
    Build(Into, nodes, connects, fitness, adjusted, depth, ids.empty() ? -1 : ids.back(),
          innovations.empty() ? -1 : innovations.back(), nodesInOrder, connectsInOrder);
}

} // namespace cladogen
