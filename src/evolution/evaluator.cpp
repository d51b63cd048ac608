#include "evolution/evaluator.h"

#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace cladogen {

namespace {

using TClock = std::chrono::steady_clock;

// How long the calling thread waits for the pool between two passes over the host's messages.
constexpr std::chrono::milliseconds MessageSlice{2};

// One evaluation, its error kept for the reduction.
void EvaluateOne(TNEATPopulation& population, TGenotype& genotype, TFitnessOutcome& outcome)
{
    try {
        outcome.Fitness = population.OnCalculateFitness(population, genotype);
    } catch (...) {
        outcome.Error = std::current_exception();
    }
}

bool Failed(const TFitnessOutcome& outcome)
{
    return outcome.Error || !ValidFitness(outcome.Fitness);
}

// The serial loop from index First on; returns the time the evaluations took.
TClock::duration EvaluateSerially(TNEATPopulation& population, std::span<TGenotype* const> genotypes,
                                  std::span<TFitnessOutcome> outcomes, size_t first)
{
    TClock::duration spent{};
    for (size_t i = first; i < genotypes.size(); ++i) {
        const auto start = TClock::now();
        EvaluateOne(population, *genotypes[i], outcomes[i]);
        spent += TClock::now() - start;
        if (Failed(outcomes[i]))
            return spent;
        Host().ProcessMessages();
        if (Host().Terminated())
            Abort();
    }
    return spent;
}

void LeaveIdleScheduling()
{
#ifdef __linux__
    // A thread started from one under idle scheduling inherits it; evaluation must not starve.
    if (sched_getscheduler(0) == SCHED_IDLE) {
        sched_param param{};
        (void)sched_setscheduler(0, SCHED_OTHER, &param);
    }
#endif
}

// One generation's evaluations, shared by the calling thread and the workers that take part.
// Every index is accounted for once, evaluated or skipped; the generation is done when all are.
// A worker that wakes late finds no index left and touches nothing but this job, which it keeps
// alive, so the calling thread never waits for threads that had nothing to do.
struct TGenerationJob {
    TNEATPopulation* Population = nullptr;
    std::span<TGenotype* const> Genotypes;
    std::span<TFitnessOutcome> Outcomes;
    size_t Count = 0;
    size_t Grain = 1;
    std::atomic<size_t> Next{0};
    // The lowest index that failed: nothing above it is wanted any more.
    std::atomic<size_t> FirstFailure{0};
    std::atomic<size_t> Accounted{0};
    std::atomic<int64_t> SpentNs{0};
    std::atomic<size_t> Evaluated{0};
    std::mutex Mutex;
    std::condition_variable Done;

    void Account(size_t indexes)
    {
        if (indexes == 0)
            return;
        if (Accounted.fetch_add(indexes, std::memory_order_acq_rel) + indexes == Count) {
            std::lock_guard lock(Mutex);
            Done.notify_all();
        }
    }
    void Work()
    {
        while (WorkChunk()) {
        }
    }
    // Claims the next chunk and evaluates it; false when none was left.
    bool WorkChunk()
    {
        const size_t begin = Next.fetch_add(Grain, std::memory_order_relaxed);
        if (begin >= Count)
            return false;
        const size_t end = std::min(begin + Grain, Count);
        TClock::duration spent{};
        size_t evaluated = 0;
        for (size_t i = begin; i < end && i < FirstFailure.load(std::memory_order_relaxed); ++i) {
            const auto start = TClock::now();
            EvaluateOne(*Population, *Genotypes[i], Outcomes[i]);
            spent += TClock::now() - start;
            ++evaluated;
            if (Failed(Outcomes[i])) {
                size_t lowest = FirstFailure.load(std::memory_order_relaxed);
                while (i < lowest && !FirstFailure.compare_exchange_weak(lowest, i, std::memory_order_relaxed)) {
                }
            }
        }
        SpentNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                          std::memory_order_relaxed);
        Evaluated.fetch_add(evaluated, std::memory_order_relaxed);
        Account(end - begin);
        return true;
    }
    // Claims every index not yet taken, so that no worker starts another evaluation.
    void Cancel()
    {
        const size_t taken = Next.exchange(Count, std::memory_order_relaxed);
        if (taken < Count)
            Account(Count - taken);
    }
    bool Finished() const { return Accounted.load(std::memory_order_acquire) == Count; }
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(Mutex);
        return Done.wait_for(lock, timeout, [this] { return Finished(); });
    }
    void Wait()
    {
        std::unique_lock lock(Mutex);
        Done.wait(lock, [this] { return Finished(); });
    }
};

} // namespace

