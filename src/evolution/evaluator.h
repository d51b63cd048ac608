// How a generation's genotypes get their fitness. An evaluator only fills one outcome per
// genotype; the population then reduces the outcomes in index order (evaluation count, sums,
// best individual, first failure), so the run never depends on which evaluator did the work or
// on how many threads or processes it used.
//
// A fitness callback that runs on threads touches only its genotype and state of its own (a
// simulator per call), never the window, and never draws from the process-wide random generator.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <span>
#include <string>

namespace cladogen {

class TGenotype;
class TNEATPopulation;

// What one evaluation gave: a fitness, or the error that ended it.
struct TFitnessOutcome {
    double Fitness = 0;
    // Raised by the reduction as the failure of this index. An evaluator that got only a message
    // back (from another process) stores FitnessError(message).
    std::exception_ptr Error;
};

// The assertion failure a message stands for.
std::exception_ptr FitnessError(const std::string& Message);

// Zero or above; a negative value or a NaN fails the generation.
inline bool ValidFitness(double Fitness)
{
    return Fitness >= 0;
}

class TEvaluator {
public:
    virtual ~TEvaluator() = default;

    // Fills Outcomes[i] for Genotypes[i] (both of one length). It may stop after the first
    // failure (an error or an invalid fitness): the reduction stops there and reads nothing after
    // it. Throws EAbort when the program shuts down. Returns or throws only once no evaluation is
    // running any more.
    virtual void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                          std::span<TFitnessOutcome> Outcomes) = 0;
};

// On the calling thread, in index order, with the host's pending messages processed and the
// shutdown checked after every evaluation.
class TSerialEvaluator : public TEvaluator {
public:
    void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                  std::span<TFitnessOutcome> Outcomes) override;
};

class TWorkerPool;

// On the calling thread and a pool of Threads - 1 workers kept from generation to generation.
// Between two chunks of its own the calling thread processes the host's messages, so a window
// stays alive; a shutdown lets the evaluations running finish, starts no more and aborts. A
// generation wakes only as many workers as its measured work pays for; one too small to gain
// from threads at all is evaluated as the serial evaluator does.
class TThreadedEvaluator : public TEvaluator {
public:
    // Work below this, in measured evaluation time, stays on the calling thread: waking the pool
    // costs about as much.
    static constexpr std::chrono::nanoseconds DefaultSerialWork{1'000'000};
    // A worker claims evaluations in chunks of about this much work, so cheap ones do not
    // contend for the next index.
    static constexpr std::chrono::nanoseconds ChunkWork{20'000};
    // A generation takes one thread, the calling one included, per this much measured work, up
    // to Threads.
    static constexpr std::chrono::nanoseconds ThreadWork{25'000};

    explicit TThreadedEvaluator(int Threads, std::chrono::nanoseconds SerialWork = DefaultSerialWork);
    ~TThreadedEvaluator() override;

    int Threads() const { return threads_; }
    void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                  std::span<TFitnessOutcome> Outcomes) override;

private:
    int threads_;
    std::chrono::nanoseconds serialWork_;
    std::unique_ptr<TWorkerPool> pool_;
    // Mean time of one evaluation in the last generation; zero before the first.
    std::chrono::nanoseconds meanEvaluation_{0};
};

// The cores the process may run on (its affinity mask), at least 1.
int AvailableCores();

} // namespace cladogen
