#include "mpi/mpi_run.h"

#include "app/checkpoint.h"
#include "app/headless.h"
#include "core/digest.h"
#include "core/errors.h"
#include "core/host.h"
#include "evolution/evaluator.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/genotype_record.h"
#include "mpi/evaluation_wire.h"

#include <mpi.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <list>
#include <sstream>
#include <thread>
#include <time.h>

namespace cladogen {

namespace {

using TClock = std::chrono::steady_clock;

constexpr int ProtocolVersion = 3;
// The handshake's text has this fixed size in every version, so that any two builds can compare.
constexpr int HandshakeSize = 512;

enum TTag : int {
    TagSettings = 1, // rank 0 -> rank: the population's settings, "name=value" lines
    TagWork, // rank 0 -> rank: the round's number, then a chunk of genotypes
    TagResult, // rank -> rank 0: the round's number, the evaluation's seconds and CPU seconds,
               // then the outcomes
    TagAlive, // rank -> rank 0: still evaluating
    TagFailed, // rank -> rank 0: why this rank cannot go on
    TagStop, // rank 0 -> rank: the run is over
    TagDone, // rank -> rank 0: stopped
};

std::atomic<int> stopSignal{0};

extern "C" void OnLauncherSignal(int signal)
{
    stopSignal = signal;
}

// A SIGINT or SIGTERM on rank 0, whether this file's handler or the checkpoints' caught it. While
// a generation is evaluated it is the checkpoints' stop: the generation goes on, as on threads,
// and is given up only once the host reports the shutdown. Anywhere else it ends the waiting:
// under a launcher it mostly means the launcher is taking the job down, the other ranks with it.
int SignalSeen()
{
    return stopSignal != 0 ? stopSignal.load() : TStopSignals::Received();
}

TMpiTraffic traffic;

// The executable's build id, which the linker derives from its contents; without one, a digest
// of the executable's bytes.
std::string BuildDigest()
{
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& found = *static_cast<std::string*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_NOTE)
                    continue;
                const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
                const auto* end = at + header.p_memsz;
                while (at + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, at, sizeof note);
                    const auto* name = at + sizeof note;
                    const auto* desc = name + ((note.n_namesz + 3) & ~3u);
                    if (desc + note.n_descsz > end)
                        break;
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        for (size_t k = 0; k < note.n_descsz; ++k)
                            found += "0123456789abcdef"[desc[k] >> 4], found += "0123456789abcdef"[desc[k] & 15];
                        return 1;
                    }
                    at = desc + ((note.n_descsz + 3) & ~3u);
                }
            }
            // The first object is the executable: its id or none.
            return 1;
        },
        &id);
    if (!id.empty())
        return id;
    std::ifstream file("/proc/self/exe", std::ios::binary);
    uint64_t hash = Fnv1a(__DATE__ __TIME__, sizeof(__DATE__ __TIME__));
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash = Fnv1a(buffer.data(), static_cast<size_t>(file.gcount()), hash);
    }
    return Hex64(hash);
}

// What the evaluating ranks rebuild the program from: they must be started with the same.
std::string OptionsDigest(const THeadlessOptions& options)
{
    std::string text = options.Seed ? std::to_string(*options.Seed) : std::string("-");
    for (const auto& [name, value] : options.Settings)
        text += '\n' + name + '=' + value;
    for (const auto& [name, value] : options.Extra)
        text += '\n' + name + ' ' + value;
    return Hex64(Fnv1a(text));
}

// Open MPI's mpirun, PMIx (srun --mpi=pmix, prterun) and PMI launchers each set one of these.
bool LaunchedByMpi()
{
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name))
            return true;
    return false;
}

// The calling thread's processor time: the evaluations' own cost, apart from waiting for a core.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string MpiErrorText(int code)
{
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS)
        return "error " + std::to_string(code);
    return std::string(text, static_cast<size_t>(length));
}

void Check(int code, const std::string& what)
{
    if (code != MPI_SUCCESS)
        Fail("MPI could not " + what + ": " + MpiErrorText(code));
}

std::string SettingsText(const TNEATPopulation& population)
{
    std::string text;
    for (const auto& name : PublishedSettingNames())
        text += name + '=' + SettingValue(population, name) + '\n';
    return text;
}

void ApplySettingsText(TNEATPopulation& population, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        std::string error;
        if (equals == std::string::npos || !ApplySetting(population, line.substr(0, equals), line.substr(equals + 1), error))
            Fail("a setting from rank 0 does not apply: " + (error.empty() ? line : error));
    }
}

struct TMessage {
    int Source = 0;
    int Tag = 0;
    std::string Bytes;
};

// A chunk on its way to a rank; the bytes live until the send completes.
struct TPendingSend {
    std::string Bytes;
    MPI_Request Request = MPI_REQUEST_NULL;
};

