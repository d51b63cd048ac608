#include "evolution/evaluator.h"

#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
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

// What the timed serial loop measured: the time of the evaluations it timed, and how many.
struct TSample {
    TClock::duration Spent{};
    size_t Timed = 0;
};

// The serial loop from index First on. Timed, it clocks one evaluation in eight, the first
// included: two clock readings an evaluation are a noticeable part of a small one.
template <bool Timed>
TSample EvaluateSerially(TNEATPopulation& population, std::span<TGenotype* const> genotypes,
                         std::span<TFitnessOutcome> outcomes, size_t first)
{
    TSample sample;
    for (size_t i = first; i < genotypes.size(); ++i) {
        if (Timed && (i - first) % 8 == 0) {
            const auto start = TClock::now();
            EvaluateOne(population, *genotypes[i], outcomes[i]);
            sample.Spent += TClock::now() - start;
            ++sample.Timed;
        } else {
            EvaluateOne(population, *genotypes[i], outcomes[i]);
        }
        if (Failed(outcomes[i]))
            return sample;
        Host().ProcessMessages();
        if (Host().Terminated())
            Abort();
    }
    return sample;
}

std::chrono::nanoseconds MeanOf(const TSample& Sample)
{
    if (Sample.Timed == 0)
        return std::chrono::nanoseconds{1};
    return std::max<std::chrono::nanoseconds>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Sample.Spent) / static_cast<int64_t>(Sample.Timed),
        std::chrono::nanoseconds{1});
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

} // namespace

// One generation's evaluations, shared by the calling thread and the workers that take part.
// Indexes below Published may be taken: the whole generation is published at once, or index by
// index while it is bred (a stream). Once Closed, Final is the number of indexes and nothing more
// is published. Every index is accounted for once, evaluated or skipped; the generation is done
// when it is closed and all are. A worker that wakes late finds no index left and touches nothing
// but this job, which it keeps alive, so the calling thread never waits for threads that had
// nothing to do.
struct TGenerationJob {
    TNEATPopulation* Population = nullptr;
    std::vector<TGenotype*> Genotypes;
    std::span<TFitnessOutcome> Outcomes;
    // Instead of evaluations: a task per index (ForEach), and the first error one raised.
    const std::function<void(size_t)>* Task = nullptr;
    std::exception_ptr TaskError;
    std::mutex TaskErrorMutex;
    size_t Grain = 1;
    // Written by the publisher and read by everyone; each group of counters below has a cache
    // line of its own, so that workers taking indexes do not slow down the thread that breeds.
    alignas(64) std::atomic<size_t> Published{0};
    std::atomic<size_t> Final{0};
    std::atomic<bool> Closed{false};
    // Counts publications and the closing; workers that found nothing to take wait for it to
    // move, spinning first, then asleep (Sleepers), woken only when someone sleeps.
    std::atomic<uint32_t> Signals{0};
    std::atomic<int> Sleepers{0};
    alignas(64) std::atomic<size_t> Next{0};
    // The lowest index that failed: nothing above it is wanted any more.
    std::atomic<size_t> FirstFailure{SIZE_MAX};
    alignas(64) std::atomic<size_t> Accounted{0};
    std::atomic<int64_t> SpentNs{0};
    std::atomic<size_t> Evaluated{0};
    alignas(64) std::mutex Mutex;
    std::condition_variable Done;

