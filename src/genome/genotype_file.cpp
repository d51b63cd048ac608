// Genotype files: the ".TALMO" node/gene line format, read and written, and ".VRELL", accepted
// without effect. A file is outside input: every malformed line ends in an error naming the bad
// text, the line and the file.
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/genotype_record.h"
#include "genome/transfer_function.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace cladogen {

namespace {

// The population's counters continue past the largest node id and innovation read; this bound
// leaves them room for over a billion new genes.
constexpr int32_t MaxCountedId = 1000000000;
// Bound for the ends of a connection. They don't move the context's counters, so the whole
// non-negative range is allowed.
constexpr int32_t MaxId = std::numeric_limits<int32_t>::max();

std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The extension with its dot, taken after the last folder separator.
std::string ExtractFileExt(const std::string& FileName)
{
    // A dot before the last slash belongs to a folder: "runs.v2/best" has its dot at 4 and its
    // slash at 7, so there is no extension.
    const size_t dot = FileName.find_last_of('.');
    const size_t slash = FileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return FileName.substr(dot);
}

// The bad text as it goes into a message: control characters masked, long texts cut.
std::string Quoted(std::string_view word)
{
    std::string shown = ClippedText(word);
    // The cast matters where char is signed: without it bytes from 0x80 up, as in UTF-8 letters,
    // would count as below 0x20 and be masked.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return "'" + shown + "'";
}

// Cuts the text before the next blank off rest and returns it. Blanks are not merged: "3  0" gives
// "3", an empty word, then "0". Once rest is used up, further calls return empty words, which the
// number readers refuse.
std::string_view NextWord(std::string_view& rest)
{
    const size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

// A sign of "+" is accepted as the usual number readers do.
std::string_view WithoutPlus(std::string_view word)
{
    // std::from_chars takes no plus sign, so "+5" becomes "5". A lone "+", "++5" and "+-5" stay as
    // they are and fail in the reader; cutting the plus of "+-5" would let it pass as -5.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+')
        word.remove_prefix(1);
    return word;
}

// Takes the next word off rest and fails unless the whole of it is one int32_t: "12x" stops
// from_chars before its end, and 3000000000 sets its error.
int32_t ReadInteger(std::string_view& rest)
{
    const std::string_view word = NextWord(rest);
    const std::string_view digits = WithoutPlus(word);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        Fail(Quoted(word) + " is not a valid integer value");
    return value;
}

int32_t ReadId(std::string_view& rest, const char* what, int32_t largest)
{
    const std::string_view word = rest.substr(0, rest.find(' '));
    const int32_t value = ReadInteger(rest);
    if (value < 0 || value > largest)
        Fail(Format("%s %s is out of range (0 to %d)", {what, Quoted(word), largest}));
    return value;
}

// Always "." as decimal separator, whatever the user's setting.
double ReadReal(std::string_view& rest)
{
    const std::string_view word = NextWord(rest);
    const std::string_view digits = WithoutPlus(word);
    double value = 0;
    // from_chars also reads "inf" and "nan", hence the isfinite test below; a number too large for
    // a double comes back as an error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        Fail(Quoted(word) + " is not a valid floating point value");
    return value;
}

std::string Where(size_t line, const std::string& FileName)
{
    if (line == 0)
        return FileName.empty() ? std::string() : Format(" (file [%s])", {FileName});
    const auto number = static_cast<long long>(line);
    return FileName.empty() ? Format(" (line %d)", {number}) : Format(" (line %d of file [%s])", {number, FileName});
}

struct TNodeRecord {
    int32_t Id;
    bool IsInput;
    bool IsOutput;
};

// A gene line held until the nodes are built; its ends are ids, so a gene may stand before its
// nodes in the file.
struct TGeneRecord {
    int32_t Innovation;
    int32_t TailId;
    int32_t HeadId;
    double Weight;
    bool Enabled;
};

} // namespace

// Checks that the file is there, that its extension is known and that it can be read before it
// touches the genotype, so a failure in these steps leaves the old genes in place.
void TGenotype::LoadFromFile(const std::string& FileName)
{
    if (!Host().FileExists(FileName)) {
        // Something that is there but no file is named for what it is.
        struct stat info {};
        if (::stat(FileName.c_str(), &info) == 0) {
            const char* what = S_ISDIR(info.st_mode)                            ? "a directory"
                               : S_ISFIFO(info.st_mode)                         ? "a FIFO"
                               : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                                : "not a regular file";
            Fail(Format("The file [%s] is %s, not a file that can be loaded!", {FileName, what}));
        }
        Fail(Format("The file [%s] doesn't exist!", {FileName}));
    }
    const std::string extension = ExtractFileExt(FileName);
    const std::string kind = ToUpper(extension);
    if (kind != ".TALMO" && kind != ".VRELL" && kind != ".CGEN")
        Fail(Format("Extension [%s] in filename [%s] is unknown!", {extension, FileName}));
    std::vector<std::string> lines;
    if (!Host().ReadLines(FileName, lines))
        Fail(Format("The file [%s] can't be read!", {FileName}));
    if (kind == ".TALMO") {
        ReadTalmoLines(lines, FileName);
    } else if (kind == ".CGEN") {
        // The record reader refuses a genotype that holds genes, so the old ones go back to the
        // pool first.
        Prepared = false;
        ClearGenes();
        ReadGenotypeRecordLines(*this, lines, FileName);
    } else {
        ReadVrellLines(lines);
    }
}

// Works in three steps: read lines up to the first bad one, build the genes read so far, then
// report the fault. The order of the node lines gives their kinds, by the context's input and
// output counts.
void TGenotype::ReadTalmoLines(const std::vector<std::string>& Lines, const std::string& FileName)
{
    if (!Context)
        Fail("The genotype has no population!");
    Prepared = false;
    // These lists hold pointers to nodes they don't own, so they are emptied before ClearGenes
    // hands the nodes back.
    Inputs.Clear();
    Outputs.Clear();
    ActivationOrder.Clear();
    ClearGenes();

    // The lines are read first and the genes built afterwards in ascending order, so that a file
    // listing its genes in any order loads in n log n.
    std::vector<TNodeRecord> nodes;
    std::vector<TGeneRecord> genes;
    std::unordered_set<int32_t> nodeIds;
    std::unordered_set<int32_t> innovations;
    int inputsSeen = 0;
    int outputsSeen = 0;
    std::string error;
    for (size_t i = 0; i < Lines.size() && error.empty(); ++i) {
        try {
            std::string_view rest = Lines[i];
            const std::string keyword = ToUpper(NextWord(rest));
            if (keyword == "NODE") {
                TNodeRecord node{ReadId(rest, "Node id", MaxCountedId), false, false};
                if (!nodeIds.insert(node.Id).second)
                    Fail("Duplicates are not allowed!");
                // With 2 inputs and 1 output, the first two node lines become inputs, the third
                // the output and later ones hidden, whatever type or placement the line itself
                // states.
                if (inputsSeen < Context->InputNodeCount) {
                    node.IsInput = true;
                    ++inputsSeen;
                } else if (outputsSeen < Context->OutputNodeCount) {
                    node.IsOutput = true;
                    ++outputsSeen;
                }
                nodes.push_back(node);
            } else if (keyword == "GENE") {
                // In "gene 0 3 7 0.5 0 12 0 1" the words used are tail 3, head 7, weight 0.5,
                // innovation 12 and enabled 1. The others are skipped unread, but they must be
                // there to keep the later ones in place.
                NextWord(rest);
                TGeneRecord gene{};
                gene.TailId = ReadId(rest, "Tail node id", MaxId);
                gene.HeadId = ReadId(rest, "Head node id", MaxId);
                gene.Weight = ReadReal(rest);
                NextWord(rest);
                gene.Innovation = ReadId(rest, "Innovation", MaxCountedId);
                NextWord(rest);
                gene.Enabled = ReadInteger(rest) == 1;
                if (!innovations.insert(gene.Innovation).second)
                    Fail("Duplicates are not allowed!");
                genes.push_back(gene);
            }
        } catch (const EAssertionFailed& e) {
            // Kept instead of thrown, because the genes read before this line still have to be
            // built; the loop condition ends the reading.
            error = e.what() + Where(i + 1, FileName);
        }
    }

    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
    Nodes.Reserve(static_cast<int>(nodes.size()));
    // The format holds no transfer functions: every node gets the first registered one (the
    // sigmoid), as the code export writes it, whatever the pool held.
    TTransferFunction* const function = FirstTransferFunction();
    for (const TNodeRecord& record : nodes) {
        TNode* node = GenePool().GetNode(this, function);
        node->Id = record.Id;
        AdoptNode(node);
        node->IsInput = record.IsInput;
        node->IsOutput = record.IsOutput;
        // The format has no positions, so each kind gets a fixed one, with hidden nodes between
        // inputs and outputs.
        node->Position = record.IsInput ? 0 : record.IsOutput ? 100 : 50;
        // The counter only rises: reading id 12 takes 5 to 13 but leaves 20 alone. MaxCountedId
        // keeps the addition from overflowing.
        Context->NextNodeId = std::max(Context->NextNodeId, record.Id + 1);
    }
    std::sort(genes.begin(), genes.end(), [](const auto& a, const auto& b) { return a.Innovation < b.Innovation; });
    Connects.Reserve(static_cast<int>(genes.size()));
    for (const TGeneRecord& record : genes) {
        TConnect* connect = GenePool().GetConnect(this);
        connect->TailId = record.TailId;
        connect->HeadId = record.HeadId;
        connect->Weight = record.Weight;
        connect->Innovation = record.Innovation;
        connect->Enabled = record.Enabled;
        connect->SetDelay(0);
        connect->Tail = nullptr;
        AdoptConnect(connect);
        Context->NextInnovation = std::max(Context->NextInnovation, record.Innovation + 1);
    }

    // Raised only after the build, and ahead of the count check, so that a bad line is reported
    // and not the shortage of nodes it may cause. PreparePhenotype is not reached on either
    // failure.
    if (!error.empty())
        Fail(error);
    if (inputsSeen < Context->InputNodeCount || outputsSeen < Context->OutputNodeCount)
        Fail(Format("Only %d node lines found, but %d inputs and %d outputs are needed!",
                    {static_cast<int>(nodes.size()), Context->InputNodeCount, Context->OutputNodeCount}) +
             Where(0, FileName));
    Depth = 3;
    PreparePhenotype();
}

// Does nothing, so the genotype keeps the genes it had and a load of this kind succeeds.
void TGenotype::ReadVrellLines(const std::vector<std::string>& /*Lines*/) {}

// ReadTalmoLines tells kinds by line order, so the nodes are gathered in three passes over the
// id-ordered list. A node that is both input and output is written once, with the inputs.
std::vector<std::string> TGenotype::WriteTalmoLines(bool RenumberFromOne) const
{
    std::vector<const TNode*> ordered;
    ordered.reserve(static_cast<size_t>(Nodes.Count()));
    for (const TNode* node : Nodes)
        if (node->IsInput)
            ordered.push_back(node);
    for (const TNode* node : Nodes)
        if (node->IsOutput && !node->IsInput)
            ordered.push_back(node);
    for (const TNode* node : Nodes)
        if (!node->IsOutput && !node->IsInput)
            ordered.push_back(node);

    // Filled only for renumbering. Inputs 4 and 9 and output 2 become 1, 2 and 3, and a connection
    // from 4 to 2 is written as 1 to 3; innovations keep their numbers.
    std::unordered_map<int32_t, int32_t> newIds;
    if (RenumberFromOne)
        for (size_t i = 0; i < ordered.size(); ++i)
            newIds[ordered[i]->Id] = static_cast<int32_t>(i + 1);
    auto idOf = [&](int32_t id, const TConnect& connect) {
        if (!RenumberFromOne)
            return id;
        const auto found = newIds.find(id);
        if (found == newIds.end())
            Fail(Format("Connection %d refers to node %d, which the genotype doesn't hold!", {connect.Innovation, id}));
        return found->second;
    };

    std::vector<std::string> lines;
    lines.reserve(ordered.size() + static_cast<size_t>(Connects.Count()) + 2);
    lines.emplace_back("genomestart 1");
    for (const TNode* node : ordered) {
        // Type 1 is a sensor; placement 1 input, 2 output, 0 hidden, 3 bias.
        const int placement = node->IsInput ? (node->IsBias ? 3 : 1) : node->IsOutput ? 2 : 0;
        lines.push_back(Format("node %d 0 %d %d",
                               {RenumberFromOne ? newIds[node->Id] : node->Id, node->IsInput ? 1 : 0, placement}));
    }
    for (const TConnect* connect : Connects) {
        if (!std::isfinite(connect->Weight))
            Fail(Format("Connection %d has no finite weight and can't be saved!", {connect->Innovation}));
        // The words stand where ReadTalmoLines looks for them; the zeros fill the places it skips.
        lines.push_back(Format("gene 0 %d %d %s 0 %d 0 %d",
                               {idOf(connect->TailId, *connect), idOf(connect->HeadId, *connect),
                                RoundTripText(connect->Weight), connect->Innovation, connect->Enabled ? 1 : 0}));
    }
    lines.emplace_back("genomeend 1");
    return lines;
}

void TGenotype::CheckSaveFileName(const std::string& FileName)
{
    const std::string extension = ExtractFileExt(FileName);
    const std::string kind = ToUpper(extension);
    if (kind != ".TALMO" && kind != ".CGEN")
        Fail(Format("Extension [%s] in filename [%s] is unknown!", {extension, FileName}));
}

void TGenotype::SaveToFile(const std::string& FileName, bool RenumberFromOne) const
{
    CheckSaveFileName(FileName);
    const std::string kind = ToUpper(ExtractFileExt(FileName));
    // The whole text is made before the file is touched, so a gene that can't be saved fails
    // without writing anything.
    const std::vector<std::string> lines =
        kind == ".CGEN" ? WriteGenotypeRecordLines(*this) : WriteTalmoLines(RenumberFromOne);
    std::string error;
    if (!Host().WriteLinesReplacing(FileName, lines, error))
        Fail(Format("The file [%s] can't be written: %s!", {FileName, error}));
}

} // namespace cladogen