// One MPI world as the run uses it: its own communicator, errors returned.
class TMpiWorld {
public:
    MPI_Comm Comm = MPI_COMM_NULL;
    int Rank = 0;
    int Size = 1;
    bool Finalized = false;
    // Rank 0's chunks still on their way; MPI must see them complete before it finalizes.
    std::list<TPendingSend> Sends;

    void ReleaseSends()
    {
        for (TPendingSend& send : Sends)
            MPI_Wait(&send.Request, MPI_STATUS_IGNORE);
        Sends.clear();
    }

    // Takes a message from Source (or any) that has come, if one has; fails once a stop signal
    // came, unless the caller looks after stops itself.
    bool Poll(int Source, TMessage& message, bool stopsFail = true)
    {
        int flag = 0;
        MPI_Status status;
        Check(MPI_Iprobe(Source, MPI_ANY_TAG, Comm, &flag, &status), "look for a message");
        if (flag) {
            int count = 0;
            Check(MPI_Get_count(&status, MPI_BYTE, &count), "size a message");
            message.Source = status.MPI_SOURCE;
            message.Tag = status.MPI_TAG;
            message.Bytes.resize(static_cast<size_t>(count));
            Check(MPI_Recv(message.Bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, Comm,
                           MPI_STATUS_IGNORE),
                  "receive a message");
            return true;
        }
        if (stopsFail && SignalSeen() != 0)
            Fail("the run was stopped by signal " + std::to_string(SignalSeen()) +
                 " (an MPI launcher sends one when a rank ends early)");
        return false;
    }

    // Waits for a message from Source (or any), polling so that a stop signal gets through;
    // false when Deadline passed or Wake turned true first.
    // Idle, when given, is called while nothing has come; it returns whether it found work to do,
    // in which case the wait does not sleep. With StopsFail false, a stop signal does not end the
    // wait, but the shutdown it leads to does (returning false), which the caller then looks at.
    bool Wait(int Source, TMessage& message, TClock::time_point deadline = TClock::time_point::max(),
              const std::atomic<bool>* wake = nullptr, const std::function<bool()>& idle = {}, bool stopsFail = true)
    {
        const auto start = TClock::now();
        for (;;) {
            if (Poll(Source, message, stopsFail))
                return true;
            if (idle && idle())
                continue;
            const auto now = TClock::now();
            if (now >= deadline || (wake && wake->load()) || (!stopsFail && Host().Terminated()))
                return false;
            // Yield for up to a millisecond, then sleep: an answer in that time costs no sleep and
            // wake-up, and a yielding thread leaves its core to any thread that has work. On 8
            // and 15 ranks Trailwise's generations ran about a tenth faster than with 200 µs and
            // a fifth faster than with 20 µs; sleeping at once cost half the speed-up.
            if (now - start < std::chrono::microseconds(1000))
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    void Send(int Destination, int Tag, const std::string& bytes)
    {
        Check(MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, Destination, Tag, Comm),
              "send to rank " + std::to_string(Destination));
    }

    void Finalize()
    {
        if (Finalized)
            return;
        Finalized = true;
        if (Comm != MPI_COMM_NULL)
            MPI_Comm_free(&Comm);
        MPI_Finalize();
    }
};

// One thread kept for evaluations, so that the rank's MPI thread stays free to answer and to say
// it is alive during a long evaluation.
class TJobThread {
public:
    TJobThread() = default;
    ~TJobThread()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    void Start(std::function<void()> job)
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { Work(); });
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            error_ = nullptr;
            busy_ = true;
            done_ = false;
        }
        changed_.notify_all();
    }
    // Turns true when the job is done.
    const std::atomic<bool>& Done() const { return done_; }
    // True once the job is done.
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return !busy_; });
    }
    // The job's exception, if it threw.
    void Rethrow()
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void Work()
    {
        BecomeWorkerThread();
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || (busy_ && job_); });
            if (quit_)
                return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            busy_ = false;
            done_ = true;
            changed_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    std::exception_ptr error_;
    bool busy_ = false;
    bool quit_ = false;
    std::atomic<bool> done_{false};
};

// Hands a generation out to the ranks in chunks, each rank kept two chunks ahead (one to evaluate,
// one at hand while its result travels), and evaluates on a thread of rank 0's own meanwhile. A
// generation is a round: opened by BeginStream, its children are handed out while later ones are
// bred; opened by Evaluate, it is whole from the start. Every message of a round carries its
// number, so the results of a round given up (a stream cancelled) are told apart when they come.
class TMpiEvaluator : public TEvaluator {
public:
    TMpiEvaluator(TMpiWorld& world, std::vector<int> threads, TMpiLimits limits)
        : world_(world), threads_(std::move(threads)), limits_(limits), owed_(static_cast<size_t>(world_.Size), 0),
          heard_(static_cast<size_t>(world_.Size))
    {
        for (int rank = 1; rank < world_.Size; ++rank) {
            totalThreads_ += threads_[static_cast<size_t>(rank)];
        }
    }
    ~TMpiEvaluator() override
    {
        try {
            CancelStream();
        } catch (...) {
        }
    }

