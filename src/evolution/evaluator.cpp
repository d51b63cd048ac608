#include "evolution/evaluator.h"

#include "core/errors.h"
#include "core/host.h"
#include "evolution/population.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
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

} // namespace

// Threads that each run the posted work once per Start, then wait for the next.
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

    void Start(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex_);
            work_ = std::move(work);
            busy_ = static_cast<int>(threads_.size());
            ++job_;
        }
        wake_.notify_all();
    }
    // True once every thread has finished the work of the last Start.
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, timeout, [this] { return busy_ == 0; });
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void Work()
    {
        BecomeWorkerThread();
        LeaveIdleScheduling();
        uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || job_ != seen; });
            if (quit_)
                return;
            seen = job_;
            lock.unlock();
            work_();
            lock.lock();
            if (--busy_ == 0)
                done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> work_;
    uint64_t job_ = 0;
    int busy_ = 0;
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
    : threads_(std::max(Threads, 1)), serialWork_(SerialWork), pool_(std::make_unique<TWorkerPool>(threads_))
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

    const size_t grain = std::clamp<size_t>(static_cast<size_t>(ChunkWork / meanEvaluation_), 1,
                                            std::max<size_t>(remaining / (4 * static_cast<size_t>(threads_)), 1));
    std::atomic<size_t> next{first};
    // The lowest index that failed: nothing above it is wanted any more.
    std::atomic<size_t> firstFailure{count};
    std::atomic<bool> cancelled{false};
    std::atomic<int64_t> spentNs{0};
    std::atomic<size_t> evaluated{0};
    pool_->Start([&] {
        TClock::duration spent{};
        size_t done = 0;
        while (!cancelled.load(std::memory_order_relaxed)) {
            const size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
            if (begin >= count)
                break;
            const size_t end = std::min(begin + grain, count);
            for (size_t i = begin; i < end && i < firstFailure.load(std::memory_order_relaxed); ++i) {
                const auto start = TClock::now();
                EvaluateOne(Population, *Genotypes[i], Outcomes[i]);
                spent += TClock::now() - start;
                ++done;
                if (Failed(Outcomes[i])) {
                    size_t lowest = firstFailure.load(std::memory_order_relaxed);
                    while (i < lowest && !firstFailure.compare_exchange_weak(lowest, i, std::memory_order_relaxed)) {
                    }
                }
            }
        }
        spentNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                          std::memory_order_relaxed);
        evaluated.fetch_add(done, std::memory_order_relaxed);
    });
    // The calling thread is the window's: it keeps the interface alive until the pool is done.
    bool terminated = false;
    while (!pool_->WaitFor(MessageSlice)) {
        if (terminated)
            continue;
        try {
            Host().ProcessMessages();
        } catch (...) {
            // A handler's error must not leave the pool working on the generation it frees.
            cancelled = true;
            pool_->Wait();
            throw;
        }
        terminated = Host().Terminated();
        if (terminated)
            cancelled = true;
    }
    if (evaluated > 0)
        meanEvaluation_ = std::max(std::chrono::nanoseconds{spentNs.load() / static_cast<int64_t>(evaluated.load())},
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
