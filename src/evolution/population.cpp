#include "evolution/population.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "evolution/settings.h"
#include "genome/genotype.h"
#include "evolution/monitor_factory.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace cladogen {

TNEATPopulation::TNEATPopulation(const void* Owner) : TGenomeContext(this), owner_(Owner)
{
    TournamentRange = 2 * TournamentSize;
}

TNEATPopulation::~TNEATPopulation()
{
    // A destructor cannot report an error: whatever a callback or a miscounted list raises
    // here is dropped, and everything is freed all the same.
    try {
        if (!Stopped)
            StopRun();
    } catch (...) {
    }
    try {
        Genotypes.Clear();
    } catch (...) {
    }
    try {
        PreviousGenotypes.Clear();
    } catch (...) {
    }
    BestIndividual = nullptr;
    NewConnects.Clear();
    ClearSpecies();
    SplitInnovations.clear();
    FitnessMonitor.reset();
}

void TNEATPopulation::StartRun(int RunCount, bool ResetMonitor)
{
    // A start command reached from inside a run (its button re-enabled by a stop while the
    // generation finishes) would free the genotypes the outer loop is evaluating.
    if (inRunLoop_)
        return;
    resumePending_ = false;
    seriesRunCount_ = RunCount;
    seriesRunsDone_ = 0;
    RunLoop([&] {
        if (ResetMonitor)
            ForgetEarlierRuns();
        Stopped = false;
        Running = true;
        if (OnBeforeStartRun)
            OnBeforeStartRun(*this);
        // Settings are public fields: a value out of its range is refused here, named, before
        // it can fail deep inside a run.
        if (std::string error; !CheckSettings(*this, error))
            Fail(error);
        if (UseFitnessMonitor) {
            CreateFitnessMonitor();
            if (ResetMonitor)
                FitnessMonitor->ResetStatistics();
            FitnessMonitor->SetRunning(Running);
        }
        RunSeries(false);
    });
}

void TNEATPopulation::ResumeRun()
{
    if (inRunLoop_)
        return;
    if (!resumePending_)
        Fail("There is no restored run to resume!");
    resumePending_ = false;
    runStart_ = std::chrono::steady_clock::now();
    RunLoop([&] {
        Stopped = false;
        Running = true;
        if (UseFitnessMonitor) {
            CreateFitnessMonitor();
            FitnessMonitor->SetRunning(Running);
        }
        RunSeries(true);
    });
}

// Runs a series inside the run loop: whichever way it ends, the population is left idle and
// OnRunEnded is raised; an error from the series passes on, one from the clean-up is dropped.
void TNEATPopulation::RunLoop(const std::function<void()>& Series)
{
    inRunLoop_ = true;
    auto cleanUp = [this] {
        inRunLoop_ = false;
        Running = false;
        if (UseFitnessMonitor && FitnessMonitor)
            FitnessMonitor->SetRunning(false);
    };
    try {
        Series();
    } catch (...) {
        try {
            cleanUp();
        } catch (...) {
        }
        try {
            if (OnRunEnded)
                OnRunEnded(*this);
        } catch (...) {
        }
        throw;
    }
    cleanUp();
    if (OnRunEnded)
        OnRunEnded(*this);
}

void TNEATPopulation::RunSeries(bool Resuming)
{
    bool continuing = Resuming;
    while (continuing || (!Stopped && !Host().Terminated())) {
        if (continuing)
            ContinueRun();
        else
            RunOnce();
        continuing = false;
        ++seriesRunsDone_;
        if (seriesRunCount_ > 0 && seriesRunsDone_ >= seriesRunCount_)
            StopRun();
    }
}

void TNEATPopulation::ForgetEarlierRuns()
{
    forgetPool_ = true;
}

void TNEATPopulation::StopRun()
{
    Stopped = true;
    Running = false;
    if (UseFitnessMonitor && FitnessMonitor)
        FitnessMonitor->SetRunning(false);
    if (OnAfterRunStopped)
        OnAfterRunStopped(*this);
}

void TNEATPopulation::RunOnce()
{
    BeginRun();
    ContinueRun();
}

void TNEATPopulation::BeginRun()
{
    runStart_ = std::chrono::steady_clock::now();
    PreviousBestFitness = -1.0;
    Generation = 0;
    NextSpeciesId = 0;
    Evals = 0;
    if (SpeciesTargetCount > 0)
        MinSpeciesRelatedness = 2.2;
    NewConnects.Clear();
    CreateInitialPopulation();
    EvaluateGeneration();
}

void TNEATPopulation::ContinueRun()
{
    while (RunGoesOn()) {
        ++Generation;
        PreviousBestFitness = BestIndividual->Fitness;
        // Reproduce opens the stream once the generation it frees is back in the pool, so that
        // the species step and the freeing before it may use the threads.
        streamWanted_ = true;
        try {
            Reproduce();
            EvaluateGeneration();
        } catch (...) {
            streamWanted_ = false;
            EndStream();
            throw;
        }
        // A derived EvaluateGeneration may have evaluated the generation its own way.
        EndStream();
    }
}

