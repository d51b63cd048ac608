#include "app/checkpoint.h"

#include "core/digest.h"
#include "core/format.h"
#include "core/host.h"
#include "core/output_file.h"
#include "core/state_stream.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace cladogen {

namespace {

// Lock-free, so safe in a handler, and ordered between threads: the signal may arrive on any
// thread (an evaluation thread, say) and be read on another.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
unsigned stopGraceSeconds = 5;

// A second signal ends the process at once; so does the grace running out twice, once to stop
// within the generation (every headless host reports the shutdown) and once more when even that
// did not end it. Temporary files go first.
extern "C" void OnStopSignal(int Signal)
{
    if (Signal == SIGALRM) {
        if (receivedSignal == 0)
            return;
        if (!UrgentStopRequested()) {
            RequestUrgentStop();
            ::alarm(stopGraceSeconds);
            return;
        }
        Signal = receivedSignal;
    } else if (int none = 0; receivedSignal.compare_exchange_strong(none, Signal)) {
        ::alarm(stopGraceSeconds);
        return;
    }
    RemoveTemporaryFiles();
    _exit(128 + Signal);
}

} // namespace

namespace {

const char* NativeByteOrder()
{
    return std::endian::native == std::endian::little ? "little" : "big";
}

} // namespace

namespace {

// The checkpoint's text from the state's pieces, into Text.
void CheckpointText(std::string& Text, const std::string& Program, std::span<const std::string> State, bool Bytes)
{
    Text.clear();
    Text += CheckpointFormat;
    Text += ' ';
    Text += Bytes ? std::to_string(CheckpointBytesVersion) + " " + Program + " " + NativeByteOrder()
                  : std::to_string(CheckpointVersion) + " " + Program;
    Text += '\n';
    uint64_t sum = Fnv1aStart;
    for (const std::string& piece : State) {
        Text += piece;
        sum = Fnv1a(piece.data(), piece.size(), sum);
    }
    Text += "checksum ";
    Text += Hex64(sum);
    Text += "\nend\n";
}

void WriteCheckpointText(const std::string& Path, const std::string& Text)
{
    // A regular file is replaced through a synced file beside it, so a crash leaves the previous
    // checkpoint whole.
    std::string error;
    if (!WriteOutputFile(Path, Text, error))
        throw std::runtime_error("cannot write the checkpoint " + Path + ": " + error);
}

} // namespace

void WriteCheckpointFile(const std::string& Path, const std::string& Program, const std::string& State, bool Bytes)
{
    std::string text;
    CheckpointText(text, Program, std::span(&State, 1), Bytes);
    WriteCheckpointText(Path, text);
}

TCheckpointWriter::~TCheckpointWriter()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TCheckpointWriter::WriteJob(TJob& Job)
{
    CheckpointText(text_, Job.Program, Job.State.Pieces(), Job.Bytes);
    WriteCheckpointText(Job.Path, text_);
}

void TCheckpointWriter::Recycle(TStatePieces&& State)
{
    // One spare is enough for one being filled while another is written; more would only hold
    // memory (a state of a large population runs to tens of megabytes).
    if (spare_.empty()) {
        State.Clear();
        spare_.push_back(std::move(State));
    }
}

void TCheckpointWriter::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_)
            return;
        TJob job = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            WriteJob(job);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        Recycle(std::move(job.State));
        busy_ = false;
        if (failure && !failure_)
            failure_ = failure;
        changed_.notify_all();
    }
}

void TCheckpointWriter::Write(const std::string& Path, const std::string& Program, TStatePieces State, bool Bytes)
{
    // Only a regular file that is there already goes to the thread: a new file's mode comes from
    // the umask, which reading changes for a moment, under the feet of files the run creates.
    std::error_code error;
    if (!std::filesystem::is_regular_file(Path, error)) {
        Wait();
        TJob job{Path, Program, std::move(State), Bytes};
        WriteJob(job);
        std::lock_guard lock(mutex_);
        Recycle(std::move(job.State));
        return;
    }
    // Started before anything waits for it: a thread that cannot start fails here, at once.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Work(); });
    {
        std::lock_guard lock(mutex_);
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        // The state it replaces is not written any more.
        if (pending_)
            Recycle(std::move(pending_->State));
        pending_ = TJob{Path, Program, std::move(State), Bytes};
    }
    changed_.notify_all();
}

