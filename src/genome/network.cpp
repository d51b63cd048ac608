/*
 * Wraps one genotype and a private context of its own into a network that can be run apart from
 * any population. The basic constructor makes both, and the genotype is then filled either from a
 * file or by copying genes, which also re-points the copy at the private context. Each activation
 * writes the inputs, iterates the genotype and reads the outputs. Node values and delay lines stay
 * in the genotype between activations, so results can depend on earlier calls until Reset is used.
 */
#include "genome/network.h"

#include "core/errors.h"
#include "core/format.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/str_functions.h"

#include <fstream>
#include <string_view>

namespace cladogen {

namespace {

void CheckIterations(int ActivationIterations)
{
    if (ActivationIterations < -1)
        Fail(Format("ActivationIterations must be -1, 0 or more, not %d!", {ActivationIterations}));
}

// The extension after the last folder separator, as the genotype files name their kind.
bool HasExtension(const std::string& Path, std::string_view Extension)
{
    const size_t dot = Path.find_last_of('.');
    const size_t slash = Path.find_last_of('/');
    // A dot in a folder name does not count: in "runs.v2/net" the dot is at 4 and the slash at 7,
    // so the path has no extension.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
           SameText(std::string_view(Path).substr(dot), Extension);
}

// Cuts the next field off the front of Rest, so "node 4 0" gives "node" and leaves " 4 0". The
// result is a view into the caller's text and is valid only as long as that text. A carriage
// return ends a field and is not skipped, so at the end of a line with Windows line ends further
// calls give an empty field.
std::string_view NextField(std::string_view& Rest)
{
    while (!Rest.empty() && (Rest.front() == ' ' || Rest.front() == '\t'))
        Rest.remove_prefix(1);
    size_t end = 0;
    while (end < Rest.size() && Rest[end] != ' ' && Rest[end] != '\t' && Rest[end] != '\r')
        ++end;
    const std::string_view word = Rest.substr(0, end);
    Rest.remove_prefix(end);
    return word;
}

// A ".TALMO" file gives a node its kind by the count of inputs and outputs its reader is told:
// the first node lines are the inputs, the next the outputs. The counts come from the lines'
// placements (1 input, 3 bias, 2 output, 0 hidden), which must come in that order.
void CountTalmoNodes(const std::string& Path, TGenomeContext& Context)
{
    std::ifstream file(Path);
    if (!file)
        return; // the load names what is wrong with the file
    int inputs = 0;
    int outputs = 0;
    bool hiddenSeen = false;
    std::string line;
    // The number counts every line of the file, not just node lines, so messages point to the
    // place an editor shows.
    for (int number = 1; std::getline(file, line); ++number) {
        std::string_view rest = line;
        if (!SameText(NextField(rest), "node"))
            continue;
        NextField(rest); // id
        NextField(rest); // unused
        NextField(rest); // type
        const std::string_view placement = NextField(rest);
        // A bias counts as an input here: three inputs, one bias and two outputs give 4 and 2. A
        // line too short to hold a placement gives an empty field and fails below.
        const bool input = placement == "1" || placement == "3";
        const bool output = placement == "2";
        if (!input && !output && placement != "0")
            Fail(Format("Node line %d of file [%s] has no placement (1 input, 3 bias, 2 output, 0 hidden)!",
                        {number, Path}));
        // Placements 1, 3, 2, 0 pass, as do 3 and 1 in either order; 1, 2, 1 fails at the third
        // node, and 1, 0, 2 fails too.
        if ((input && (outputs > 0 || hiddenSeen)) || (output && hiddenSeen))
            Fail(Format("Node line %d of file [%s] is out of order: a network file lists its inputs first, "
                        "then its outputs, then its hidden nodes!",
                        {number, Path}));
        inputs += input;
        outputs += output;
        hiddenSeen = hiddenSeen || (!input && !output);
    }
    // The context is changed only after every line has passed, and this must come before the load
    // that relies on the counts.
    Context.InputNodeCount = inputs;
    Context.OutputNodeCount = outputs;
}

} // namespace

TNetwork::TNetwork(std::unique_ptr<TGenomeContext> Context, int ActivationIterations)
    : context_(std::move(Context)), activationIterations_(ActivationIterations)
{
    CheckIterations(ActivationIterations);
    // The context gets the setting for the genotype's use, while the member keeps it for the copy
    // constructor to pass on.
    context_->ActivationIterations = ActivationIterations;
    // The genotype holds a plain pointer to the context, so the context must outlive it.
    genotype_ = std::make_unique<TGenotype>(context_.get(), context_->GenePool);
}

// Only a ".TALMO" file needs the counting pass, since a ".cgen" record states the kind of each
// node itself. An extension that is neither fails before the genotype tries to load anything.
TNetwork TNetwork::FromFile(const std::string& Path, int ActivationIterations)
{
    TNetwork network(std::make_unique<TGenomeContext>(nullptr), ActivationIterations);
    if (HasExtension(Path, ".TALMO"))
        CountTalmoNodes(Path, *network.context_);
    else if (!HasExtension(Path, ".cgen"))
        Fail(Format("A network is read from a .cgen or .TALMO file, not [%s]!", {Path}));
    network.genotype_->LoadFromFile(Path);
    network.Reset();
    return network;
}

// Takes the genes but not the activation state. Of the source's context only the sigmoid precision
// is carried over, and a genotype without a context leaves the default.
TNetwork::TNetwork(const TGenotype& Genotype, int ActivationIterations)
    : TNetwork(std::make_unique<TGenomeContext>(nullptr), ActivationIterations)
{
    if (Genotype.Context)
        context_->DoublePrecisionSigmoid = Genotype.Context->DoublePrecisionSigmoid;
    CopyGenes(Genotype, false);
}

// Unlike the copy from a genotype, this one takes over node values and delay lines, so the copy
// goes on from the point Other has reached.
TNetwork::TNetwork(const TNetwork& Other)
    : TNetwork(std::make_unique<TGenomeContext>(nullptr), Other.activationIterations_)
{
    context_->DoublePrecisionSigmoid = Other.context_->DoublePrecisionSigmoid;
    CopyGenes(*Other.genotype_, true);
}

TNetwork& TNetwork::operator=(const TNetwork& Other)
{
    // The whole copy is built before anything is moved in, so a failure while copying leaves this
    // network as it was.
    if (this != &Other)
        *this = TNetwork(Other);
    return *this;
}

// Context and genotype both live on the heap, so the genotype's pointer to its context stays right
// when their owners move. A network that was moved from holds neither and can only be destroyed or
// assigned to.
TNetwork::TNetwork(TNetwork&& Other) noexcept = default;
TNetwork& TNetwork::operator=(TNetwork&& Other) noexcept = default;
TNetwork::~TNetwork() = default;

void CopyIntoContext(TGenotype& Copy, const TGenotype& Source, TGenomeContext& Context)
{
    Copy.CopyFrom(Source);
    // The copy belongs to its own context, not to the source's population.
    Copy.Context = &Context;
    Copy.Population = nullptr;
    Copy.Species = nullptr;
    // Nodes and connections reach the generator, the context and each other through their Genotype
    // pointer, so all of them must name the copy before the phenotype is prepared.
    for (TNode* node : Copy.Nodes)
        node->Genotype = &Copy;
    for (TConnect* connect : Copy.Connects)
        connect->Genotype = &Copy;
    Copy.PreparePhenotype();
}

void TNetwork::CopyGenes(const TGenotype& Source, bool WithState)
{
    TGenotype& genotype = *genotype_;
    CopyIntoContext(genotype, Source, *context_);
    if (WithState) {
        // State is paired by index, which relies on the copy holding its nodes and connections in
        // the source's order. It is written after CopyIntoContext, on top of the prepared
        // phenotype.
        for (int i = 0; i < genotype.Nodes.Count(); ++i) {
            genotype.Nodes[i]->Value = Source.Nodes[i]->Value;
            genotype.Nodes[i]->OldValue = Source.Nodes[i]->OldValue;
        }
        for (int i = 0; i < genotype.Connects.Count(); ++i)
            genotype.Connects[i]->DelayLine = Source.Connects[i]->DelayLine;
    } else {
        for (TNode* node : genotype.Nodes)
            node->SetValue(0);
        genotype.ResetValues();
    }
}

int TNetwork::InputCount() const
{
    return genotype_->Inputs.Count();
}

int TNetwork::OutputCount() const
{
    return genotype_->Outputs.Count();
}

void TNetwork::Reset()
{
    genotype_->ResetValues();
}

// Both sizes are checked before any input is set, so a call with a wrong size leaves the network's
// state untouched. All inputs are read before the first output is written, so the two spans may
// share memory.
void TNetwork::Activate(std::span<const double> Inputs, std::span<double> Outputs)
{
    TGenotype& genotype = *genotype_;
    if (Inputs.size() != static_cast<size_t>(genotype.Inputs.Count()))
        Fail(Format("The network takes %d inputs, not %d!",
                    {genotype.Inputs.Count(), static_cast<long long>(Inputs.size())}));
    if (Outputs.size() != static_cast<size_t>(genotype.Outputs.Count()))
        Fail(Format("The network gives %d outputs, not room for %d!",
                    {genotype.Outputs.Count(), static_cast<long long>(Outputs.size())}));
    for (size_t i = 0; i < Inputs.size(); ++i)
        genotype.Inputs[static_cast<int>(i)]->SetValue(Inputs[i]);
    genotype.Iterate(-1);
    for (size_t i = 0; i < Outputs.size(); ++i)
        Outputs[i] = genotype.Outputs[static_cast<int>(i)]->Value;
}

std::vector<double> TNetwork::Activate(std::span<const double> Inputs)
{
    // Sized from the genotype, so the room check in the other overload holds and only the input
    // count can be wrong.
    std::vector<double> outputs(static_cast<size_t>(genotype_->Outputs.Count()));
    Activate(Inputs, outputs);
    return outputs;
}

} // namespace cladogen