// Threads kept from generation to generation; each Start wakes as many as the job needs.
class TWorkerPool {
public:
    explicit TWorkerPool(int count)
    {
        threads_.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~TWorkerPool()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_)
            thread.join();
    }
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    int Size() const { return static_cast<int>(threads_.size()); }
    void Start(std::shared_ptr<TGenerationJob> job, int workers)
    {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            tickets_ = workers;
            ++generation_;
        }
        if (workers >= Size())
            wake_.notify_all();
        else
            for (int i = 0; i < workers; ++i)
                wake_.notify_one();
    }

private:
    void Work()
    {
        BecomeWorkerThread();
        LeaveIdleScheduling();
        uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || (generation_ != seen && tickets_ > 0); });
            if (quit_)
                return;
            seen = generation_;
            --tickets_;
            const std::shared_ptr<TGenerationJob> job = job_;
            lock.unlock();
            job->Work();
            lock.lock();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<TGenerationJob> job_;
    uint64_t generation_ = 0;
    int tickets_ = 0;
    bool quit_ = false;
};

std::exception_ptr FitnessError(const std::string& Message)
{
    return std::make_exception_ptr(EAssertionFailed(Message));
}

void TSerialEvaluator::Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                                std::span<TFitnessOutcome> Outcomes)
{
    EvaluateSerially(Population, Genotypes, Outcomes, 0);
}

TThreadedEvaluator::TThreadedEvaluator(int Threads, std::chrono::nanoseconds SerialWork)
    : threads_(std::max(Threads, 1)), serialWork_(SerialWork), pool_(std::make_unique<TWorkerPool>(threads_ - 1))
{
}

TThreadedEvaluator::~TThreadedEvaluator() = default;

void TThreadedEvaluator::Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                                  std::span<TFitnessOutcome> Outcomes)
{
    const size_t count = Genotypes.size();
    size_t first = 0;
    TClock::duration serialTime{};
    if (meanEvaluation_.count() == 0 && count > 0) {
        // The first generation measures one evaluation before it decides.
        serialTime = EvaluateSerially(Population, Genotypes.first(1), Outcomes.first(1), 0);
        first = 1;
        if (Failed(Outcomes[0]))
            return;
        meanEvaluation_ = std::max<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(serialTime), std::chrono::nanoseconds{1});
    }
    const size_t remaining = count - first;
    if (remaining == 0)
        return;
    if (meanEvaluation_ * static_cast<int64_t>(remaining) < serialWork_) {
        serialTime += EvaluateSerially(Population, Genotypes, Outcomes, first);
        meanEvaluation_ = std::max<std::chrono::nanoseconds>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(serialTime) / static_cast<int64_t>(count),
            std::chrono::nanoseconds{1});
        return;
    }

    auto job = std::make_shared<TGenerationJob>();
    job->Population = &Population;
    job->Genotypes = Genotypes;
    job->Outcomes = Outcomes;
    job->Count = count;
    // Each thread should get some work at least, or waking it costs more than it gives; the
    // calling thread is one of them.
    const auto work = meanEvaluation_ * static_cast<int64_t>(remaining);
    const int helpers = static_cast<int>(std::clamp<int64_t>(work / ThreadWork, 1, threads_)) - 1;
    job->Grain = std::clamp<size_t>(static_cast<size_t>(ChunkWork / meanEvaluation_), 1,
                                    std::max<size_t>(remaining / (4 * static_cast<size_t>(helpers + 1)), 1));
    job->Next = first;
    job->FirstFailure = count;
    job->Accounted = first;
    if (helpers > 0)
        pool_->Start(job, helpers);
    // The calling thread may be the window's: between two chunks of its own it keeps the
    // interface alive, and once no chunk is left it waits for the workers' last ones.
    bool terminated = false;
    for (;;) {
        if (!terminated) {
            try {
                Host().ProcessMessages();
            } catch (...) {
                // A handler's error must not leave workers on the generation it frees.
                job->Cancel();
                job->Wait();
                throw;
            }
            terminated = Host().Terminated();
            if (terminated)
                job->Cancel();
        }
        if (job->Finished())
            break;
        bool worked = false;
        if (!terminated) {
            TWorkerThreadScope asWorker;
            worked = job->WorkChunk();
        }
        if (!worked && job->WaitFor(MessageSlice))
            break;
    }
    if (job->Evaluated > 0)
        meanEvaluation_ =
            std::max(std::chrono::nanoseconds{job->SpentNs.load() / static_cast<int64_t>(job->Evaluated.load())},
                     std::chrono::nanoseconds{1});
    if (terminated || Host().Terminated())
        Abort();
}

int AvailableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

} // namespace cladogen