    void Evaluate(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                  std::span<TFitnessOutcome> Outcomes) override
    {
        CancelStream();
        Open(Population, Outcomes.first(Genotypes.size()));
        std::copy(Genotypes.begin(), Genotypes.end(), round_->Genotypes.begin());
        Complete(Genotypes.size());
    }

    bool BeginStream(TNEATPopulation& Population, std::span<TFitnessOutcome> Outcomes) override
    {
        CancelStream();
        if (Outcomes.empty())
            return false;
        Open(Population, Outcomes);
        return true;
    }

    void Submit(size_t Index, TGenotype& Genotype) override
    {
        TRound* round = round_.get();
        // In index order only; one out of order, or past the stream's end, waits for FinishStream.
        if (!round || round->Closed || Index != round->Published.load(std::memory_order_relaxed) ||
            Index >= round->Genotypes.size())
            return;
        const auto entered = TClock::now();
        round->Genotypes[Index] = &Genotype;
        round->Published.store(Index + 1, std::memory_order_release);
        round->Signal();
        // What the ranks sent meanwhile, and a chunk for each rank that has room.
        TMessage message;
        while (world_.Poll(MPI_ANY_SOURCE, message, false))
            Received(message);
        TopUp();
        CheckSilence();
        round->Seconds += std::chrono::duration<double>(TClock::now() - entered).count();
    }

    void FinishStream(TNEATPopulation& Population, std::span<TGenotype* const> Genotypes,
                      std::span<TFitnessOutcome> Outcomes) override
    {
        if (!round_) {
            Evaluate(Population, Genotypes, Outcomes);
            return;
        }
        TRound& round = *round_;
        const size_t streamed = std::min(Genotypes.size(), round.Genotypes.size());
        for (size_t i = round.Published.load(std::memory_order_relaxed); i < streamed; ++i)
            round.Genotypes[i] = Genotypes[i];
        Complete(streamed);
        // More genotypes than the stream was opened for: the rest as a generation of their own.
        if (streamed < Genotypes.size())
            Evaluate(Population, Genotypes.subspan(streamed), Outcomes.subspan(streamed));
    }

    void CancelStream() override
    {
        if (!round_)
            return;
        // Rank 0's thread stops; what the ranks still evaluate comes back under this round's
        // number and is dropped.
        StopLocal(*round_);
        round_.reset();
    }

private:
    struct TRound {
        uint32_t Number = 0;
        TNEATPopulation* Population = nullptr;
        std::span<TFitnessOutcome> Outcomes;
        // Indexes below Published may be handed out; once Closed, Final is the number of them.
        std::vector<TGenotype*> Genotypes;
        std::atomic<size_t> Published{0};
        std::atomic<bool> Closed{false};
        size_t Final = 0;
        // Counts publications, the closing and a stop; rank 0's thread, finding nothing to take,
        // waits for it to move, spinning first, then asleep (Sleepers), woken only when it sleeps.
        std::atomic<uint32_t> Signals{0};
        std::atomic<int> Sleepers{0};
        // Indexes are claimed from Next in order, by the chunks and by rank 0's thread alike.
        std::atomic<size_t> Next{0};
        // The lowest index that failed: nothing above it is wanted any more.
        std::atomic<size_t> LowestFailure{SIZE_MAX};
        size_t Base = 1; // the largest share of one thread in a chunk
        int Owing = 0; // chunks of this round not answered yet
        double LocalSeconds = 0;
        double LocalCpuSeconds = 0;
        // Of the evaluations the waiting thread made itself.
        double HereSeconds = 0;
        double HereCpuSeconds = 0;
        double Seconds = 0; // spent in the evaluator's calls

        void Signal()
        {
            Signals.fetch_add(1);
            if (Sleepers.load() > 0)
                Signals.notify_all();
        }
        void AwaitSignal(uint32_t signals)
        {
            for (int i = 0; i < 4000; ++i) {
                if (Signals.load(std::memory_order_acquire) != signals)
                    return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#else
                std::this_thread::yield();
#endif
            }
            Sleepers.fetch_add(1);
            Signals.wait(signals);
            Sleepers.fetch_sub(1);
        }
        void FailedAt(size_t index)
        {
            size_t lowest = LowestFailure.load();
            while (index < lowest && !LowestFailure.compare_exchange_weak(lowest, index)) {}
        }
    };

    void Open(TNEATPopulation& population, std::span<TFitnessOutcome> outcomes)
    {
        const auto start = TClock::now();
        ++traffic.Generations;
        SyncSettings(population);
        round_ = std::make_unique<TRound>();
        TRound& round = *round_;
        round.Number = ++rounds_;
        round.Population = &population;
        round.Outcomes = outcomes;
        round.Genotypes.assign(outcomes.size(), nullptr);
        // About four chunks per thread, so that a slow evaluation does not hold the generation up.
        round.Base = std::max<size_t>(1, outcomes.size() / (4 * static_cast<size_t>(totalThreads_ + 1)));
        local_.Start([this, &round] { EvaluateLocally(round); });
        round.Seconds += std::chrono::duration<double>(TClock::now() - start).count();
    }

