// Saving and restoring a population between generations. Everything a later generation depends
// on is written: restoring it into a fresh population and resuming gives the generations the
// uninterrupted run would have given, bit for bit.
#include "core/errors.h"
#include "core/random.h"
#include "core/state_stream.h"
#include "evolution/fitness_monitor_base.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "evolution/species.h"
#include "genome/genotype.h"
#include "genome/genotype_record.h"
#include "genome/transfer_function.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <istream>
#include <limits>
#include <ostream>
#include <unordered_map>

namespace cladogen {

namespace {

constexpr const char* PopulationStateFormat = "population-state";
// Version 2 may hold genotypes in their byte form; version 1 holds text records only.
constexpr int PopulationStateVersion = 1;
constexpr int PopulationStateBytesVersion = 2;
constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();

// The registry decides what a new node draws; a resumed run must find the same one.
std::vector<std::string> RegisteredFunctionNames()
{
    // The order of registration is kept, because RestoreState compares the two lists as a whole:
    // the same names in another order are refused too. Without a registry the list is empty.
    std::vector<std::string> names;
    const TTransferFunctionList* list = TransferFunctionList();
    for (int i = 0; list && i < list->Count(); ++i)
        names.push_back(list->Names(i));
    return names;
}

// The parts of a state being written that were written ahead, on the threads, in the order the
// description takes them over: each the text a writer of its own gave, or the error it raised,
// which is raised where the description reaches it.
struct TWrittenParts {
    std::vector<std::string> Parts;
    std::vector<std::exception_ptr> Errors;
    size_t Next = 0;

