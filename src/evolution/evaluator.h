// How a generation's genotypes get their fitness. An evaluator only fills one outcome per
// genotype; the population then reduces the outcomes in index order (evaluation count, sums,
// best individual, first failure), so the run never depends on which evaluator did the work or
// on how many threads or processes it used.
//
// A fitness callback that runs on threads touches only its genotype and state of its own (a
// simulator per call), never the window, and never draws from the process-wide random generator;
// of its genotype it changes only the network's values and Tag (see TOnCalculateFitness).
#pragma once

#include <chrono>
#include <exception>
#include <functional>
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

    // Evaluation while a generation is bred. BeginStream tells whether this evaluator takes the
    // genotypes of the next generation one by one as they are bred, into Outcomes (one per place
    // of the generation). Submit hands over the genotype of an index, in index order; the
    // genotype is not changed any more, and evaluation may begin at once. FinishStream then does
    // what Evaluate does for the whole generation (as long as Outcomes), the submitted genotypes
    // included. CancelStream drops the stream, returning once no evaluation of it runs. The
    // default takes no stream: the generation is evaluated by Evaluate once bred.
    virtual bool BeginStream(TNEATPopulation& Population, std::span<TFitnessOutcome> Outcomes);
    virtual void Submit(size_t Index, TGenotype& Genotype);
    virtual void FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                              std::span<TFitnessOutcome> Outcomes);
    virtual void CancelStream();
};

// On the calling thread, in index order, with the host's pending messages processed and the
// shutdown checked after every evaluation.
class TSerialEvaluator : public TEvaluator {
public:
    void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                  std::span<TFitnessOutcome> Outcomes) override;
};

class TWorkerPool;
struct TGenerationJob;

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
    // A generation whose measured work is worth threads is streamed: the workers evaluate the
    // first children while the later ones are bred.
    bool BeginStream(TNEATPopulation& Population, std::span<TFitnessOutcome> Outcomes) override;
    void Submit(size_t Index, TGenotype& Genotype) override;
    void FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                      std::span<TFitnessOutcome> Outcomes) override;
    void CancelStream() override;
    // Task(0) ... Task(Count - 1) on the calling thread and the workers, returning when all are
    // done with the time the tasks took, summed over the threads; the first error a task raised
    // is passed on. For pure work of the generation's own (no random draws, no pool), worth
    // threads only at some tenths of a millisecond in all.
    std::chrono::nanoseconds ForEach(size_t Count, const std::function<void(size_t)>& Task);

private:
    // A job for Outcomes with the indexes below First done, its workers started for Expected
    // evaluations.
    std::shared_ptr<TGenerationJob> StartJob(TNEATPopulation& Population, std::span<TFitnessOutcome> Outcomes,
                                             size_t First, size_t Expected);
    // Takes part in the closed job until it is done; throws EAbort on a shutdown.
    void Finish(TGenerationJob& Job);

    int threads_;
    std::chrono::nanoseconds serialWork_;
    std::unique_ptr<TWorkerPool> pool_;
    // Mean time of one evaluation in the last generation; zero before the first.
    std::chrono::nanoseconds meanEvaluation_{0};
    std::shared_ptr<TGenerationJob> stream_;
};

// The cores the process may run on (its affinity mask), at least 1.
int AvailableCores();

} // namespace cladogen