    // Child I of the round evaluated on this thread, a failure kept for the reduction; returns
    // the seconds it took.
    static double EvaluateOne(TRound& round, size_t i)
    {
        const auto begun = TClock::now();
        TFitnessOutcome& outcome = round.Outcomes[i];
        try {
            outcome.Fitness = round.Population->OnCalculateFitness(*round.Population, *round.Genotypes[i]);
        } catch (...) {
            outcome.Error = std::current_exception();
        }
        if (outcome.Error || !ValidFitness(outcome.Fitness))
            round.FailedAt(i);
        return std::chrono::duration<double>(TClock::now() - begun).count();
    }

    // Rank 0's own evaluations, one index at a time as they are published.
    void EvaluateLocally(TRound& round)
    {
        const double cpuStart = ThreadCpuSeconds();
        for (;;) {
            const uint32_t signals = round.Signals.load();
            // Closed first: once it is, Published is the whole round.
            const bool closed = round.Closed.load();
            size_t i = round.Next.load();
            const size_t published = round.Published.load(std::memory_order_acquire);
            if (i >= round.LowestFailure.load() || (i >= published && closed))
                break;
            if (i >= published) {
                round.AwaitSignal(signals);
                continue;
            }
            if (!round.Next.compare_exchange_weak(i, i + 1))
                continue;
            round.LocalSeconds += EvaluateOne(round, i);
        }
        round.LocalCpuSeconds = ThreadCpuSeconds() - cpuStart;
    }

    // Whether every rank has two chunks in hand.
    bool RanksFull() const
    {
        for (int rank = 1; rank < world_.Size; ++rank)
            if (owed_[static_cast<size_t>(rank)] < 2)
                return false;
        return true;
    }

    // One more child of the closed round evaluated on the calling thread, unless none is left or
    // the program shuts down.
    bool EvaluateHere(TRound& round)
    {
        if (Host().Terminated())
            return false;
        size_t i = round.Next.load();
        do {
            if (i >= round.Final || i >= round.LowestFailure.load())
                return false;
        } while (!round.Next.compare_exchange_weak(i, i + 1));
        const double cpuStart = ThreadCpuSeconds();
        round.HereSeconds += EvaluateOne(round, i);
        round.HereCpuSeconds += ThreadCpuSeconds() - cpuStart;
        return true;
    }

    void StopLocal(TRound& round)
    {
        if (local_.Done())
            return;
        round.LowestFailure = 0;
        round.Signal();
        while (!local_.WaitFor(std::chrono::milliseconds(100))) {}
    }

    // Publishes the whole round (Count indexes) and waits until every one is evaluated, or one
    // failed and none below it is still evaluated.
    void Complete(size_t count)
    {
        TRound& round = *round_;
        const auto entered = TClock::now();
        // Settings changed while the round was bred go out before the chunks that remain.
        SyncSettings(*round.Population);
        round.Final = count;
        round.Published.store(count, std::memory_order_release);
        round.Closed = true;
        round.Signal();
        // On every way out rank 0's thread has stopped: it works on this generation's genotypes.
        struct TStopLocal {
            TMpiEvaluator& evaluator;
            ~TStopLocal()
            {
                if (evaluator.round_)
                    evaluator.StopLocal(*evaluator.round_);
            }
        } stopLocal{*this};
        TopUp();
        // Waiting, rank 0 matches the bred children to their species for the species step, and
        // evaluates children itself while every rank has its two chunks.
        TNEATPopulation& population = *round.Population;
        const std::function<bool()> idle = [this, &population, &round] {
            return population.MatchSpeciesAhead() || (RanksFull() && EvaluateHere(round));
        };
        TMessage message;
        while (round.Owing > 0 || !local_.Done() || Claimable(round)) {
            // As on threads: a shutdown starts no more evaluations here, leaves what the ranks
            // still evaluate unheard, and aborts once rank 0's own has ended.
            if (Host().Terminated())
                Abort();
            const std::atomic<bool>* wake = round.Owing > 0 || Claimable(round) ? nullptr : &local_.Done();
            if (world_.Wait(MPI_ANY_SOURCE, message, TClock::now() + limits_.Heartbeat, wake, idle, false))
                Received(message);
            TopUp();
            CheckSilence();
        }
        local_.Rethrow();
        world_.ReleaseSends();
        const size_t evaluated = std::min(round.Next.load(), count);
        traffic.Evaluations += static_cast<int64_t>(evaluated);
        traffic.SecondsWorking += round.LocalSeconds + round.HereSeconds;
        traffic.CpuSecondsWorking += round.LocalCpuSeconds + round.HereCpuSeconds;
        round.Seconds += std::chrono::duration<double>(TClock::now() - entered).count();
        traffic.SecondsEvaluating += round.Seconds;
        round_.reset();
    }