    void TakeNext(TStateIO& IO)
    {
        const size_t part = Next++;
        if (Errors[part])
            std::rethrow_exception(Errors[part]);
        IO.Writer().Append(std::move(Parts[part]));
    }
};

// A genotype's line and record. The record refuses an infinite fitness, which a run accepts: it is
// written with 0 in its place, the exact fitness going on the genotype's line, and what reading
// the record sets of the line's values is put back after it.
void DescribeGenotype(TStateIO& IO, TGenotype& Genotype, int32_t& Species, int SpeciesCount)
{
    IO.Line("genotype",
            {TStateField(Species, -1, SpeciesCount - 1), TStateField(Genotype.Tag), TStateField(Genotype.Prepared),
             TStateField(Genotype.Fitness, TRealCheck::NotNegative).Named("fitness"),
             TStateField(Genotype.AdjustedFitness, TRealCheck::NotNegative).Named("adjusted fitness")});
    const int32_t tag = Genotype.Tag;
    const bool prepared = Genotype.Prepared;
    const double fitness = Genotype.Fitness;
    const double adjusted = Genotype.AdjustedFitness;
    const auto putBack = [&] {
        Genotype.Tag = tag;
        Genotype.Prepared = prepared;
        Genotype.Fitness = fitness;
        Genotype.AdjustedFitness = adjusted;
    };
    std::vector<std::string> record;
    if (IO.Writing()) {
        const bool bytes = IO.Writer().GenotypeBytes;
        Genotype.Fitness = 0;
        Genotype.AdjustedFitness = 0;
        // Its storage kept from genotype to genotype, on each thread that writes them.
        thread_local std::string text;
        text.clear();
        try {
            if (bytes)
                AppendGenotypeBytes(text, Genotype);
            else
                text = WriteGenotypeRecord(Genotype);
        } catch (...) {
            putBack();
            throw;
        }
        putBack();
        if (bytes)
            IO.Text("bytes", text);
        else // the record's lines as Verbatim writes them, without splitting them first
            IO.Writer().VerbatimText("record", text);
        return;
    }
    const int line = IO.Reader().LineNumber();
    try {
        if (IO.Reader().PeekKey() == "bytes") {
            const std::string bytes = IO.Reader().Text("bytes");
            size_t at = 0;
            ReadGenotypeBytes(Genotype, bytes, at, "genotype bytes at line " + std::to_string(line + 1));
            if (at != bytes.size())
                IO.Reader().Fault("the genotype bytes at line " + std::to_string(line + 1) +
                                  " hold more than a genotype");
        } else {
            IO.Verbatim("record", record);
            ReadGenotypeRecordLines(Genotype, record, "record at line " + std::to_string(line + 1));
        }
    } catch (const EAssertionFailed& error) {
        IO.Reader().Fault(error.what());
    }
    putBack();
}

// Members and champion of a species, as places in the current generation.
struct TSpeciesLinks {
    int32_t Champion = -1;
    std::vector<std::string> Members;
};

// A species and its representative, the members and champion given by their places.
void DescribeSpecies(TStateIO& IO, TSpecies& Species, TSpeciesLinks& Link, TNEATPopulation& Population)
{
    IO.Line("species-of",
            {TStateField(Species.Id), TStateField(Species.Color), TStateField(Species.Extinct),
             TStateField(Species.BornGeneration), TStateField(Species.MemberCount),
             TStateField(Species.ExpectedOffspringCount), TStateField(Species.LastImprovementGeneration)});
    IO.Line("species-sums",
            {TStateField(Species.FitnessSum, TRealCheck::NotNegative).Named("species fitness sum"),
             TStateField(Species.AdjustedFitnessSum, TRealCheck::NotNegative).Named("species adjusted fitness sum"),
             TStateField(Species.SpeciesPunish, TRealCheck::FiniteNotNegative).Named("species punish"),
             TStateField(Species.LastChampionFitness, TRealCheck::NotNegative).Named("last champion fitness")});
    IO.Field("champion", {Link.Champion, -1, MaxInt32});
    IO.Words("members", Link.Members);
    if (IO.Reading())
        for (const auto& member : Link.Members)
            IO.Reader().ToInt(member, 0, MaxInt32);
    bool representative = Species.Representative != nullptr;
    IO.Field("representative", representative);
    if (!representative)
        return;
    int32_t none = -1;
    if (IO.Reading()) {
        TGenotypePtr genotype(new TGenotype(&Population));
        DescribeGenotype(IO, *genotype, none, 0);
        Species.SetRepresentative(genotype.release());
    } else {
        DescribeGenotype(IO, *Species.Representative, none, 0);
    }
}

// A generation: its count, then each genotype with the index of its species (-1: none). Read
// genotypes are appended to List as they come, so that a failure leaves them to the list's owner.
// Written, the genotypes are the parts written ahead.
void DescribeList(TStateIO& IO, const std::string& Key, TGenerationList& List, TSpeciesList& Species,
                  TNEATPopulation& Population, TWrittenParts& Written)
{
    int32_t count = List.Count();
    IO.Field(Key, {count, 0, MaxInt32});
    for (int i = 0; i < count; ++i) {
        if (IO.Reading()) {
            TGenotypePtr genotype(new TGenotype(&Population));
            int32_t species = -1;
            DescribeGenotype(IO, *genotype, species, Species.Count());
            genotype->Species = species >= 0 ? Species[species] : nullptr;
            List.Append(std::move(genotype));
        } else {
            Written.TakeNext(IO);
        }
    }
}

// Functions travel by name because their addresses mean nothing in another process. Without a
// registry the index is -1 and Fault ends the call, so the last line always has a list to read
// from.
TTransferFunction* FunctionNamed(TStateReader& Reader, const std::string& Name)
{
    const TTransferFunctionList* list = TransferFunctionList();
    const int index = list ? list->IndexOf(Name) : -1;
    if (index < 0)
        Reader.Fault("no transfer function is registered as '" + Name + "'");
    return list->Objects(index);
}

// The inverse of FunctionNamed, found by comparing pointers. An unregistered function stops the
// save here, since its name could not be resolved when the state is read.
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

// Only EStateError gets the source name put in front; other errors, such as the refusal during a
// run, pass through as they are.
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
    TStateIO io(Writer);
    // Writing only reads the fields the description binds.
    const_cast<TNEATPopulation*>(this)->DescribeState(io);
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
        for (TGenerationList* list : {&Genotypes, &PreviousGenotypes}) {
            for (TGenotype* genotype : *list)
                TGenotypeDeleter()(genotype);
            list->Release();
        }
    };
    forget();
    resumePending_ = false;
    try {
        TStateIO io(Reader);
        DescribeState(io);
    } catch (...) {
        forget();
        throw;
    }
    resumePending_ = true;
}