void TCheckpointWriter::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

TStatePieces TCheckpointWriter::Buffer()
{
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    TStatePieces state = std::move(spare_.back());
    spare_.pop_back();
    return state;
}

std::string ReadCheckpointFile(const std::string& Path, const std::string& Program)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw EStateError(Path + ": cannot read the checkpoint: " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const size_t headEnd = text.find('\n');
    std::istringstream head(text.substr(0, headEnd));
    std::string format, version, program, order, rest;
    head >> format >> version >> program;
    if (format != CheckpointFormat)
        throw EStateError(Path + ": not a checkpoint (it does not begin with \"" + CheckpointFormat + "\")");
    const bool bytes = version == std::to_string(CheckpointBytesVersion);
    if (version != std::to_string(CheckpointVersion) && !bytes)
        throw EStateError(Path + ": a checkpoint of format version " + version + "; this program reads versions " +
                          std::to_string(CheckpointVersion) + " and " + std::to_string(CheckpointBytesVersion));
    if (bytes)
        head >> order;
    if (head >> rest || program.empty() || (bytes && order != "little" && order != "big"))
        throw EStateError(Path + ": the first line of the checkpoint is damaged");
    if (bytes && order != NativeByteOrder())
        throw EStateError(Path + ": a checkpoint written on a machine of " + order +
                          "-endian byte order; this one is " + NativeByteOrder() + "-endian");
    if (program != Program)
        throw EStateError(Path + ": a checkpoint of " + program + ", not of " + Program);
    const std::string tail = "\nend\n";
    if (headEnd == std::string::npos || text.size() < tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        throw EStateError(Path + ": the checkpoint is truncated (it does not end with \"end\")");
    const size_t sumStart = text.rfind("\nchecksum ", text.size() - tail.size());
    if (sumStart == std::string::npos || sumStart < headEnd)
        throw EStateError(Path + ": the checkpoint is damaged (its checksum line is missing)");
    const std::string state = text.substr(headEnd + 1, sumStart + 1 - (headEnd + 1));
    const std::string sum = text.substr(sumStart + 10, text.size() - tail.size() - (sumStart + 10));
    if (sum != Hex64(Fnv1a(state)))
        throw EStateError(Path + ": the checkpoint is corrupted (its checksum does not match its contents)");
    return state;
}

void DescribeCheckpointSeries(TStateIO& IO, THeadlessOptions& Options, TCheckpointSeries& Series)
{
    IO.Field("runs", {Options.Runs});
    const auto seedWord = [](const std::optional<uint64_t>& seed) {
        return seed ? std::to_string(*seed) : std::string("none");
    };
    std::string seed = seedWord(Options.Seed);
    std::string recorderSeed = seedWord(Series.RecorderSeed);
    IO.Line("seed", {TStateField(seed), TStateField(recorderSeed)});
    if (IO.Reading()) {
        const auto parse = [&](const std::string& token) -> std::optional<uint64_t> {
            if (token == "none")
                return std::nullopt;
            uint64_t value = 0;
            const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
            if (error != std::errc() || end != token.data() + token.size())
                IO.Reader().Fault("'" + ClippedText(token) + "' is not a seed");
            return value;
        };
        Options.Seed = parse(seed);
        Series.RecorderSeed = parse(recorderSeed);
    }
    auto overrides = static_cast<int64_t>(Options.Settings.size());
    IO.Field("overrides", {overrides, 0, 100000});
    if (IO.Reading())
        Options.Settings.assign(static_cast<size_t>(overrides), {});
    for (auto& [name, value] : Options.Settings) {
        IO.Text("name", name);
        IO.Text("value", value);
    }
    IO.Line("files", {TStateField(Series.RunIndex, -1, INT32_MAX), TStateField(Series.HistoryBytes, -1, INT64_MAX),
                      TStateField(Series.StatsBytes, -1, INT64_MAX)});
    // Only a series with a --log file has the line, so that every other checkpoint keeps its bytes.
    if (IO.Reading() ? IO.Reader().PeekKey() == "log" : Series.LogBytes >= 0)
        IO.Field("log", TStateField(Series.LogBytes, -1, INT64_MAX));
}

void WriteCheckpointSeries(TStateWriter& Writer, const THeadlessOptions& Options, const TCheckpointSeries& Series)
{
    TStateIO io(Writer);
    // Writing only reads the fields the description binds.
    DescribeCheckpointSeries(io, const_cast<THeadlessOptions&>(Options), const_cast<TCheckpointSeries&>(Series));
}

TCheckpointSeries ReadCheckpointSeries(TStateReader& Reader, THeadlessOptions& Options)
{
    TCheckpointSeries series;
    TStateIO io(Reader);
    DescribeCheckpointSeries(io, Options, series);
    return series;
}

int64_t FileBytes(const std::string& Path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(Path, error);
    // Every failure to get a size ends as -1, without an exception.
    return error ? -1 : static_cast<int64_t>(size);
}

bool ResumedOutputFits(const std::string& Path, int64_t Bytes, std::string& Error)
{
    const int64_t size = FileBytes(Path);
    // A missing file has size -1 and so fails even against a recorded length of 0. A longer file
    // passes; the surplus is cut when it is opened.
    if (Bytes >= 0 && size < Bytes) {
        Error = Path + ": holds " + (size < 0 ? std::string("nothing") : std::to_string(size) + " bytes") +
                ", but the checkpoint was taken when it held " + std::to_string(Bytes);
        return false;
    }
    return true;
}

bool OpenResumedOutput(TRowFile& File, const std::string& Path, int64_t Bytes, bool Append, std::string& Error)
{
    if (Bytes < 0)
        return File.Open(Path, Append, Error);
    if (!ResumedOutputFits(Path, Bytes, Error))
        return false;
    // Cut back once the file's lock is had, so that a file another process writes is not cut.
    return File.OpenCutTo(Path, Bytes, Error);
}

namespace {

// A file name as a shell reads it back: as it stands when that is safe, else in single quotes.
std::string ShellWord(const std::string& Text)
{
    // An empty name is not plain: unquoted, it would vanish from the command.
    const bool plain = !Text.empty() && Text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                "0123456789_-+=.,:/@%") == std::string::npos;
    if (plain)
        return Text;
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : Text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

} // namespace

std::string ResumeCommand(const TProgramInfo& Info, const THeadlessOptions& Options)
{
    std::string command = Info.Name + " --headless --resume " + ShellWord(Options.CheckpointFile);
    for (const auto& word : RepeatedArguments(Info, Options))
        command += " " + ShellWord(word);
    command += " --checkpoint " + ShellWord(Options.CheckpointFile);
    return command;
}

TStopSignals::TStopSignals()
{
    receivedSignal = 0;
    ClearUrgentStop();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time, so that the grace and a second signal do not cross.
    for (const int signal : {SIGINT, SIGTERM, SIGALRM})
        sigaddset(&action.sa_mask, signal);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigaction(SIGALRM, &action, &oldAlarm_);
}

TStopSignals::~TStopSignals()
{
    ::alarm(0);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGALRM, &oldAlarm_, nullptr);
    ClearUrgentStop();
}

int TStopSignals::Received()
{
    return receivedSignal;
}

bool TStopSignals::WithinGeneration()
{
    return receivedSignal != 0 && UrgentStopRequested();
}

void TStopSignals::Honoured()
{
    ::alarm(0);
}

void TStopSignals::SetGrace(unsigned Seconds)
{
    stopGraceSeconds = Seconds == 0 ? 1 : Seconds;
}

} // namespace cladogen