    // Whether a chunk may still be claimed: indexes left below the failure, none of them claimed.
    static bool Claimable(const TRound& round)
    {
        const size_t next = round.Next.load();
        return round.Closed && next < round.Final && next < round.LowestFailure.load();
    }

    // Sends every rank that has room a chunk, as long as there are published indexes to claim.
    // While the round is bred, a rank that has nothing to do takes what there is, one that
    // still has a chunk waits for a whole one.
    void TopUp()
    {
        TRound* round = round_.get();
        if (!round)
            return;
        for (int pass = 0; pass < 2; ++pass)
            for (int rank = 1; rank < world_.Size; ++rank)
                if (owed_[static_cast<size_t>(rank)] == pass && !HandOut(*round, rank))
                    return;
    }

    bool HandOut(TRound& round, int rank)
    {
        const bool closed = round.Closed;
        const size_t limit = closed ? round.Final : round.Published.load(std::memory_order_acquire);
        const size_t count = round.Genotypes.size();
        const auto threads = static_cast<size_t>(threads_[static_cast<size_t>(rank)]);
        size_t first = round.Next.load();
        size_t end = 0;
        do {
            if (first >= limit || first >= round.LowestFailure.load())
                return false;
            // Chunks shrink as the generation runs out, so that the ranks finish it together.
            const size_t share =
                std::clamp<size_t>((count - first) / (4 * static_cast<size_t>(totalThreads_ + 1)), 1, round.Base);
            end = first + share * threads;
            if (end > limit) {
                if (!closed && owed_[static_cast<size_t>(rank)] > 0)
                    return false;
                end = limit;
            }
        } while (!round.Next.compare_exchange_weak(first, end));
        const auto coding = TClock::now();
        TWireWriter writer;
        writer.U32(round.Number);
        TPendingSend& send = world_.Sends.emplace_back();
        send.Bytes = writer.Take();
        send.Bytes += EncodeWork(static_cast<uint32_t>(first),
                                 std::span<TGenotype* const>(round.Genotypes).subspan(first, end - first));
        traffic.SecondsCoding += std::chrono::duration<double>(TClock::now() - coding).count();
        traffic.BytesSent += static_cast<int64_t>(send.Bytes.size());
        Check(MPI_Isend(send.Bytes.data(), static_cast<int>(send.Bytes.size()), MPI_BYTE, rank, TagWork, world_.Comm,
                        &send.Request),
              "send genotypes to rank " + std::to_string(rank));
        if (owed_[static_cast<size_t>(rank)]++ == 0)
            heard_[static_cast<size_t>(rank)] = TClock::now();
        ++round.Owing;
        ReleaseCompletedSends();
        return true;
    }

    // A message of a rank, in the round it belongs to.
    void Received(const TMessage& message)
    {
        const auto source = static_cast<size_t>(message.Source);
        heard_[source] = TClock::now();
        if (message.Tag == TagFailed)
            Fail("rank " + std::to_string(message.Source) + " failed: " + message.Bytes);
        if (message.Tag == TagAlive)
            return;
        if (message.Tag != TagResult)
            Fail("rank " + std::to_string(message.Source) + " sent a message of an unknown kind (" +
                 std::to_string(message.Tag) + ")");
        traffic.BytesReceived += static_cast<int64_t>(message.Bytes.size());
        --owed_[source];
        const auto coding = TClock::now();
        TWireReader header(message.Bytes);
        const uint32_t number = header.U32();
        traffic.SecondsWorking += header.F64();
        traffic.CpuSecondsWorking += header.F64();
        TRound* round = round_.get();
        if (!round || number != round->Number)
            return;
        --round->Owing;
        const auto [first, length] =
            DecodeResults(std::string_view(message.Bytes).substr(sizeof(uint32_t) + 2 * sizeof(double)),
                          round->Genotypes, round->Outcomes);
        traffic.SecondsCoding += std::chrono::duration<double>(TClock::now() - coding).count();
        for (size_t i = first; i < first + length; ++i)
            if (round->Outcomes[i].Error || !ValidFitness(round->Outcomes[i].Fitness)) {
                round->FailedAt(i);
                break;
            }
    }

    // The sends MPI has completed, so that a long stream does not keep every chunk's bytes.
    void ReleaseCompletedSends()
    {
        while (!world_.Sends.empty()) {
            int done = 0;
            MPI_Test(&world_.Sends.front().Request, &done, MPI_STATUS_IGNORE);
            if (!done)
                return;
            world_.Sends.pop_front();
        }
    }