void TNEATPopulation::DescribeState(TStateIO& IO)
{
    const bool reading = IO.Reading();
    std::string version =
        std::to_string(!reading && IO.Writer().GenotypeBytes ? PopulationStateBytesVersion : PopulationStateVersion);
    IO.Line(PopulationStateFormat, {TStateField(version)});
    if (version != std::to_string(PopulationStateVersion) && version != std::to_string(PopulationStateBytesVersion))
        IO.Reader().Fault("population state version " + version + " is not supported (this program reads versions " +
                          std::to_string(PopulationStateVersion) + " and " +
                          std::to_string(PopulationStateBytesVersion) + ")");

    const std::vector<std::string> names = reading ? std::vector<std::string>() : PublishedSettingNames();
    auto settings = static_cast<int64_t>(names.size());
    IO.Field("settings", {settings, 0, 1000});
    for (int64_t i = 0; i < settings; ++i) {
        std::string name = reading ? std::string() : names[static_cast<size_t>(i)];
        std::string value = reading ? std::string() : SettingValue(*this, name);
        IO.Line("set", {TStateField(name), TStateField(value)});
        std::string error;
        if (reading && !ApplySetting(*this, name, value, error))
            IO.Reader().Fault(error);
    }
    std::vector<std::string> functions = RegisteredFunctionNames();
    IO.Words("functions", functions);
    if (reading && functions != RegisteredFunctionNames())
        IO.Reader().Fault("the run used other transfer functions than this program has registered");
    IO.Line("series", {TStateField(seriesRunCount_), TStateField(seriesRunsDone_, 0, MaxInt32)});
    IO.Line("run", {TStateField(Generation, 0, MaxInt32), TStateField(PreviousBestFitness),
                    TStateField(Evals, 0, std::numeric_limits<int64_t>::max()), TStateField(NextSpeciesId, 0, MaxInt32),
                    TStateField(LivingSpeciesCount, 0, MaxInt32), TStateField(speciesStepDone_)});
    IO.Line("sums", {TStateField(TotalFitness, TRealCheck::NotNegative).Named("total fitness"),
                     TStateField(TotalAdjustedFitness, TRealCheck::NotNegative).Named("total adjusted fitness"),
                     TStateField(ChampionFitnessSum, TRealCheck::NotNegative).Named("champion fitness sum")});
    IO.Field("relatedness", MinSpeciesRelatedness);
    IO.Line("counters", {TStateField(NextInnovation, 0, MaxInt32), TStateField(NextNodeId, 0, MaxInt32)});

    // Champions and members point into the current generation, which follows the species: they
    // are written as places in it and linked once it is read.
    int32_t speciesCount = SpeciesList.Count();
    IO.Field("species", {speciesCount, 0, MaxInt32});
    std::vector<TSpeciesLinks> links(static_cast<size_t>(reading ? speciesCount : 0));
    // Written, the species and the genotypes of the two generations are the bulk of the state,
    // and each part reads nothing but its own species or genotype (or the pool, or the
    // generator, the two lines that go along): the parts are written ahead, shared out over the
    // threads (idle between generations), and taken over in order.
    TWrittenParts written;
    std::unordered_map<const TConnect*, std::pair<int, int>> newPlaces;
    if (!reading) {
        // Pointers sorted, for the places of members and champions.
        std::vector<std::pair<const TGenotype*, int>> places;
        places.reserve(static_cast<size_t>(Genotypes.Count()));
        for (int g = 0; g < Genotypes.Count(); ++g)
            places.emplace_back(Genotypes[g], g);
        std::ranges::sort(places);
        const auto placeOf = [&](const TGenotype* genotype) {
            const auto place = std::ranges::lower_bound(places, std::pair(genotype, INT_MIN));
            return place != places.end() && place->first == genotype ? place->second : -1;
        };
        // And the species, for the genotypes' species.
        std::vector<std::pair<const TSpecies*, int32_t>> speciesPlaces;
        speciesPlaces.reserve(static_cast<size_t>(speciesCount));
        for (int s = 0; s < speciesCount; ++s)
            speciesPlaces.emplace_back(SpeciesList[s], s);
        std::ranges::sort(speciesPlaces);
        const auto speciesOf = [&](const TGenotype& genotype) {
            const auto place = std::ranges::lower_bound(
                speciesPlaces, std::pair<const TSpecies*, int32_t>(genotype.Species, INT32_MIN));
            return place != speciesPlaces.end() && place->first == genotype.Species ? place->second : -1;
        };
        for (const TConnect* connect : NewConnects)
            newPlaces.emplace(connect, std::pair(-1, -1));
        const auto species = static_cast<size_t>(speciesCount);
        const auto current = static_cast<size_t>(Genotypes.Count());
        const size_t genotypes = species + current + static_cast<size_t>(PreviousGenotypes.Count());
        // The pool's line and the generator's state go along, after the genotypes.
        const size_t count = genotypes + 2;
        written.Parts.reserve(count);
        for (size_t i = 0; i < count; ++i)
            written.Parts.push_back(IO.Writer().Spare());
        written.Errors.resize(count);
        const bool bytes = IO.Writer().GenotypeBytes;
        const std::function<void(size_t)> write = [&](size_t i) {
            try {
                written.Parts[i].clear();
                TStateWriter writer(written.Parts[i]);
                writer.GenotypeBytes = bytes;
                TStateIO io(writer);
                if (i < species) {
                    TSpecies& of = *SpeciesList[static_cast<int>(i)];
                    TSpeciesLinks link;
                    for (const TGenotype* member : of.Members) {
                        const int index = placeOf(member);
                        Check(index >= 0, "A species member is not in the current generation!");
                        link.Members.push_back(std::to_string(index));
                    }
                    link.Champion = placeOf(of.Champion);
                    Check(link.Champion >= 0 || !of.Champion, "A species champion is not in the current generation!");
                    DescribeSpecies(io, of, link, *this);
                    return;
                }
                if (i == genotypes) {
                    std::vector<std::string> pool;
                    for (const TTransferFunction* function : GenePool.PooledNodeFunctions())
                        pool.push_back(FunctionName(function));
                    io.Words("pool", pool);
                    return;
                }
                if (i == genotypes + 1) {
                    std::string random = Generator().State();
                    io.Text("random", random);
                    return;
                }
                TGenotype& genotype = i < species + current
                                          ? *Genotypes[static_cast<int>(i - species)]
                                          : *PreviousGenotypes[static_cast<int>(i - species - current)];
                int32_t of = speciesOf(genotype);
                DescribeGenotype(io, genotype, of, speciesCount);
            } catch (...) {
                written.Errors[i] = std::current_exception();
            }
        };
        ForEachGenotypeTask(count, write, stateWork_);
        // A new link is looked for in the genotype it names first, and in the whole generation
        // only if it is not there.
        bool lost = false;
        for (auto& [connect, place] : newPlaces) {
            const int g = placeOf(connect->Genotype);
            const int c = g >= 0 ? Genotypes[g]->Connects.IndexOf(connect) : -1;
            if (c >= 0)
                place = {g, c};
            lost = lost || c < 0;
        }
        for (int g = 0; lost && g < Genotypes.Count(); ++g)
            for (int c = 0; c < Genotypes[g]->Connects.Count(); ++c) {
                const auto place = newPlaces.find(Genotypes[g]->Connects[c]);
                if (place != newPlaces.end())
                    place->second = {g, c};
            }
        for (int s = 0; s < speciesCount; ++s)
            written.TakeNext(IO);
    }
    for (int s = 0; reading && s < speciesCount; ++s) {
        auto read = std::make_unique<TSpecies>(this);
        DescribeSpecies(IO, *read, links[static_cast<size_t>(s)], *this);
        SpeciesList.Append(read.release());
    }
    DescribeList(IO, "genotypes", Genotypes, SpeciesList, *this, written);
    DescribeList(IO, "previous", PreviousGenotypes, SpeciesList, *this, written);
    int32_t best = Genotypes.IndexOf(BestIndividual);
    IO.Field("best", {best, -1, Genotypes.Count() - 1});

    // This generation's innovation records, the links by genotype and place in its list.
    std::vector<std::string> newConnects;
    if (!reading) {
        for (const TConnect* connect : NewConnects) {
            const auto place = newPlaces.find(connect);
            Check(place->second.first >= 0, "A new link of this generation is not in the current generation!");
            newConnects.push_back(std::to_string(place->second.first) + ":" + std::to_string(place->second.second));
        }
    }
    IO.Words("new-connects", newConnects);
    auto splits = static_cast<int32_t>(SplitInnovations.size());
    IO.Field("splits", {splits, 0, MaxInt32});
    for (int i = 0; i < splits; ++i) {
        if (reading)
            SplitInnovations.push_back(std::make_unique<TSplitInnovation>());
        TSplitInnovation& split = *SplitInnovations[static_cast<size_t>(i)];
        IO.Line("split", {TStateField(split.NodeId, 0, MaxInt32), TStateField(split.Connect1Innovation, 0, MaxInt32),
                          TStateField(split.UseCount, 0, MaxInt32), TStateField(split.SplitInnovation, 0, MaxInt32),
                          TStateField(split.Connect2Innovation, 0, MaxInt32)});
    }

    std::vector<std::string> pool;
    if (reading)
        IO.Words("pool", pool);
    else
        written.TakeNext(IO);
    std::vector<TTransferFunction*> pooled;
    if (reading)
        for (const auto& name : pool)
            pooled.push_back(FunctionNamed(IO.Reader(), name));
    IO.Field("pool-forgotten", forgetPool_);

    if (reading) {
        // Everything of the generations read; now the links between the parts.
        for (int s = 0; s < speciesCount; ++s) {
            TSpecies* species = SpeciesList[s];
            const TSpeciesLinks& link = links[static_cast<size_t>(s)];
            if (link.Champion >= Genotypes.Count())
                IO.Reader().Fault("a species champion lies outside the generation");
            species->Champion = link.Champion >= 0 ? Genotypes[link.Champion] : nullptr;
            for (const auto& token : link.Members) {
                const auto member = static_cast<int>(IO.Reader().ToInt(token, 0, MaxInt32));
                if (member >= Genotypes.Count())
                    IO.Reader().Fault("a species member lies outside the generation");
                species->Members.Append(Genotypes[member]);
            }
        }
        BestIndividual = best >= 0 ? Genotypes[best] : nullptr;
        for (const auto& link : newConnects) {
            const size_t colon = link.find(':');
            if (colon == std::string::npos)
                IO.Reader().Fault("'" + link + "' is no new link");
            const auto g = IO.Reader().ToInt(link.substr(0, colon), 0, Genotypes.Count() - 1);
            const auto c =
                IO.Reader().ToInt(link.substr(colon + 1), 0, Genotypes[static_cast<int>(g)]->Connects.Count() - 1);
            NewConnects.Add(Genotypes[static_cast<int>(g)]->Connects[static_cast<int>(c)]);
        }
        if (!BestIndividual)
            IO.Reader().Fault("the state holds no evaluated generation");
    }

    bool monitor = FitnessMonitor != nullptr;
    IO.Field("monitor", monitor);
    if (monitor) {
        if (reading) {
            CreateFitnessMonitor();
            if (!FitnessMonitor)
                IO.Reader().Fault("the state holds a monitor, but this population keeps none");
            FitnessMonitor->RestoreState(IO.Reader());
        } else {
            FitnessMonitor->SaveState(IO.Writer());
        }
    }
    // Last: reading the genotypes and founding the species drew from both.
    if (reading)
        GenePool.RestorePooledNodes(pooled);
    std::string random;
    if (reading)
        IO.Text("random", random);
    else
        written.TakeNext(IO);
    if (reading) {
        try {
            Generator().SetState(random);
        } catch (const EAssertionFailed& error) {
            IO.Reader().Fault(error.what());
        }
    }
    IO.Line("end-population", {});
}

} // namespace cladogen