void TNEATPopulation::BeginStream()
{
    EndStream();
    if (!BreedWhileEvaluating || !OnCalculateFitness || PopulationSize <= 0)
        return;
    TEvaluator& evaluator = GenerationEvaluator();
    outcomes_.assign(static_cast<size_t>(PopulationSize), TFitnessOutcome{});
    if (evaluator.BeginStream(*this, outcomes_))
        stream_ = &evaluator;
    else
        outcomes_.clear();
}

void TNEATPopulation::ForEachGenotypeTask(size_t Count, const std::function<void(size_t)>& Task,
                                          std::chrono::nanoseconds& Work)
{
    // Below this much work, waking the workers costs about what they would save.
    constexpr std::chrono::nanoseconds ParallelWork{150'000};
    TEvaluator* evaluator = Work >= ParallelWork ? &GenerationEvaluator() : nullptr;
    if (evaluator && evaluator == threadedEvaluator_.get()) {
        Work = threadedEvaluator_->ForEach(Count, Task);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < Count; ++i)
        Task(i);
    Work = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
}

void TNEATPopulation::EndStream()
{
    if (TEvaluator* evaluator = std::exchange(stream_, nullptr))
        evaluator->CancelStream();
}

TEvaluator& TNEATPopulation::GenerationEvaluator()
{
    if (evaluator_)
        return *evaluator_;
    const int threads = Threads == 0 ? AvailableCores() : Threads;
    if (threads <= 1 || (OnAllowThreads && !OnAllowThreads(*this)))
        return serialEvaluator_;
    if (!threadedEvaluator_ || threadedEvaluator_->Threads() != threads)
        threadedEvaluator_ = std::make_unique<TThreadedEvaluator>(threads);
    return *threadedEvaluator_;
}

void TNEATPopulation::EvaluateGeneration()
{
    if (!OnCalculateFitness)
        Fail("You must assign a OnCalculateFitness event!");
    BestIndividual = nullptr;
    int bestSize = 0;
    TotalFitness = 0;
    TotalAdjustedFitness = 0;
    speciesStepDone_ = false;
    // Matches found ahead belong to this generation's evaluation only.
    speciesAhead_.reset();
    const std::span<TGenotype* const> genotypes(Genotypes.begin(), Genotypes.end());
    if (TEvaluator* evaluator = std::exchange(stream_, nullptr)) {
        // The children were evaluated as they were bred; the stream holds a place for each one
        // PopulationSize asked for.
        const size_t streamed = std::min(genotypes.size(), outcomes_.size());
        evaluator->FinishStream(*this, genotypes.first(streamed), std::span(outcomes_).first(streamed));
        outcomes_.resize(genotypes.size());
        if (streamed < genotypes.size())
            evaluator->Evaluate(*this, genotypes.subspan(streamed), std::span(outcomes_).subspan(streamed));
    } else {
        outcomes_.assign(genotypes.size(), TFitnessOutcome{});
        GenerationEvaluator().Evaluate(*this, genotypes, outcomes_);
    }
    // In index order, whoever evaluated: the sums, the best individual and the failure that ends
    // the generation come out the same for any number of threads. An exception of the callback is
    // the failure of its index, as it would have been in the serial loop.
    for (size_t i = 0; i < genotypes.size(); ++i) {
        TGenotype* genotype = genotypes[i];
        if (outcomes_[i].Error)
            std::rethrow_exception(outcomes_[i].Error);
        genotype->Fitness = outcomes_[i].Fitness;
        ++Evals;
        if (!ValidFitness(genotype->Fitness))
            Fail(Format("Fitness MUST be zero or above, %f is not a valid fitness.!", {genotype->Fitness}));
        genotype->AdjustedFitness = genotype->Fitness;
        TotalFitness += genotype->Fitness;
        TotalAdjustedFitness += genotype->Fitness;
        const bool better = !BestIndividual || genotype->Fitness > BestIndividual->Fitness;
        if (better || genotype->Fitness == BestIndividual->Fitness) {
            const int size = genotype->Size();
            if (better || size < bestSize) {
                BestIndividual = genotype;
                bestSize = size;
            }
        }
    }
    outcomes_.clear();
    if (SelectionType == stSpecies)
        ProcessSpecies();
    ShowBestIndividual();
    Report();
    if (FitnessMonitor)
        FitnessMonitor->GenerationDone();
}

int TNEATPopulation::AddReporter(TGenerationReporter Reporter)
{
    if (!Reporter)
        Fail("A reporter must be callable!");
    reporters_.emplace_back(nextReporterId_, std::move(Reporter));
    return nextReporterId_++;
}

bool TNEATPopulation::RemoveReporter(int Id)
{
    return std::erase_if(reporters_, [Id](const auto& reporter) { return reporter.first == Id; }) > 0;
}

TGenerationRecord TNEATPopulation::GenerationRecord() const
{
    TGenerationRecord record;
    record.Run = seriesRunsDone_;
    record.Generation = Generation;
    if (BestIndividual) {
        record.BestFitness = BestIndividual->Fitness;
        record.BestSize = BestIndividual->Size();
    }
    record.AverageFitness = AverageFitness();
    record.AverageSize = AverageSize();
    record.LivingSpecies = LivingSpeciesCount;
    if (speciesStepDone_)
        for (const TSpecies* species : SpeciesList.Living())
            if (!species->Extinct)
                record.Species.push_back({species->Id, species->MemberCount});
    record.Evaluations = Evals;
    record.Threshold = MinSpeciesRelatedness;
    record.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
    return record;
}

void TNEATPopulation::Report()
{
    if (reporters_.empty())
        return;
    const TGenerationRecord record = GenerationRecord();
    // A copy of the list: a reporter may add or remove reporters.
    const auto reporters = reporters_;
    for (const auto& [id, reporter] : reporters)
        reporter(record);
}

bool TNEATPopulation::TargetReached() const
{
    return BestIndividual && BestIndividual->Fitness >= TargetFitness;
}

bool TNEATPopulation::RunGoesOn() const
{
    return !Stopped && !Host().Terminated() && Generation < GenerationsToRun && !TargetReached();
}

void TNEATPopulation::ShowBestIndividual()
{
    if (!BestIndividual)
        Fail("BestIndividual not assigned!");
    if (OnShowBestIndividual)
        OnShowBestIndividual(*this, *BestIndividual, PreviousBestFitness != BestIndividual->Fitness);
    Host().ProcessMessages();
}

void TNEATPopulation::CreateInitialPopulation()
{
    ClearGenotypes();
    ClearSpecies();
    // A fresh population has no parents. Those of the last run may number another PopulationSize
    // and would fail the first Reproduce.
    if (BestIndividual && PreviousGenotypes.IndexOf(BestIndividual) >= 0)
        BestIndividual = nullptr;
    PreviousGenotypes.Clear();
    if (forgetPool_) {
        // Every gene of the earlier runs is back in the pool by now: none is handed out again.
        GenePool.FreeCached();
        forgetPool_ = false;
    }
    try {
        for (int i = 0; i < PopulationSize; ++i) {
            TGenotypePtr genotype = NewGenotype();
            genotype->CreateInitialNetwork(InputNodeCount, OutputNodeCount);
            if (i == 0) {
                NextNodeId = genotype->Nodes.Count();
                NextInnovation = genotype->Connects.Count();
            }
            if (OnPrepareInitialGenotype)
                OnPrepareInitialGenotype(*this, *genotype);
            Genotypes.Append(genotype.get());
            genotype.release()->PreparePhenotype();
        }
    } catch (...) {
        AbandonGeneration();
        throw;
    }
}

void TNEATPopulation::AbandonGeneration()
{
    EndStream();
    bredLaidOut_ = false;
    if (BestIndividual && Genotypes.IndexOf(BestIndividual) >= 0)
        BestIndividual = nullptr;
    NewConnects.Clear();
    Genotypes.Clear();
}

void TNEATPopulation::ClearGenotypes()
{
    bredLaidOut_ = false;
    NewConnects.Clear();
    SplitInnovations.clear();
    if (!Genotypes.Empty() && Genotypes.Count() != PopulationSize)
        Fail("Genotypes have dissappeared!");
    if (BestIndividual && Genotypes.IndexOf(BestIndividual) >= 0)
        BestIndividual = nullptr;
    // Counting the wired connections reads every node, last written by whichever thread
    // evaluated it; the threads share that out. The pool takes the genes back in list order all
    // the same.
    std::vector<int> wired(static_cast<size_t>(Genotypes.Count()));
    ForEachGenotypeTask(
        wired.size(), [&](size_t i) { wired[i] = Genotypes[static_cast<int>(i)]->CountWiredConnects(); },
        clearWork_);
    Genotypes.Clear(&wired);
}

void TNEATPopulation::CreateFitnessMonitor()
{
    if (!UseFitnessMonitor || FitnessMonitor)
        return;
    FitnessMonitor = CreateRegisteredFitnessMonitor(*this);
    FitnessMonitor->Population = this;
    FitnessMonitor->Show();
    FitnessMonitor->SetTargetFitness(TargetFitness);
}

double TNEATPopulation::AverageFitness() const
{
    return Genotypes.Empty() ? 0 : TotalFitness / Genotypes.Count();
}

double TNEATPopulation::AverageSize() const
{
    if (Genotypes.Empty())
        return 0;
    double sum = 0;
    for (const TGenotype* genotype : Genotypes)
        sum += genotype->Size();
    return sum / Genotypes.Count();
}

void TNEATPopulation::Notification(const void* Component, TOperation Operation)
{
    if (Component && Component == owner_ && Operation == opRemove)
        StopRun();
}

} // namespace cladogen