    void SyncSettings(const TNEATPopulation& population)
    {
        std::string text = SettingsText(population);
        if (text == sentSettings_)
            return;
        for (int rank = 1; rank < world_.Size; ++rank) {
            world_.Send(rank, TagSettings, text);
            traffic.BytesSent += static_cast<int64_t>(text.size());
        }
        sentSettings_ = std::move(text);
    }

    void CheckSilence() const
    {
        const auto now = TClock::now();
        for (int rank = 1; rank < world_.Size; ++rank)
            if (owed_[static_cast<size_t>(rank)] > 0 && now - heard_[static_cast<size_t>(rank)] > limits_.SilenceLimit)
                Fail("rank " + std::to_string(rank) + " stopped answering: no word from it in " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits_.SilenceLimit).count()) +
                     " s");
    }

    TMpiWorld& world_;
    std::vector<int> threads_;  // per rank; rank 0's is unused
    TMpiLimits limits_;
    std::string sentSettings_;
    int totalThreads_ = 0; // of the evaluating ranks
    // Per rank, across rounds: chunks sent and not answered, and when it last said something.
    std::vector<int> owed_;
    std::vector<TClock::time_point> heard_;
    uint32_t rounds_ = 0;
    std::unique_ptr<TRound> round_;
    TJobThread local_;
};

class TMpiRun : public TDistributedRun {
public:
    TMpiRun(TMpiWorld world, std::vector<int> threads, TMpiLimits limits)
        : world_(world), threads_(std::move(threads)), limits_(limits)
    {
    }
    ~TMpiRun() override
    {
        if (!world_.Finalized && SignalSeen() == 0)
            world_.Finalize();
    }

    bool Leads() const override { return world_.Rank == 0; }

    std::unique_ptr<TEvaluator> Evaluator() override
    {
        return std::make_unique<TMpiEvaluator>(world_, threads_, limits_);
    }

    void Finish() override
    {
        if (world_.Finalized)
            return;
        // The launcher is taking the ranks down: none of them answers any more.
        if (SignalSeen() != 0)
            return;
        const auto entered = TClock::now();
        try {
            for (int rank = 1; rank < world_.Size; ++rank)
                world_.Send(rank, TagStop, {});
            // Every rank answers what it still had, then says goodbye.
            std::vector<bool> done(static_cast<size_t>(world_.Size), false);
            int remaining = world_.Size - 1;
            auto deadline = TClock::now() + limits_.SilenceLimit;
            TMessage message;
            while (remaining > 0) {
                if (!world_.Wait(MPI_ANY_SOURCE, message, deadline)) {
                    std::string ranks;
                    for (int rank = 1; rank < world_.Size; ++rank)
                        if (!done[static_cast<size_t>(rank)])
                            ranks += (ranks.empty() ? "" : ", ") + std::to_string(rank);
                    std::fprintf(stderr, "MPI: rank(s) %s did not stop; ending them\n", ranks.c_str());
                    MPI_Abort(MPI_COMM_WORLD, 1);
                }
                deadline = TClock::now() + limits_.SilenceLimit;
                if (message.Tag == TagDone && !done[static_cast<size_t>(message.Source)]) {
                    done[static_cast<size_t>(message.Source)] = true;
                    --remaining;
                }
            }
            world_.ReleaseSends();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "MPI: %s\n", error.what());
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        world_.Finalize();
        traffic.SecondsFinishing = std::chrono::duration<double>(TClock::now() - entered).count();
    }

