// Fuzz target of the ".cgen" genotype record reader and of its byte form. Any input must end in
// a read genotype or in the toolkit's assertion error with the genotype left empty; a read
// genotype must write back to a record that reads to the same record, in both forms.
#include "core/errors.h"
#include "evolution/population.h"
#include "fuzz/fuzz_support.h"
#include "genome/genotype.h"
#include "genome/genotype_record.h"

using namespace cladogen;
using cladogen::fuzz::Require;

namespace {

void RequireRoundTrip(TNEATPopulation& population, const TGenotype& genotype)
{
    // What was read can be written: the reader takes nothing the format cannot keep.
    const std::string record = WriteGenotypeRecord(genotype);
    TGenotype again(&population);
    ReadGenotypeRecord(again, record, "again.cgen");
    Require(WriteGenotypeRecord(again) == record);
    std::string bytes;
    AppendGenotypeBytes(bytes, genotype);
    TGenotype fromBytes(&population);
    size_t at = 0;
    ReadGenotypeBytes(fromBytes, bytes, at, "bytes");
    Require(at == bytes.size() && WriteGenotypeRecord(fromBytes) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzz::Text(data, size);
    TNEATPopulation population;
    {
        TGenotype genotype(&population);
        bool read = true;
        try {
            ReadGenotypeRecord(genotype, input, "fuzz.cgen");
        } catch (const EAssertionFailed&) {
            Require(genotype.Nodes.Empty() && genotype.Connects.Empty());
            read = false;
        }
        if (read) {
            genotype.Iterate(2);
            RequireRoundTrip(population, genotype);
        }
    }
    // The same input as a byte record, as another process would send it.
    TGenotype genotype(&population);
    size_t at = 0;
    try {
        ReadGenotypeBytes(genotype, input, at, "fuzz bytes");
    } catch (const EAssertionFailed&) {
        return 0;
    }
    Require(at <= input.size());
    RequireRoundTrip(population, genotype);
    return 0;
}
