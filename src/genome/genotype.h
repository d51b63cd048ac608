// The genotype: one individual, the node and connection genes it owns, and its phenotype, the
// same genes run in place as a neural network.
#pragma once

#include "genome/genotype_ptr.h"
#include "genome/node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

class TCacheHandler;
class TGenomeContext;
class TRandomGenerator;
class TNEATPopulation;
class TSpecies;

class TGenotype {
public:
    // Context is what the genotype reads and draws from (its population); nullptr for none. Its
    // genes come from and go back to the context's pool, or the process-wide one without context.
    explicit TGenotype(TGenomeContext* Context);
    // The same with genes from Pool: a copy made to be shown uses the process-wide CacheHandler(),
    // so that it never changes what a run draws.
    TGenotype(TGenomeContext* Context, TCacheHandler& Pool);
    // Frees every gene still held (they do not go back to the pool).
    ~TGenotype();
    TGenotype(const TGenotype&) = delete;
    TGenotype& operator=(const TGenotype&) = delete;

    bool Prepared = false;
    double Fitness = 0;
    double AdjustedFitness = 0;
    int32_t Depth = 0;             // distinct node Position levels
    int32_t Tag = 0;               // free for the application
    TConnectList Connects{true};   // owned
    TNEATPopulation* Population;  // the population of Context, for callers; the genome never reads it
    TNodeList Inputs{false};       // derived by PreparePhenotype, id order
    TNodeList ActivationOrder{false};
    TNodeList Outputs{false};
    TNodeList Nodes{true};         // owned
    TSpecies* Species = nullptr;
    TGenomeContext* Context;

    void CreateInitialNetwork(int InputCount, int OutputCount);
    // Fills this empty genotype from Source.
    void CopyFrom(const TGenotype& Source);
    // A copy whose genes come from the same pool...
    TGenotypePtr Clone() const;
    // ...or from Pool.
    TGenotypePtr CloneInto(TCacheHandler& Pool) const;
    TCacheHandler& GenePool() const { return *pool_; }
    // Hands every gene back to the pool.
    void ClearGenes();
    // ClearGenes in two steps. The first returns how many connections the nodes had wired; it
    // reads only this genotype's genes, so threads may take different genotypes at once. The
    // second hands the genes back in list order (the pool's order decides later draws) and
    // fails, as ClearGenes does, on a miscount.
    int CountWiredConnects() const;
    void ReturnGenes(int Wired);
    // Adds a node with this id, or with the population's next free id when Id is -1.
    int AddNode(int Id);
    // Add a gene taken from the pool; when that fails, the gene goes back, so it is never lost
    // and never owned twice. InOrder: the gene belongs after every other (a copy of a sorted
    // genotype), so it is appended without a search.
    void AdoptNode(TNode* Node, bool InOrder = false);
    void AdoptConnect(TConnect* Connect, bool InOrder = false);
    TNode* FindNode(int32_t Id) const
    {
        // In the sorted list ids ascend and differ, so a node sits at an index no greater than
        // its id; the nodes a network starts with sit exactly there.
        const auto index = static_cast<uint32_t>(Id);
        if (Nodes.Sorted && Nodes.Duplicates != dupAccept && index < static_cast<uint32_t>(Nodes.Count()) &&
            Nodes[static_cast<int>(index)]->Id == Id)
            return Nodes[static_cast<int>(index)];
        return Nodes.FindItem(index);
    }
    TConnect* FindConnect(int32_t Innovation) const
    {
        return Connects.FindItem(static_cast<uint32_t>(Innovation));
    }
    // The generator its draws come from: its context's, or the process-wide one without context.
    TRandomGenerator& Generator() const;
    TNode* GetRandomNode(bool ExcludeInputs) const;
    TConnect* GetRandomConnect() const;
    bool ConnectionExists(int32_t TailId, int32_t HeadId) const;
    int Size() const;
    int EnabledConnectCount() const;
    int HiddenNodeCount() const;

    // Mutation and recombination
    void Mutate();
    void AddRandomConnection();
    // Fills this empty genotype from the fitter parent Mother; Father contributes only to genes
    // both share.
    void Crossover(TGenotype* Mother, TGenotype* Father);
    bool SameStructureAs(const TGenotype& Other) const;
    double CompatibilityDistance(const TGenotype& Other) const;
    // CompatibilityDistance(Other) < Threshold, often without walking all the genes.
    bool CompatibleWith(const TGenotype& Other, double Threshold) const;

    // Activation
    void PreparePhenotype();
    void ResetValues();
    void SetInput(int Index, double Value) { Inputs.Items(Index)->SetValue(Value); }
    void SetInputs(const std::vector<double>& Values);
    double GetInput(int Index) const { return Inputs.Items(Index)->Value; }
    double GetOutput(int Index) const { return Outputs.Items(Index)->Value; }
    // Runs the network; -1 stands for the population's ActivationIterations.
    void Iterate(int Iterations = -1);
    bool IsStable() const;
    // Iterate runs a network without delays or cycles in one pass, in an order PreparePhenotype
    // finds, when that gives what its passes would. After this call it runs every pass until the
    // next PreparePhenotype: TConnect::SetDelay calls it, since a delay on a wired connection
    // changes what the passes give.
    void ForgetSettlingOrder() { settlePasses_ = 0; }

    // Text listing and code export; lines end with CR LF.
    std::string AsText() const;
    // A procedure computing the network with fixed weights, always with "." as decimal
    // separator. Reads the incoming lists, so PreparePhenotype must have run.
    std::string ExportCode() const;

    // Genotype files, chosen by extension in any letter case. ".TALMO" holds node and gene lines;
    // a failed load keeps the genes read before the bad line and leaves the genotype unprepared.
    // ".cgen" is the lossless genotype record (genotype_record.h); a failed load leaves the
    // genotype empty. ".VRELL" is accepted and read without effect.
    void LoadFromFile(const std::string& FileName);
    // FileName only names the source in error messages.
    void ReadTalmoLines(const std::vector<std::string>& Lines, const std::string& FileName = "");
    void ReadVrellLines(const std::vector<std::string>& Lines);
    // The ".TALMO" lines of this genotype: inputs, then outputs, then hidden nodes, each in id
    // order, so that loading gives every node its kind back. RenumberFromOne numbers the nodes
    // 1, 2, ... in that order and renumbers the connection ends to match.
    std::vector<std::string> WriteTalmoLines(bool RenumberFromOne = false) const;
    // Writes a ".TALMO" or ".cgen" file through a temporary file, so a failed save leaves any old
    // file as it was. RenumberFromOne applies to ".TALMO" only; the record keeps the ids.
    void SaveToFile(const std::string& FileName, bool RenumberFromOne = false) const;
    // Fails, naming the file, unless SaveToFile can write a file of this name's extension.
    static void CheckSaveFileName(const std::string& FileName);

private:
    // Without delays or cycles, the non-input nodes in an order where every tail comes before its
    // heads, and the passes after which repeated passes change nothing (0: wiring with a delay or
    // a cycle). Set by PreparePhenotype.
    void OrderForSettling();
    std::vector<TNode*> settleOrder_;
    int32_t settlePasses_ = 0;
    TCacheHandler* pool_;
};

inline bool IsPositive(double Value)
{
    return Value > 0;
}

} // namespace cladogen