    // Chunks are decoded while the one before is evaluated; settings apply between chunks, in the
    // order they came.
    int Serve(THeadlessApp* App, const std::string& SetupError) override
    {
        int status = 0;
        bool failed = false;
        auto fail = [&](const std::string& why) {
            if (!failed)
                world_.Send(0, TagFailed, why);
            failed = true;
            status = 1;
        };
        try {
            if (!App)
                fail(SetupError);
            std::unique_ptr<TEvaluator> evaluator;
            if (App) {
                const int threads = App->Population().Threads;
                if (threads > 1)
                    evaluator = std::make_unique<TThreadedEvaluator>(threads);
                else
                    evaluator = std::make_unique<TSerialEvaluator>();
            }
            std::deque<TQueued> queue;
            std::unique_ptr<TRunning> running;
            TMessage message;
            // When rank 0 last heard from this rank, as far as this rank knows.
            auto lastWord = TClock::now();
            for (;;) {
                try {
                    if (running && running->Started && runner_.Done()) {
                        runner_.Rethrow();
                        world_.Send(0, TagResult, Finished(*running));
                        lastWord = TClock::now();
                        running.reset();
                    }
                    while (!running && !queue.empty() && !failed) {
                        TQueued next = std::move(queue.front());
                        queue.pop_front();
                        if (!next.Work) {
                            ApplySettingsText(App->Population(), next.Bytes);
                            continue;
                        }
                        running = Start(App->Population(), *evaluator, std::move(next));
                    }
                } catch (const std::exception& error) {
                    running.reset();
                    queue.clear();
                    fail(error.what());
                }
                if (running && std::ranges::any_of(queue, [](const TQueued& q) { return q.Work; })) {
                    // The next chunk is at hand: wait for this one without keeping a core busy
                    // with polling, which the evaluations of a full node need.
                    if (!runner_.WaitFor(limits_.Heartbeat))
                        world_.Send(0, TagAlive, {});
                    continue;
                }
                if (running) {
                    // The evaluation thread says when it is done; rank 0's messages meanwhile
                    // (the next chunk, settings, stop) can wait a millisecond, so no core polls.
                    if (!world_.Poll(0, message)) {
                        if (!runner_.WaitFor(std::chrono::milliseconds(1)) &&
                            TClock::now() - lastWord >= limits_.Heartbeat) {
                            world_.Send(0, TagAlive, {});
                            lastWord = TClock::now();
                        }
                        continue;
                    }
                } else {
                    world_.Wait(0, message);
                }
                if (message.Tag == TagStop)
                    break;
                if (failed)
                    continue;
                try {
                    if (message.Tag != TagSettings && message.Tag != TagWork)
                        Fail("rank 0 sent a message of an unknown kind (" + std::to_string(message.Tag) + ")");
                    // The round a chunk belongs to goes back with its results.
                    uint32_t round = 0;
                    if (message.Tag == TagWork) {
                        round = TWireReader(message.Bytes).U32();
                        message.Bytes.erase(0, sizeof round);
                    }
                    TQueued queued{message.Tag == TagWork, std::move(message.Bytes), {}, round};
                    // Decoded now, unless settings still to apply may change how it reads.
                    const bool settingsAhead = std::ranges::any_of(queue, [](const TQueued& q) { return !q.Work; });
                    if (queued.Work && !settingsAhead) {
                        queued.Chunk = std::make_unique<TWorkChunk>(DecodeWork(queued.Bytes, App->Population()));
                        queued.Bytes.clear();
                    }
                    queue.push_back(std::move(queued));
                } catch (const std::exception& error) {
                    fail(error.what());
                }
            }
            // What still runs cannot be stopped; it finishes unheard.
            while (running && running->Started && !runner_.WaitFor(limits_.Heartbeat)) {
            }
            world_.Send(0, TagDone, {});
        } catch (const std::exception& error) {
            // MPI itself failed: nobody can be told.
            std::fprintf(stderr, "rank %d: %s\n", world_.Rank, error.what());
            if (stopSignal == 0)
                MPI_Abort(MPI_COMM_WORLD, 1);
            return 1;
        }
        world_.Finalize();
        return status;
    }

private:
    // A message of rank 0 waiting its turn: settings, or a chunk (decoded as soon as it may be).
    struct TQueued {
        bool Work = false;
        std::string Bytes;
        std::unique_ptr<TWorkChunk> Chunk;
        uint32_t Round = 0;
    };

    struct TRunning {
        std::unique_ptr<TWorkChunk> Chunk;
        std::vector<TGenotype*> Genotypes;
        std::vector<TFitnessOutcome> Outcomes;
        TClock::time_point Begun;
        double CpuSeconds = 0;
        bool Started = false;
        uint32_t Round = 0;
    };

    // Starts the chunk on the evaluation thread.
    std::unique_ptr<TRunning> Start(TNEATPopulation& population, TEvaluator& evaluator, TQueued queued)
    {
        auto running = std::make_unique<TRunning>();
        running->Chunk = queued.Chunk ? std::move(queued.Chunk)
                                      : std::make_unique<TWorkChunk>(DecodeWork(queued.Bytes, population));
        for (auto& genotype : running->Chunk->Genotypes)
            running->Genotypes.push_back(genotype.get());
        running->Outcomes.resize(running->Genotypes.size());
        running->Round = queued.Round;
        running->Begun = TClock::now();
        TRunning* job = running.get();
        runner_.Start([job, &population, &evaluator] {
            const double cpuStart = ThreadCpuSeconds();
            evaluator.Evaluate(population, job->Genotypes, job->Outcomes);
            job->CpuSeconds = ThreadCpuSeconds() - cpuStart;
        });
        running->Started = true;
        return running;
    }

    // The result message of a finished chunk: its round, the evaluation's seconds and processor
    // seconds, then the outcomes.
    static std::string Finished(const TRunning& running)
    {
        TWireWriter writer;
        writer.U32(running.Round);
        writer.F64(std::chrono::duration<double>(TClock::now() - running.Begun).count());
        writer.F64(running.CpuSeconds);
        return writer.Take() + EncodeResults(*running.Chunk, running.Outcomes);
    }

    TMpiWorld world_;
    std::vector<int> threads_;
    TMpiLimits limits_;
    TJobThread runner_;
};

