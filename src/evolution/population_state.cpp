// Saving and restoring a population between generations. Everything a later generation depends
// on is written: restoring it into a fresh population and resuming gives the generations the
// uninterrupted run would have given, bit for bit.
#include "evolution/population.h"

#include "core/errors.h"
#include "core/random.h"
#include "core/state_stream.h"
#include "evolution/settings.h"
#include "evolution/species.h"
#include "genome/genotype.h"
#include "genome/genotype_record.h"
#include "genome/transfer_function.h"
#include "evolution/fitness_monitor_base.h"

#include <istream>
#include <limits>
#include <ostream>
#include <unordered_map>

namespace cladogen {

namespace {

constexpr const char* PopulationStateFormat = "population-state";
constexpr int PopulationStateVersion = 1;
constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t MinInt32 = std::numeric_limits<int32_t>::min();

// The registry decides what a new node draws; a resumed run must find the same one.
std::vector<std::string> RegisteredFunctionNames()
{
    std::vector<std::string> names;
    const TTransferFunctionList* list = TransferFunctionList();
    for (int i = 0; list && i < list->Count(); ++i)
        names.push_back(list->Names(i));
    return names;
}

void WriteGenotype(TStateWriter& Writer, const TGenotype& Genotype, int Species)
{
    // The fitness goes here, exactly, since a run accepts an infinite one, which a genotype
    // record refuses; the record is written with 0 in its place meanwhile.
    Writer.Line("genotype", {std::to_string(Species), std::to_string(Genotype.Tag), Genotype.Prepared ? "1" : "0",
                             RealToken(Genotype.Fitness), RealToken(Genotype.AdjustedFitness)});
    auto& genotype = const_cast<TGenotype&>(Genotype);
    const double fitness = genotype.Fitness;
    const double adjusted = genotype.AdjustedFitness;
    genotype.Fitness = 0;
    genotype.AdjustedFitness = 0;
    std::vector<std::string> record;
    try {
        record = WriteGenotypeRecordLines(genotype);
    } catch (...) {
        genotype.Fitness = fitness;
        genotype.AdjustedFitness = adjusted;
        throw;
    }
    genotype.Fitness = fitness;
    genotype.AdjustedFitness = adjusted;
    Writer.Verbatim("record", record);
}

struct TReadGenotype {
    std::unique_ptr<TGenotype, TGenotypeDeleter> Genotype;
    int Species = -1;
};

TReadGenotype ReadGenotype(TStateReader& Reader, TNEATPopulation& Population, int SpeciesCount)
{
    const auto head = Reader.Line("genotype", 5);
    TReadGenotype read;
    read.Species = static_cast<int>(Reader.ToInt(head[0], -1, SpeciesCount - 1));
    const auto tag = static_cast<int32_t>(Reader.ToInt(head[1], MinInt32, MaxInt32));
    const bool prepared = Reader.ToBool(head[2]);
    const double fitness = Reader.ToReal(head[3]);
    const double adjusted = Reader.ToReal(head[4]);
    const int line = Reader.LineNumber();
    const auto lines = Reader.Verbatim("record");
    read.Genotype.reset(new TGenotype(&Population));
    try {
        ReadGenotypeRecordLines(*read.Genotype, lines, "record at line " + std::to_string(line + 1));
    } catch (const EAssertionFailed& error) {
        Reader.Fault(error.what());
    }
    read.Genotype->Tag = tag;
    read.Genotype->Prepared = prepared;
    read.Genotype->Fitness = fitness;
    read.Genotype->AdjustedFitness = adjusted;
    return read;
}

void WriteList(TStateWriter& Writer, const std::string& Key, const TGenotypeList& List, const TSpeciesList& Species)
{
    Writer.Int(Key, List.Count());
    for (const TGenotype* genotype : List)
        WriteGenotype(Writer, *genotype, Species.IndexOf(genotype->Species));
}

std::vector<TReadGenotype> ReadList(TStateReader& Reader, const std::string& Key, TNEATPopulation& Population,
                                    int SpeciesCount)
{
    const auto count = Reader.Int(Key, 0, MaxInt32);
    std::vector<TReadGenotype> list;
    for (int64_t i = 0; i < count; ++i)
        list.push_back(ReadGenotype(Reader, Population, SpeciesCount));
    return list;
}

TTransferFunction* FunctionNamed(TStateReader& Reader, const std::string& Name)
{
    const TTransferFunctionList* list = TransferFunctionList();
    const int index = list ? list->IndexOf(Name) : -1;
    if (index < 0)
        Reader.Fault("no transfer function is registered as '" + Name + "'");
    return list->Objects(index);
}

std::string FunctionName(const TTransferFunction* Function)
{
    const TTransferFunctionList* list = TransferFunctionList();
    for (int i = 0; list && i < list->Count(); ++i)
        if (list->Objects(i) == Function)
            return list->Names(i);
    Fail("A pooled node carries a transfer function that is not registered!");
}

} // namespace

void TNEATPopulation::SaveState(std::ostream& Stream) const
{
    TStateWriter writer(Stream);
    SaveState(writer);
}

void TNEATPopulation::RestoreState(std::istream& Stream, const std::string& Source)
{
    TStateReader reader(Stream);
    try {
        RestoreState(reader);
    } catch (const EStateError& error) {
        throw EStateError(Source + ": " + error.what());
    }
}

void TNEATPopulation::SaveState(TStateWriter& Writer) const
{
    Writer.Line(PopulationStateFormat, {std::to_string(PopulationStateVersion)});
    const auto& names = PublishedSettingNames();
    Writer.Int("settings", static_cast<int64_t>(names.size()));
    for (const auto& name : names)
        Writer.Line("set", {name, SettingValue(*this, name)});
    Writer.Line("functions", RegisteredFunctionNames());
    Writer.Line("series", {std::to_string(seriesRunCount_), std::to_string(seriesRunsDone_)});
    Writer.Line("run", {std::to_string(Generation), RealToken(PreviousBestFitness), std::to_string(Evals),
                        std::to_string(NextSpeciesId), std::to_string(LivingSpeciesCount),
                        speciesStepDone_ ? "1" : "0"});
    Writer.Line("sums", {RealToken(TotalFitness), RealToken(TotalAdjustedFitness), RealToken(ChampionFitnessSum)});
    Writer.Real("relatedness", MinSpeciesRelatedness);
    Writer.Line("counters", {std::to_string(NextInnovation), std::to_string(NextNodeId)});

    Writer.Int("species", SpeciesList.Count());
    for (const TSpecies* species : SpeciesList) {
        Writer.Line("species-of", {std::to_string(species->Id), std::to_string(species->Color),
                                   species->Extinct ? "1" : "0", std::to_string(species->BornGeneration),
                                   std::to_string(species->MemberCount),
                                   std::to_string(species->ExpectedOffspringCount),
                                   std::to_string(species->LastImprovementGeneration)});
        Writer.Line("species-sums", {RealToken(species->FitnessSum), RealToken(species->AdjustedFitnessSum),
                                     RealToken(species->SpeciesPunish), RealToken(species->LastChampionFitness)});
        // Champion and members point into the current generation.
        std::vector<std::string> members;
        for (const TGenotype* member : species->Members) {
            const int index = Genotypes.IndexOf(member);
            Check(index >= 0, "A species member is not in the current generation!");
            members.push_back(std::to_string(index));
        }
        const int champion = Genotypes.IndexOf(species->Champion);
        Check(champion >= 0 || !species->Champion, "A species champion is not in the current generation!");
        Writer.Int("champion", champion);
        Writer.Line("members", members);
        Writer.Bool("representative", species->Representative != nullptr);
        if (species->Representative)
            WriteGenotype(Writer, *species->Representative, -1);
    }
    WriteList(Writer, "genotypes", Genotypes, SpeciesList);
    WriteList(Writer, "previous", PreviousGenotypes, SpeciesList);
    Writer.Int("best", Genotypes.IndexOf(BestIndividual));

    // This generation's innovation records, the links by genotype and place in its list.
    std::unordered_map<const TConnect*, std::pair<int, int>> places;
    for (int g = 0; g < Genotypes.Count(); ++g)
        for (int c = 0; c < Genotypes[g]->Connects.Count(); ++c)
            places[Genotypes[g]->Connects[c]] = {g, c};
    std::vector<std::string> links;
    for (const TConnect* connect : NewConnects) {
        const auto place = places.find(connect);
        Check(place != places.end(), "A new link of this generation is not in the current generation!");
        links.push_back(std::to_string(place->second.first) + ":" + std::to_string(place->second.second));
    }
    Writer.Line("new-connects", links);
    Writer.Int("splits", static_cast<int64_t>(SplitInnovations.size()));
    for (const auto& split : SplitInnovations)
        Writer.Line("split", {std::to_string(split->NodeId), std::to_string(split->Connect1Innovation),
                              std::to_string(split->UseCount), std::to_string(split->SplitInnovation),
                              std::to_string(split->Connect2Innovation)});

    std::vector<std::string> pooled;
    for (const TTransferFunction* function : GenePool.PooledNodeFunctions())
        pooled.push_back(FunctionName(function));
    Writer.Line("pool", pooled);
    Writer.Bool("pool-forgotten", forgetPool_);

    Writer.Bool("monitor", FitnessMonitor != nullptr);
    if (FitnessMonitor)
        FitnessMonitor->SaveState(Writer);
    Writer.Text("random", DefaultRandomGenerator().State());
    Writer.Line("end-population");
}

void TNEATPopulation::RestoreState(TStateReader& Reader)
{
    if (inRunLoop_)
        Fail("A population cannot be restored while it runs!");
    // Whatever was there goes first, so that a failure leaves an empty population, not a mix.
    const auto forget = [this] {
        ForgetSpecies();
        BestIndividual = nullptr;
        NewConnects.Clear();
        SplitInnovations.clear();
        for (TGenotypeList* list : {&Genotypes, &PreviousGenotypes}) {
            for (TGenotype* genotype : *list)
                TGenotypeDeleter()(genotype);
            list->Clear();
        }
    };
    forget();
    resumePending_ = false;
    try {
        const auto head = Reader.Line(PopulationStateFormat, 1);
        if (head[0] != std::to_string(PopulationStateVersion))
            Reader.Fault("population state version " + head[0] + " is not supported (this program reads version " +
                         std::to_string(PopulationStateVersion) + ")");
        const auto settings = Reader.Int("settings", 0, 1000);
        for (int64_t i = 0; i < settings; ++i) {
            const auto set = Reader.Line("set", 2);
            std::string error;
            if (!ApplySetting(*this, set[0], set[1], error))
                Reader.Fault(error);
        }
        const auto functions = Reader.Line("functions");
        if (functions != RegisteredFunctionNames())
            Reader.Fault("the run used other transfer functions than this program has registered");
        const auto series = Reader.Line("series", 2);
        const auto run = Reader.Line("run", 6);
        const auto sums = Reader.Line("sums", 3);
        const double relatedness = Reader.Real("relatedness");
        const auto counters = Reader.Line("counters", 2);

        const auto speciesCount = static_cast<int>(Reader.Int("species", 0, MaxInt32));
        struct TSpeciesLinks {
            int Champion = -1;
            std::vector<int> Members;
        };
        std::vector<TSpeciesLinks> links;
        for (int s = 0; s < speciesCount; ++s) {
            const auto fields = Reader.Line("species-of", 7);
            const auto speciesSums = Reader.Line("species-sums", 4);
            auto species = std::make_unique<TSpecies>(this);
            species->Id = static_cast<int32_t>(Reader.ToInt(fields[0], MinInt32, MaxInt32));
            species->Color = static_cast<int32_t>(Reader.ToInt(fields[1], MinInt32, MaxInt32));
            species->Extinct = Reader.ToBool(fields[2]);
            species->BornGeneration = static_cast<int32_t>(Reader.ToInt(fields[3], MinInt32, MaxInt32));
            species->MemberCount = static_cast<int32_t>(Reader.ToInt(fields[4], MinInt32, MaxInt32));
            species->ExpectedOffspringCount = static_cast<int32_t>(Reader.ToInt(fields[5], MinInt32, MaxInt32));
            species->LastImprovementGeneration = static_cast<int32_t>(Reader.ToInt(fields[6], MinInt32, MaxInt32));
            species->FitnessSum = Reader.ToReal(speciesSums[0]);
            species->AdjustedFitnessSum = Reader.ToReal(speciesSums[1]);
            species->SpeciesPunish = Reader.ToReal(speciesSums[2]);
            species->LastChampionFitness = Reader.ToReal(speciesSums[3]);
            TSpeciesLinks link;
            link.Champion = static_cast<int>(Reader.Int("champion", -1, MaxInt32));
            for (const auto& member : Reader.Line("members"))
                link.Members.push_back(static_cast<int>(Reader.ToInt(member, 0, MaxInt32)));
            links.push_back(std::move(link));
            if (Reader.Bool("representative"))
                species->SetRepresentative(ReadGenotype(Reader, *this, 0).Genotype.release());
            SpeciesList.Append(species.get());
            species.release();
        }
        auto genotypes = ReadList(Reader, "genotypes", *this, speciesCount);
        auto previous = ReadList(Reader, "previous", *this, speciesCount);
        const int best = static_cast<int>(Reader.Int("best", -1, static_cast<int64_t>(genotypes.size()) - 1));
        const auto newConnects = Reader.Line("new-connects");
        const auto splits = Reader.Int("splits", 0, MaxInt32);
        std::vector<std::unique_ptr<TSplitInnovation>> splitList;
        for (int64_t i = 0; i < splits; ++i) {
            const auto fields = Reader.Line("split", 5);
            auto split = std::make_unique<TSplitInnovation>();
            split->NodeId = static_cast<int32_t>(Reader.ToInt(fields[0], 0, MaxInt32));
            split->Connect1Innovation = static_cast<int32_t>(Reader.ToInt(fields[1], 0, MaxInt32));
            split->UseCount = static_cast<int32_t>(Reader.ToInt(fields[2], 0, MaxInt32));
            split->SplitInnovation = static_cast<int32_t>(Reader.ToInt(fields[3], 0, MaxInt32));
            split->Connect2Innovation = static_cast<int32_t>(Reader.ToInt(fields[4], 0, MaxInt32));
            splitList.push_back(std::move(split));
        }
        std::vector<TTransferFunction*> pooled;
        for (const auto& name : Reader.Line("pool"))
            pooled.push_back(FunctionNamed(Reader, name));
        const bool forgetPool = Reader.Bool("pool-forgotten");

        // Everything read; now the links between the parts.
        for (auto& read : genotypes) {
            read.Genotype->Species = read.Species >= 0 ? SpeciesList[read.Species] : nullptr;
            Genotypes.Append(read.Genotype.release());
        }
        for (auto& read : previous) {
            read.Genotype->Species = read.Species >= 0 ? SpeciesList[read.Species] : nullptr;
            PreviousGenotypes.Append(read.Genotype.release());
        }
        for (int s = 0; s < speciesCount; ++s) {
            TSpecies* species = SpeciesList[s];
            if (links[s].Champion >= Genotypes.Count())
                Reader.Fault("a species champion lies outside the generation");
            species->Champion = links[s].Champion >= 0 ? Genotypes[links[s].Champion] : nullptr;
            for (int member : links[s].Members) {
                if (member >= Genotypes.Count())
                    Reader.Fault("a species member lies outside the generation");
                species->Members.Append(Genotypes[member]);
            }
        }
        BestIndividual = best >= 0 ? Genotypes[best] : nullptr;
        for (const auto& link : newConnects) {
            const size_t colon = link.find(':');
            if (colon == std::string::npos)
                Reader.Fault("'" + link + "' is no new link");
            const auto g = Reader.ToInt(link.substr(0, colon), 0, Genotypes.Count() - 1);
            const auto c = Reader.ToInt(link.substr(colon + 1), 0, Genotypes[static_cast<int>(g)]->Connects.Count() - 1);
            NewConnects.Add(Genotypes[static_cast<int>(g)]->Connects[static_cast<int>(c)]);
        }
        SplitInnovations = std::move(splitList);

        seriesRunCount_ = static_cast<int>(Reader.ToInt(series[0], MinInt32, MaxInt32));
        seriesRunsDone_ = static_cast<int>(Reader.ToInt(series[1], 0, MaxInt32));
        Generation = static_cast<int32_t>(Reader.ToInt(run[0], 0, MaxInt32));
        PreviousBestFitness = Reader.ToReal(run[1]);
        Evals = Reader.ToInt(run[2], 0, std::numeric_limits<int64_t>::max());
        NextSpeciesId = static_cast<int32_t>(Reader.ToInt(run[3], 0, MaxInt32));
        LivingSpeciesCount = static_cast<int32_t>(Reader.ToInt(run[4], 0, MaxInt32));
        speciesStepDone_ = Reader.ToBool(run[5]);
        TotalFitness = Reader.ToReal(sums[0]);
        TotalAdjustedFitness = Reader.ToReal(sums[1]);
        ChampionFitnessSum = Reader.ToReal(sums[2]);
        MinSpeciesRelatedness = relatedness;
        forgetPool_ = forgetPool;
        NextInnovation = static_cast<int32_t>(Reader.ToInt(counters[0], 0, MaxInt32));
        NextNodeId = static_cast<int32_t>(Reader.ToInt(counters[1], 0, MaxInt32));
        if (!BestIndividual)
            Reader.Fault("the state holds no evaluated generation");

        if (Reader.Bool("monitor")) {
            CreateFitnessMonitor();
            if (!FitnessMonitor)
                Reader.Fault("the state holds a monitor, but this population keeps none");
            FitnessMonitor->RestoreState(Reader);
        }
        // Last: reading the genotypes and founding the species drew from both.
        GenePool.RestorePooledNodes(pooled);
        const std::string random = Reader.Text("random");
        try {
            DefaultRandomGenerator().SetState(random);
        } catch (const EAssertionFailed& error) {
            Reader.Fault(error.what());
        }
        Reader.Line("end-population", 0);
    } catch (...) {
        forget();
        throw;
    }
    resumePending_ = true;
}

} // namespace cladogen
