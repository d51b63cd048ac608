// Fuzz target of the ".TALMO" reader. Any input must end in a loaded, prepared genotype or in the
// toolkit's assertion error with the genotype left unprepared; a loaded genotype must list,
// export, run and survive a write-then-read unchanged.
#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace cladogen;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void RequireSameGenes(const TGenotype& a, const TGenotype& b)
{
    Require(a.Nodes.Count() == b.Nodes.Count() && a.Connects.Count() == b.Connects.Count());
    for (int i = 0; i < a.Nodes.Count(); ++i)
        Require(a.Nodes[i]->Id == b.Nodes[i]->Id && a.Nodes[i]->IsInput == b.Nodes[i]->IsInput &&
                a.Nodes[i]->IsOutput == b.Nodes[i]->IsOutput);
    for (int i = 0; i < a.Connects.Count(); ++i) {
        const TConnect& x = *a.Connects[i];
        const TConnect& y = *b.Connects[i];
        Require(x.Innovation == y.Innovation && x.TailId == y.TailId && x.HeadId == y.HeadId &&
                x.Weight == y.Weight && x.Enabled == y.Enabled);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TNEATPopulation population;
    population.InputNodeCount = 2;
    population.OutputNodeCount = 1;
    TGenotype genotype(&population);
    try {
        genotype.ReadTalmoLines(SplitLines(std::string(reinterpret_cast<const char*>(data), size)), "fuzz.TALMO");
    } catch (const EAssertionFailed&) {
        Require(!genotype.Prepared && genotype.Inputs.Empty());
        genotype.AsText();
        return 0;
    }
    Require(genotype.Prepared && genotype.Inputs.Count() == 2 && genotype.Outputs.Count() == 1);
    genotype.AsText();
    genotype.ExportCode();
    genotype.Iterate(3);
    TGenotype again(&population);
    again.ReadTalmoLines(genotype.WriteTalmoLines());
    RequireSameGenes(genotype, again);
    return 0;
}