std::string HandshakeText(const THeadlessProgram& program, const THeadlessOptions& options, int threads)
{
    std::string text = "cladogen-mpi " + std::to_string(ProtocolVersion) + "\nprogram " + program.Info.Name +
                       "\nbuild " + BuildDigest() + "\nrecord " + std::to_string(GenotypeRecordVersion) +
                       "\noptions " + OptionsDigest(options) + "\nthreads " + std::to_string(threads) + "\n";
    text.resize(HandshakeSize - 1, '\0');
    return text;
}

std::string Field(const std::string& text, const std::string& name)
{
    const std::string key = name + ' ';
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, key.size(), key) == 0)
            return text.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

// Why rank Rank cannot take part, or "".
std::string Mismatch(const std::string& mine, const std::string& theirs, int rank, const std::string& program)
{
    const std::string who = "rank " + std::to_string(rank);
    if (Field(theirs, "program") != Field(mine, "program"))
        return who + " runs " + (Field(theirs, "program").empty() ? "another program" : Field(theirs, "program")) +
               ", not " + program + ": every rank must run the same program";
    if (theirs.rfind("cladogen-mpi " + std::to_string(ProtocolVersion) + "\n", 0) != 0 ||
        Field(theirs, "build") != Field(mine, "build") || Field(theirs, "record") != Field(mine, "record"))
        return who + " runs another build of " + program + " (build " + Field(theirs, "build") + ", not " +
               Field(mine, "build") + "): every rank must run the same build";
    if (Field(theirs, "options") != Field(mine, "options"))
        return who + " was started with other options (--seed, --set or " + program +
               "'s own): every rank needs the same";
    return {};
}

TDistributedStart StartMpi(const THeadlessProgram& program, const THeadlessOptions& options)
{
    const auto entered = TClock::now();
    traffic = TMpiTraffic{};
    const auto started = [&] {
        traffic.SecondsStarting = std::chrono::duration<double>(TClock::now() - entered).count();
    };
    TDistributedStart start;
    if (!LaunchedByMpi()) {
        start.Note = "--mpi without an MPI launcher (mpirun, srun); the run is serial";
        return start;
    }
    int provided = 0;
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized)
        Check(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided), "start");
    TMpiWorld world;
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    Check(MPI_Comm_dup(MPI_COMM_WORLD, &world.Comm), "make a communicator");
    MPI_Comm_set_errhandler(world.Comm, MPI_ERRORS_RETURN);
    MPI_Comm_rank(world.Comm, &world.Rank);
    MPI_Comm_size(world.Comm, &world.Size);
    if (world.Size == 1) {
        world.Finalize();
        start.Note = "--mpi in a single process; the run is serial";
        started();
        return start;
    }

    const int threads = options.Threads == 0 ? 1 : options.Threads;
    const std::string mine = HandshakeText(program, options, threads);
    std::vector<char> all(world.Rank == 0 ? static_cast<size_t>(world.Size) * HandshakeSize : 0);
    std::string gathered(HandshakeSize, '\0');
    std::memcpy(gathered.data(), mine.data(), mine.size());
    Check(MPI_Gather(gathered.data(), HandshakeSize, MPI_CHAR, all.data(), HandshakeSize, MPI_CHAR, 0, world.Comm),
          "shake hands");
    std::vector<int> rankThreads(static_cast<size_t>(world.Size), 1);
    std::string refusal;
    if (world.Rank == 0) {
        for (int rank = 1; rank < world.Size && refusal.empty(); ++rank) {
            std::string theirs(all.data() + static_cast<size_t>(rank) * HandshakeSize, HandshakeSize - 1);
            theirs.resize(std::strlen(theirs.c_str()));
            refusal = Mismatch(mine.c_str(), theirs, rank, program.Info.Name);
            rankThreads[static_cast<size_t>(rank)] = std::clamp(std::atoi(Field(theirs, "threads").c_str()), 1, 1024);
        }
    }
    int refused = refusal.empty() ? 0 : 1;
    Check(MPI_Bcast(&refused, 1, MPI_INT, 0, world.Comm), "shake hands");
    if (refused) {
        // Said before the ranks part: once they have, the launcher may end this process, the
        // other ranks' exit status being 2 as well.
        if (world.Rank == 0)
            std::cerr << (program.Info.Name + ": " + refusal + "\n") << std::flush;
        world.Finalize();
        start.Status = 2;
        return start;
    }
    if (world.Rank == 0) {
        stopSignal = 0;
        std::signal(SIGTERM, OnLauncherSignal);
        std::signal(SIGINT, OnLauncherSignal);
        traffic.Ranks = world.Size;
        started();
    }
    start.Run = std::make_unique<TMpiRun>(world, std::move(rankThreads), MpiLimits());
    return start;
}

} // namespace

void InstallMpiLauncher()
{
    SetDistributedLauncher(StartMpi);
}

TMpiLimits& MpiLimits()
{
    static TMpiLimits limits;
    return limits;
}

const TMpiTraffic& MpiTraffic()
{
    return traffic;
}

} // namespace cladogen