    void Publish(size_t count)
    {
        Published.store(count, std::memory_order_seq_cst);
        Signal();
    }
    // Count indexes in all: the workers finish what is published and stop.
    void Close(size_t count)
    {
        Final.store(count, std::memory_order_relaxed);
        Published.store(count, std::memory_order_seq_cst);
        Closed.store(true, std::memory_order_seq_cst);
        Signal();
        Account(0);
    }
    void Signal()
    {
        Signals.fetch_add(1, std::memory_order_seq_cst);
        if (Sleepers.load(std::memory_order_seq_cst) > 0)
            Signals.notify_all();
    }
    void Account(size_t indexes)
    {
        if (indexes > 0)
            Accounted.fetch_add(indexes, std::memory_order_acq_rel);
        if (Finished()) {
            std::lock_guard lock(Mutex);
            Done.notify_all();
        }
    }
    void Work()
    {
        for (;;) {
            const uint32_t signals = Signals.load(std::memory_order_seq_cst);
            if (WorkChunk())
                continue;
            if (Closed.load(std::memory_order_acquire) &&
                Next.load(std::memory_order_acquire) >= Final.load(std::memory_order_relaxed))
                return;
            AwaitSignal(signals);
        }
    }
    // Spins a little, since the next child is usually bred within microseconds, then sleeps.
    void AwaitSignal(uint32_t signals)
    {
        for (int i = 0; i < 4000; ++i) {
            if (Signals.load(std::memory_order_acquire) != signals)
                return;
            Relax();
        }
        Sleepers.fetch_add(1, std::memory_order_seq_cst);
        Signals.wait(signals, std::memory_order_seq_cst);
        Sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    // Takes up to Grain published indexes and evaluates them; false when none is there to take.
    bool WorkChunk()
    {
        size_t begin = Next.load(std::memory_order_relaxed);
        size_t end = 0;
        do {
            const size_t published = Published.load(std::memory_order_acquire);
            if (begin >= published)
                return false;
            end = std::min(begin + Grain, published);
        } while (!Next.compare_exchange_weak(begin, end, std::memory_order_acq_rel, std::memory_order_relaxed));
        TClock::duration spent{};
        size_t evaluated = 0;
        if (Task) {
            const auto start = TClock::now();
            RunTasks(begin, end);
            SpentNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - start).count(),
                              std::memory_order_relaxed);
            Account(end - begin);
            return true;
        }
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
    void RunTasks(size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i) {
            try {
                (*Task)(i);
            } catch (...) {
                std::lock_guard lock(TaskErrorMutex);
                if (!TaskError)
                    TaskError = std::current_exception();
            }
        }
    }
    // Takes no more indexes, closing the job with what is published; what nobody took counts as
    // done. Only the thread that publishes may cancel.
    void Cancel()
    {
        if (!Closed.load(std::memory_order_acquire))
            Close(Published.load(std::memory_order_relaxed));
        const size_t count = Final.load(std::memory_order_relaxed);
        const size_t taken = Next.exchange(count, std::memory_order_acq_rel);
        if (taken < count)
            Account(count - taken);
    }
    bool Finished() const
    {
        return Closed.load(std::memory_order_acquire) &&
               Accounted.load(std::memory_order_acquire) == Final.load(std::memory_order_relaxed);
    }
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

bool TEvaluator::BeginStream(TNEATPopulation&, std::span<TFitnessOutcome>)
{
    return false;
}

void TEvaluator::Submit(size_t, TGenotype&) {}

void TEvaluator::FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                              std::span<TFitnessOutcome> Outcomes)
{
    Evaluate(Population, Genotypes, Outcomes);
}

void TEvaluator::CancelStream() {}

void TSerialEvaluator::Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                                std::span<TFitnessOutcome> Outcomes)
{
    EvaluateSerially<false>(Population, Genotypes, Outcomes, 0);
}

TThreadedEvaluator::TThreadedEvaluator(int Threads, std::chrono::nanoseconds SerialWork)
    : threads_(std::max(Threads, 1)), serialWork_(SerialWork), pool_(std::make_unique<TWorkerPool>(threads_ - 1))
{
}

TThreadedEvaluator::~TThreadedEvaluator()
{
    // Workers wait on an open stream until it is closed.
    CancelStream();
}

void TThreadedEvaluator::Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                                  std::span<TFitnessOutcome> Outcomes)
{
    const size_t count = Genotypes.size();
    size_t first = 0;
    if (meanEvaluation_.count() == 0 && count > 0) {
        // The first generation measures one evaluation before it decides.
        const TSample sample = EvaluateSerially<true>(Population, Genotypes.first(1), Outcomes.first(1), 0);
        first = 1;
        if (Failed(Outcomes[0]))
            return;
        meanEvaluation_ = MeanOf(sample);
    }
    const size_t remaining = count - first;
    if (remaining == 0)
        return;
    if (meanEvaluation_ * static_cast<int64_t>(remaining) < serialWork_) {
        const TSample sample = EvaluateSerially<true>(Population, Genotypes, Outcomes, first);
        if (sample.Timed > 0)
            meanEvaluation_ = MeanOf(sample);
        return;
    }
    const std::shared_ptr<TGenerationJob> job = StartJob(Population, Outcomes.first(count), first, remaining);
    for (size_t i = first; i < count; ++i)
        job->Genotypes[i] = Genotypes[i];
    job->Close(count);
    Finish(*job);
}

std::shared_ptr<TGenerationJob> TThreadedEvaluator::StartJob(TNEATPopulation& Population,
                                                             std::span<TFitnessOutcome> Outcomes, size_t First,
                                                             size_t Expected)
{
    auto job = std::make_shared<TGenerationJob>();
    job->Population = &Population;
    job->Genotypes.assign(Outcomes.size(), nullptr);
    job->Outcomes = Outcomes;
    // Each thread should get some work at least, or waking it costs more than it gives; the
    // calling thread is one of them.
    const auto work = meanEvaluation_ * static_cast<int64_t>(Expected);
    const int helpers = static_cast<int>(std::clamp<int64_t>(work / ThreadWork, 1, threads_)) - 1;
    job->Grain = std::clamp<size_t>(static_cast<size_t>(ChunkWork / meanEvaluation_), 1,
                                    std::max<size_t>(Expected / (4 * static_cast<size_t>(helpers + 1)), 1));
    job->Published = First;
    job->Next = First;
    job->Accounted = First;
    if (helpers > 0)
        pool_->Start(job, helpers);
    return job;
}

void TThreadedEvaluator::Finish(TGenerationJob& Job)
{
    // The calling thread may be the window's: between two chunks of its own it keeps the
    // interface alive, and once no chunk is left it waits for the workers' last ones.
    bool terminated = false;
    for (;;) {
        if (!terminated) {
            try {
                Host().ProcessMessages();
            } catch (...) {
                // A handler's error must not leave workers on the generation it frees.
                Job.Cancel();
                Job.Wait();
                throw;
            }
            terminated = Host().Terminated();
            if (terminated)
                Job.Cancel();
        }
        if (Job.Finished())
            break;
        bool worked = false;
        if (!terminated) {
            TWorkerThreadScope asWorker;
            worked = Job.WorkChunk();
        }
        if (!worked && Job.WaitFor(MessageSlice))
            break;
    }
    if (Job.Evaluated > 0)
        meanEvaluation_ =
            std::max(std::chrono::nanoseconds{Job.SpentNs.load() / static_cast<int64_t>(Job.Evaluated.load())},
                     std::chrono::nanoseconds{1});
    if (terminated || Host().Terminated())
        Abort();
}

std::chrono::nanoseconds TThreadedEvaluator::ForEach(size_t Count, const std::function<void(size_t)>& Task)
{
    if (Count == 0)
        return {};
    // The workers belong to an open stream until it is finished.
    if (stream_) {
        const auto start = TClock::now();
        for (size_t i = 0; i < Count; ++i)
            Task(i);
        return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - start);
    }
    auto job = std::make_shared<TGenerationJob>();
    job->Task = &Task;
    const size_t threads = std::min<size_t>(static_cast<size_t>(threads_), Count);
    job->Grain = std::max<size_t>(Count / (4 * threads), 1);
    job->Close(Count);
    if (threads > 1)
        pool_->Start(job, static_cast<int>(threads) - 1);
    {
        TWorkerThreadScope asWorker;
        while (job->WorkChunk()) {
        }
    }
    job->Wait();
    if (job->TaskError)
        std::rethrow_exception(job->TaskError);
    return std::chrono::nanoseconds{job->SpentNs.load()};
}

bool TThreadedEvaluator::BeginStream(TNEATPopulation& Population, std::span<TFitnessOutcome> Outcomes)
{
    CancelStream();
    // Only what Evaluate would spread over threads: a first generation measures first, and small
    // ones stay on the calling thread.
    if (Outcomes.empty() || meanEvaluation_.count() == 0 ||
        meanEvaluation_ * static_cast<int64_t>(Outcomes.size()) < serialWork_)
        return false;
    stream_ = StartJob(Population, Outcomes, 0, Outcomes.size());
    return true;
}

void TThreadedEvaluator::Submit(size_t Index, TGenotype& Genotype)
{
    TGenerationJob* job = stream_.get();
    // In index order only; one out of order, or past the stream's end, waits for FinishStream.
    if (!job || Index != job->Published.load(std::memory_order_relaxed) || Index >= job->Genotypes.size())
        return;
    job->Genotypes[Index] = &Genotype;
    job->Publish(Index + 1);
}

void TThreadedEvaluator::FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                                      std::span<TFitnessOutcome> Outcomes)
{
    const std::shared_ptr<TGenerationJob> job = std::move(stream_);
    if (!job) {
        Evaluate(Population, Genotypes, Outcomes);
        return;
    }
    const size_t streamed = std::min(Genotypes.size(), job->Genotypes.size());
    for (size_t i = job->Published.load(std::memory_order_relaxed); i < streamed; ++i)
        job->Genotypes[i] = Genotypes[i];
    job->Close(streamed);
    Finish(*job);
    // More genotypes than the stream was opened for: the rest as a generation of their own.
    if (streamed < Genotypes.size())
        Evaluate(Population, Genotypes.subspan(streamed), Outcomes.subspan(streamed));
}

void TThreadedEvaluator::CancelStream()
{
    const std::shared_ptr<TGenerationJob> job = std::move(stream_);
    if (!job)
        return;
    job->Cancel();
    job->Wait();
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
