#include "app/headless.h"

#include "app/checkpoint.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/str_functions.h"
#include "monitor/fitness_monitor.h"
#include "monitor/genotype_picture.h"
#include "monitor/monitor_factory.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace cladogen {

namespace {

const char* const OutOfMemory = "out of memory: the run was stopped and its memory freed";

// Whether the name ends in one of the extensions (with its dot), in any letter case.
bool HasExtension(const std::string& path, const std::vector<std::string>& extensions)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    for (const auto& extension : extensions)
        if (SameText(path.substr(dot), extension))
            return true;
    return false;
}

std::string ExtensionList(const std::vector<std::string>& extensions)
{
    std::string list;
    for (size_t i = 0; i < extensions.size(); ++i)
        list += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
    return list;
}

} // namespace

TRunRecorder::TRunRecorder(TRowFile* history, TRowFile* stats, std::FILE* progress, TRowFile* log)
    : history_(history), stats_(stats), log_(log), progress_(progress)
{
}

void TRunRecorder::WriteHistoryHeader()
{
    // The eight columns follow the order in which GenerationDone streams its row; a change to one
    // needs the same change to the other. Without a history file this does nothing.
    Write(history_, "--history", "run,generation,best,average,size_of_best,average_size,living_species,threshold\n");
}

bool TRunRecorder::Write(TRowFile* file, const char* option, const std::string& row)
{
    // The first failure is kept and blocks later writes to both files, so no row follows a gap. A
    // missing file also gives false but sets no failure, which is why callers look at failure_ and
    // not at the result.
    if (!file || !failure_.empty())
        return false;
    std::string error;
    if (file->WriteRow(row, error))
        return true;
    failure_ = std::string("cannot write ") + option + " " + file->Path() + ": " + error;
    return false;
}

void TRunRecorder::RestorePlot(const std::vector<std::string>& historyRows)
{
    // run,generation,best,average,size_of_best,average_size,living_species,threshold
    for (const auto& row : historyRows) {
        double fields[7];
        const char* at = row.data();
        const char* end = row.data() + row.size();
        int count = 0;
        for (; count < 7 && at < end; ++count) {
            const auto [next, error] = std::from_chars(at, end, fields[count]);
            if (error != std::errc() || (next != end && *next != ','))
                break;
            at = next + (next != end);
        }
        if (count == 7 && fields[0] == run_)
            plot_.Add(static_cast<int>(fields[1]), fields[2], fields[3], fields[4], fields[5], fields[6]);
    }
}

void TRunRecorder::WritePlot(const TNEATPopulation& population)
{
    if (plotFile_.empty() || !failure_.empty())
        return;
    auto* recording = dynamic_cast<TRecordingMonitor*>(population.FitnessMonitor.get());
    auto* monitor = recording ? dynamic_cast<TFitnessMonitor*>(&recording->Inner()) : nullptr;
    const int runs = monitor ? monitor->FRunsCompleted : 0;
    const std::vector<TChartPoint> success = monitor ? monitor->CumulativeSuccess() : std::vector<TChartPoint>{};
    const std::string title =
        plotProgram_ + ": run " + std::to_string(run_) + ", generation " + std::to_string(population.Generation);
    std::string error;
    if (!WriteOutputFile(plotFile_, plot_.Svg(title, success, runs), error))
        failure_ = "cannot write --plot " + plotFile_ + ": " + error;
}

void TRunRecorder::RunStarting()
{
    runStart_ = std::chrono::steady_clock::now();
}

void TRunRecorder::GenerationDone(TNEATPopulation& population)
{
    const TGenotype* best = population.BestIndividual;
    if (!best)
        return;
    if (population.Generation == 0) {
        ++run_;
        if (population.TargetReached() && !earlyWinNoted_ && OnNote) {
            earlyWinNoted_ = true;
            OnNote(EarlyWinHint(population));
        }
    }
    if (history_) {
        std::ostringstream row;
        row << run_ << ',' << population.Generation << ',' << RoundTripText(best->Fitness) << ','
            << RoundTripText(population.AverageFitness()) << ',' << best->Size() << ','
            << RoundTripText(population.AverageSize()) << ',' << population.LivingSpeciesCount << ','
            << RoundTripText(population.MinSpeciesRelatedness) << '\n';
        Write(history_, "--history", row.str());
    }
    if (log_) {
        TGenerationRecord record = population.GenerationRecord();
        record.Run = run_; // the run of the whole command, as --history counts it
        Write(log_, "--log", GenerationRecordJson(record) + '\n');
    }
    if (progress_)
        std::fprintf(progress_, "%s\n",
                     Format("Run %d, generation %d: best %f, average %f, size %d",
                            {run_, population.Generation, best->Fitness, population.AverageFitness(), best->Size()})
                         .c_str());
    const bool runEnds = !population.RunGoesOn();
    const auto now = std::chrono::steady_clock::now();
    if (runEnds && stats_) {
        const double seconds = std::chrono::duration<double>(now - runStart_).count();
        std::ostringstream line;
        line << "{\"seed\":" << (seed_ ? std::to_string(*seed_) : std::string("null")) << ",\"run\":" << run_
             << ",\"won\":" << (population.TargetReached() ? "true" : "false")
             << ",\"generations\":" << population.Generation << ",\"evaluations\":" << population.Evals
             << ",\"wall_s\":" << RoundTripText(seconds) << ",\"size\":" << best->Size()
             << ",\"hidden\":" << best->HiddenNodeCount() << ",\"connections\":" << best->EnabledConnectCount()
             << ",\"best_fitness\":" << RoundTripText(best->Fitness) << "}\n";
        Write(stats_, "--stats", line.str());
    }
    if (runEnds)
        runStart_ = now;
    if (!plotFile_.empty())
        plot_.GenerationDone(population);
    if (runEnds)
        WritePlot(population);
    if (runEnds && !drawFile_.empty() && failure_.empty()) {
        const std::string path = drawNumbered_ ? NumberedPictureName(drawFile_, run_) : drawFile_;
        std::string error;
        // A copy from the process-wide pool: the layout writes its nodes, and no gene of the run
        // is taken or moved.
        const TGenotypePtr copy = best->CloneInto(CacheHandler());
        if (!WriteGenotypePicture(*copy, path, error))
            failure_ = "cannot write --draw " + path + ": " + error;
    }
    // Nothing more can be recorded: the work stops here instead of going on unrecorded, and no
    // checkpoint names a row that is not in its file.
    if (!failure_.empty()) {
        if (!population.Stopped)
            population.StopRun();
        return;
    }
    if (AfterGeneration)
        AfterGeneration();
}

TRecordingMonitor::TRecordingMonitor(std::unique_ptr<TfrmFitnessMonitorBase> inner, TRunRecorder& recorder)
    : inner_(std::move(inner)), recorder_(recorder)
{
}

void TRecordingMonitor::Bind()
{
    // The population pointer is handed on before a forwarded call instead of once in the
    // constructor, so the inner monitor follows a pointer that is set or changed later.
    inner_->Population = Population;
}

void TRecordingMonitor::SetTargetFitness(double Value)
{
    // The target is stored in this object's base as well as in the inner monitor, so both give the
    // same value when asked.
    TfrmFitnessMonitorBase::SetTargetFitness(Value);
    Bind();
    inner_->SetTargetFitness(Value);
}

void TRecordingMonitor::SetRunning(bool Value)
{
    // The clock starts before the inner monitor is told, so its own start-up work counts towards
    // the run's time.
    Bind();
    if (Value)
        recorder_.RunStarting();
    inner_->SetRunning(Value);
}

void TRecordingMonitor::ResetStatistics()
{
    Bind();
    inner_->ResetStatistics();
}

void TRecordingMonitor::GenerationDone()
{
    Bind();
    // The inner monitor must finish first: the recorder's hook may save this monitor's state in a
    // checkpoint, or throw to halt the run, and the statistics have to include this generation by
    // then.
    inner_->GenerationDone();
    if (Population)
        recorder_.GenerationDone(*Population);
}

void TRecordingMonitor::ShowChampion(TGenotype& Genotype)
{
    Bind();
    inner_->ShowChampion(Genotype);
}

void TRecordingMonitor::Show()
{
    Bind();
    inner_->Show();
}

void TRecordingMonitor::SaveState(TStateWriter& Writer) const
{
    // Only the inner monitor's state goes here. The recorder's seed and run index travel in the
    // checkpoint's series part, which RunHeadless writes.
    inner_->SaveState(Writer);
}

void TRecordingMonitor::RestoreState(TStateReader& Reader)
{
    Bind();
    inner_->RestoreState(Reader);
}

std::vector<std::string> ReportSummary(const std::vector<std::string>& report)
{
    std::vector<std::string> summary;
    // rfind with position 0 tests the start of the line only, so a line that has one of these
    // texts further on is left out. The order of the report is kept.
    for (const auto& line : report)
        if (line.rfind("End success rate:", 0) == 0 || line.rfind("Average win generation:", 0) == 0 ||
            line.rfind("Total runs :", 0) == 0)
            summary.push_back(line);
    return summary;
}

namespace {

// One line of stderr, written at once: under an MPI launcher the lines of other processes come
// between separate writes.
void ErrorLine(const THeadlessProgram& program, const std::string& text)
{
    std::cerr << (program.Info.Name + ": " + text + "\n") << std::flush;
}

TDistributedLauncher& DistributedLauncher()
{
    // A static local is built at the first call, so a launcher can be registered during static
    // initialisation elsewhere, whatever the order of the files. It starts empty, which
    // RunHeadless tests for.
    static TDistributedLauncher launcher;
    return launcher;
}

// The program's application, set up for the options where the program takes options of its own.
std::unique_ptr<THeadlessApp> CreateApp(const THeadlessProgram& program, const THeadlessOptions& options)
{
    return program.CreateFor ? program.CreateFor(options) : program.Create();
}

// The program as a run of these options starts it: its start-up, then the seed, the settings
// (checked before), the threads and the evaluator. The program's own look at the settings
// (SettingsApplied) is the caller's, whose errors mean something else.
std::unique_ptr<THeadlessApp> SetUpApp(const THeadlessProgram& program, const THeadlessOptions& options, int threads,
                                       std::unique_ptr<TEvaluator> evaluator)
{
    std::unique_ptr<THeadlessApp> app = CreateApp(program, options);
    // After the program's start-up, which may have seeded the generator from the clock.
    if (options.Seed)
        RandSeed(*options.Seed);
    TNEATPopulation& population = app->Population();
    for (const auto& [name, value] : options.Settings) {
        std::string error;
        if (!ApplySetting(population, name, value, error))
            Fail(error);
    }
    population.Threads = threads;
    if (evaluator)
        population.SetEvaluator(std::move(evaluator));
    return app;
}

// The program as the leader sets it up, on a process that only evaluates.
int ServeLeader(const THeadlessProgram& program, const THeadlessOptions& options, TDistributedRun& run)
{
    std::unique_ptr<THeadlessApp> app;
    std::string error;
    try {
        // One rank per core is the usual layout, so a rank evaluates serially unless told.
        app = SetUpApp(program, options, options.Threads == 0 ? 1 : options.Threads, nullptr);
        app->SettingsApplied(options);
    } catch (const std::exception& failure) {
        app.reset();
        error = failure.what();
    }
    return run.Serve(app.get(), error);
}

// Releases the other processes on every way out of the leader's run.
class TFinishGuard {
public:
    explicit TFinishGuard(TDistributedRun* run) : run_(run) {}
    ~TFinishGuard()
    {
        // The pointer is null in a serial run, and then there is nothing to release.
        if (run_)
            run_->Finish();
    }
    TFinishGuard(const TFinishGuard&) = delete;
    TFinishGuard& operator=(const TFinishGuard&) = delete;

private:
    TDistributedRun* run_;
};

// Populations created while it lives get monitors that let the recorder see every generation.
class TRecordingMonitors {
public:
    explicit TRecordingMonitors(TRunRecorder& recorder)
    {
        SetFitnessMonitorFactory([&recorder](TNEATPopulation& owner) -> std::unique_ptr<TfrmFitnessMonitorBase> {
            return std::make_unique<TRecordingMonitor>(CreateDefaultFitnessMonitor(owner), recorder);
        });
    }
    ~TRecordingMonitors() { SetFitnessMonitorFactory(nullptr); }
    TRecordingMonitors(const TRecordingMonitors&) = delete;
    TRecordingMonitors& operator=(const TRecordingMonitors&) = delete;
};

// Standard output is an output like the others: every write to it is checked, and what could
// not be written fails the command with its reason. While one lives, std::cout writes through it
// to the buffer it had (stdout's, or a caller's), and the first failure is kept with its errno,
// which later calls would overwrite.
class TCheckedStandardOutput : private std::streambuf {
public:
    explicit TCheckedStandardOutput(const THeadlessProgram& program) : program_(program), old_(std::cout.rdbuf(this)) {}
    ~TCheckedStandardOutput() override { std::cout.rdbuf(old_); }
    TCheckedStandardOutput(const TCheckedStandardOutput&) = delete;
    TCheckedStandardOutput& operator=(const TCheckedStandardOutput&) = delete;

    // Flushes; a write that failed is told on stderr and turns a status of 0 into 1.
    int Finish(int status)
    {
        std::cout.flush();
        if (!failed_ && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            Failed(errno);
        if (!failed_)
            return status;
        ErrorLine(program_, std::string("cannot write standard output") +
                                (error_ != 0 ? std::string(": ") + std::strerror(error_) : ""));
        // Told once: nothing more is tried at exit.
        failed_ = false;
        std::clearerr(stdout);
        std::cout.clear();
        return status == 0 ? 1 : status;
    }

private:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return Put(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        return Put(text, static_cast<size_t>(count)) ? count : 0;
    }
    int sync() override
    {
        if (failed_)
            return -1;
        if (old_->pubsync() != 0) {
            Failed(errno);
            return -1;
        }
        return 0;
    }
    bool Put(const char* text, size_t count)
    {
        if (failed_)
            return false;
        if (old_->sputn(text, static_cast<std::streamsize>(count)) != static_cast<std::streamsize>(count)) {
            Failed(errno);
            return false;
        }
        return true;
    }
    void Failed(int error)
    {
        failed_ = true;
        error_ = error;
    }

    const THeadlessProgram& program_;
    std::streambuf* old_;
    bool failed_ = false;
    int error_ = 0;
};

// One headless start, built by the steps below in order. Each step returns nothing to go on, or
// the exit status to end with. Everything the start reads and every setting is checked before
// the first output is opened, so that a refused start leaves every file as it was.
class THeadlessStart {
public:
    THeadlessStart(const THeadlessProgram& program, const THeadlessOptions& options)
        : program_(program), options_(options), resuming_(!options.ResumeFile.empty()),
          recorder_(nullptr, nullptr, !options.Quiet && isatty(STDERR_FILENO) ? stderr : nullptr)
    {
        recorder_.OnNote = [this](const std::string& text) { ErrorLine(program_, text); };
    }

    int Run()
    {
        TCheckedStandardOutput output(program_);
        return output.Finish(Steps());
    }

private:
    int Steps()
    {
        if (auto status = CheckOptions())
            return *status;
        if (auto status = Launch())
            return *status;
        TFinishGuard finish(distributed_.get());
        if (auto status = ReadCheckpoint())
            return *status;
        TRecordingMonitors monitors(recorder_);
        TStopSignals signals;
        int status = 0;
        try {
            if (auto refused = BuildRun())
                return *refused;
            if (options_.PrintConfig)
                return PrintConfig();
            if (auto refused = PrepareOutputs())
                return *refused;
            if (auto halted = RunSeries(status))
                return *halted;
            status = Finish(status);
        } catch (const std::bad_alloc&) {
            ErrorLine(program_, OutOfMemory);
            status = 1;
        } catch (const std::exception& error) {
            ErrorLine(program_, error.what());
            status = 1;
        }
        return status;
    }

    // The options together, the settings and the program's own check of its options. A resumed
    // series checks the settings its checkpoint holds, once that is read.
    std::optional<int> CheckOptions()
    {
        if (options_.HasExtra("--load") && (resuming_ || !options_.CheckpointFile.empty())) {
            ErrorLine(program_, "--load evolves nothing, so it takes no --checkpoint or --resume");
            return 2;
        }
        // No run ends, so no champion would be drawn and no chart written, without a word.
        if (options_.HasExtra("--load") && (!options_.DrawFile.empty() || !options_.PlotFile.empty())) {
            ErrorLine(program_, "--load evolves nothing, so it takes no --draw or --plot");
            return 2;
        }
        // Nor a report, rows, records or a best genotype: the file would stay empty or unwritten.
        if (options_.HasExtra("--load")) {
            const std::pair<const char*, bool> unused[] = {{"--report", !options_.ReportFile.empty()},
                                                           {"--stats", !options_.StatsFile.empty()},
                                                           {"--history", !options_.HistoryFile.empty()},
                                                           {"--log", !options_.LogFile.empty()},
                                                           {"--save", options_.HasExtra("--save")}};
            for (const auto& [name, given] : unused)
                if (given) {
                    ErrorLine(program_, std::string("--load evolves nothing, so it takes no ") + name);
                    return 2;
                }
        }
        return resuming_ ? std::nullopt : CheckSettings();
    }

    // A setting the program narrows (its editor's rows) is refused with the program's range,
    // not the toolkit's wider one that --list-settings does not show for it.
    std::optional<std::string> OwnRangeError(const std::string& name, const std::string& value) const
    {
        for (const auto& [own, range] : program_.Info.OwnRanges) {
            if (!SameText(name, own))
                continue;
            bool whole = false;
            for (const auto& setting : PublishedSettings())
                whole = whole || (SameText(setting.Name, own) && setting.Type == "integer");
            const bool bounded = !range.empty() && std::isdigit(static_cast<unsigned char>(range.front()));
            return "Bad value " + QuotedValue(value) + " for " + own + ": " + program_.Info.Name + " takes " +
                   (whole ? "a whole number " : "a number ") + (bounded ? "from " : "") + range;
        }
        return std::nullopt;
    }

    std::optional<int> CheckSettings()
    {
        TNEATPopulation trial;
        for (const auto& [name, value] : options_.Settings) {
            for (const auto& fixed : program_.Info.FixedSettings)
                if (SameText(name, fixed)) {
                    ErrorLine(program_,
                              fixed + " is fixed by the problem of " + program_.Info.Name + " and can't be set");
                    return 2;
                }
            std::string error;
            if (!ApplySetting(trial, name, value, error)) {
                ErrorLine(program_, OwnRangeError(name, value).value_or(error));
                return 2;
            }
        }
        if (program_.CheckOptions) {
            try {
                program_.CheckOptions(options_);
            } catch (const EAssertionFailed& error) {
                ErrorLine(program_, error.what());
                return 2;
            }
        }
        return std::nullopt;
    }

    // Under --mpi, the other processes of the launch; those that do not lead serve from here on.
    std::optional<int> Launch()
    {
        if (!options_.Mpi)
            return std::nullopt;
        if (!DistributedLauncher()) {
            ErrorLine(program_, "this build has no MPI; the run is serial");
            return std::nullopt;
        }
        TDistributedStart start = DistributedLauncher()(program_, options_);
        if (!start.Note.empty())
            ErrorLine(program_, start.Note);
        if (start.Status != 0)
            return start.Status;
        distributed_ = std::move(start.Run);
        // The files, the checkpoint among them, are the leader's alone: another node may not
        // even see them.
        if (distributed_ && !distributed_->Leads())
            return ServeLeader(program_, options_, *distributed_);
        return std::nullopt;
    }

    // A resumed series: the checkpoint's head sets the runs, the seed and the settings, which are
    // checked then; the rest of the state is restored once the program is set up.
    std::optional<int> ReadCheckpoint()
    {
        if (!resuming_)
            return std::nullopt;
        try {
            state_ = ReadCheckpointFile(options_.ResumeFile, program_.Info.Name);
            stateStream_.str(state_);
            // The state begins on the file's second line.
            reader_.emplace(stateStream_, 1);
            series_ = ReadCheckpointSeries(*reader_, options_);
        } catch (const EStateError& error) {
            const std::string what = error.what();
            ErrorLine(program_, what.rfind(options_.ResumeFile + ":", 0) == 0
                                    ? what
                                    : options_.ResumeFile + ": damaged checkpoint: " + what);
            return 2;
        }
        return CheckSettings();
    }

    // The program set up with its settings, its own checks of them and of what it reads, and
    // the restored state of a resumed series.
    std::optional<int> BuildRun()
    {
        app_ = SetUpApp(program_, options_, options_.Threads, distributed_ ? distributed_->Evaluator() : nullptr);
        recorder_.SetSeed(options_.Seed ? options_.Seed : app_->ClockSeed());
        // A new series seeded from the clock is told its seed, so that a good run can be made again.
        if (!options_.Seed && !resuming_)
            clockSeed_ = app_->ClockSeed();
        try {
            app_->SettingsApplied(options_);
        } catch (const EAssertionFailed& error) {
            ErrorLine(program_, error.what());
            return 2;
        }
        try {
            if (const int status = app_->ReadInputs(options_); status != 0)
                return status;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            ErrorLine(program_, error.what());
            return 1;
        }
        if (resuming_) {
            try {
                recorder_.SetSeed(series_.RecorderSeed);
                recorder_.SetRunIndex(series_.RunIndex);
                app_->Population().RestoreState(*reader_);
                app_->RestoreState(*reader_);
                reader_->Line("end-program", 0);
                if (!reader_->PeekKey().empty())
                    reader_->Fault("text after the end of the state");
            } catch (const EStateError& error) {
                ErrorLine(program_, options_.ResumeFile + ": damaged checkpoint: " + error.what());
                return 2;
            }
        }
        return std::nullopt;
    }

    // The settings the run would use, as a file --config reads back; the problem's own are
    // left as comments, since --config refuses them.
    int PrintConfig()
    {
        const TNEATPopulation& population = app_->Population();
        std::cout << "# " << program_.Info.Name << ": the settings of this run; --config FILE reads them back\n";
        for (const auto& line : SettingsFileLines(population)) {
            bool fixed = false;
            for (const auto& name : program_.Info.FixedSettings)
                fixed = fixed || SameText(line.substr(0, line.find(' ')), name);
            std::cout << (fixed ? "# " + line + " (fixed by the problem of " + program_.Info.Name + ")" : line) << '\n';
        }
        return 0;
    }

    // Every output the start names, the same rules for every program: all are checked before
    // any is opened, then the rows files open (a resumed series cuts them back to its
    // checkpoint) and the recorder writes to them.
    std::optional<int> PrepareOutputs()
    {
        for (const auto& target : OutputTargets(program_.Info, options_)) {
            std::string error;
            if (!target.Extensions.empty() && !HasExtension(target.Path, target.Extensions)) {
                ErrorLine(program_, target.Option + " " + ClippedValue(target.Path) + ": the file name must end in " +
                                        ExtensionList(target.Extensions));
                return 2;
            }
            if (!CheckOutputFile(target.Path, error)) {
                ErrorLine(program_, target.Option + " " + ClippedValue(target.Path) + ": " + error);
                return 2;
            }
        }
        if (auto refused = CheckOutputsApart())
            return refused;
        // A new series empties its history and appends to its stats; a resumed one cuts both
        // back to what they held at the checkpoint (what followed is written again, the same).
        const std::tuple<TRowFile*, const char*, const std::string*, bool, int64_t> rowFiles[]{
            {&history_, "--history", &options_.HistoryFile, false, series_.HistoryBytes},
            {&stats_, "--stats", &options_.StatsFile, true, series_.StatsBytes},
            {&log_, "--log", &options_.LogFile, false, series_.LogBytes}};
        std::string error;
        for (const auto& [file, option, path, append, bytes] : rowFiles)
            if (!path->empty() && resuming_ && !ResumedOutputFits(*path, bytes, error)) {
                ErrorLine(program_, error);
                return 2;
            }
        for (const auto& [file, option, path, append, bytes] : rowFiles) {
            if (path->empty())
                continue;
            const bool opened =
                resuming_ ? OpenResumedOutput(*file, *path, bytes, append, error) : file->Open(*path, append, error);
            if (!opened) {
                ErrorLine(program_, std::string("cannot write ") + option + " " + ClippedValue(*path) + ": " + error);
                return resuming_ ? 2 : 1;
            }
        }
        recorder_.SetOutputs(history_.IsOpen() ? &history_ : nullptr, stats_.IsOpen() ? &stats_ : nullptr,
                             log_.IsOpen() ? &log_ : nullptr);
        // One picture per run; a single run keeps the name given.
        recorder_.SetDrawing(options_.DrawFile, options_.Runs != 1);
        recorder_.SetPlot(options_.PlotFile, program_.Info.Name);
        if (!resuming_ || series_.HistoryBytes < 0)
            recorder_.WriteHistoryHeader();
        std::vector<std::string> rows;
        std::error_code ignored;
        if (resuming_ && !options_.PlotFile.empty() && !options_.HistoryFile.empty() &&
            std::filesystem::is_regular_file(options_.HistoryFile, ignored) &&
            Host().ReadLines(options_.HistoryFile, rows))
            recorder_.RestorePlot(rows);
        if (!recorder_.Failure().empty()) {
            ErrorLine(program_, recorder_.Failure());
            return 1;
        }
        return std::nullopt;
    }

    // The program's work, with a checkpoint after every generation; status takes the run's
    // exit status. Returns a status only for a halt after --halt-after, which ends the start at
    // once.
    std::optional<int> RunSeries(int& status)
    {
        if (clockSeed_)
            ErrorLine(program_, "seed " + std::to_string(*clockSeed_) + " from the clock; --seed " +
                                    std::to_string(*clockSeed_) + " repeats the series");
        TNEATPopulation& population = app_->Population();
        int generations = 0;
        // The file is written while the next generation runs; a halt waits for it.
        TCheckpointWriter checkpoints;
        recorder_.AfterGeneration = [&] {
            // A halt, a stop signal and the end of a run always leave the checkpoint of where
            // they stopped; other generations write one only every CheckpointEvery.
            const int signal = TStopSignals::Received();
            const bool halting = signal != 0 || (options_.HaltAfter > 0 && generations + 1 >= options_.HaltAfter);
            const bool due = (generations + 1) % options_.CheckpointEvery == 0 || halting || !population.RunGoesOn();
            // Every row is in its file by now, so the lengths the checkpoint names are whole rows.
            if (!options_.CheckpointFile.empty() && due) {
                TStatePieces state = checkpoints.Buffer();
                TStateWriter writer(state);
                writer.GenotypeBytes = true;
                WriteCheckpointSeries(writer, options_,
                                      {recorder_.Seed(), recorder_.RunIndex(),
                                       options_.HistoryFile.empty() ? -1 : FileBytes(options_.HistoryFile),
                                       options_.StatsFile.empty() ? -1 : FileBytes(options_.StatsFile),
                                       options_.LogFile.empty() ? -1 : FileBytes(options_.LogFile)});
                population.SaveState(writer);
                app_->SaveState(writer);
                writer.Line("end-program");
                checkpoints.Write(options_.CheckpointFile, program_.Info.Name, std::move(state), true);
                // The charts of the run so far go with the checkpoint (the end of a run wrote them).
                if (population.RunGoesOn())
                    recorder_.WritePlot(population);
                if (halting)
                    checkpoints.Wait();
                checkpointed_ = true;
            }
            ++generations;
            if (signal != 0)
                throw THaltRequest{signal};
            if (options_.HaltAfter > 0 && generations >= options_.HaltAfter)
                throw THaltRequest{0};
        };

        TStreamLines shown(std::cout);
        TVectorLines hidden;
        TLines& output = options_.Quiet ? static_cast<TLines&>(hidden) : shown;
        int stopSignal = 0;
        try {
            status = app_->Run(options_, output);
            checkpoints.Wait();
        } catch (const THaltRequest& halt) {
            recorder_.AfterGeneration = nullptr;
            if (halt.Signal == 0) {
                ErrorLine(program_, "halted after " + std::to_string(generations) +
                                        " generations; to go on: " + ResumeCommand(program_.Info, options_));
                return 0;
            }
            stopSignal = halt.Signal;
        } catch (const EAbort&) {
            status = 1;
        } catch (const std::bad_alloc&) {
            ErrorLine(program_, OutOfMemory);
            status = 1;
        } catch (const std::exception& error) {
            ErrorLine(program_, error.what());
            status = 1;
        }
        recorder_.AfterGeneration = nullptr;
        // The run is left: what follows (the last checkpoint, the report) is no longer cut short
        // by the grace.
        TStopSignals::Honoured();
        try {
            checkpoints.Wait();
        } catch (const std::exception& error) {
            ErrorLine(program_, error.what());
            status = 1;
        }
        if (stopSignal == 0)
            stopSignal = TStopSignals::Received();
        if (stopSignal != 0) {
            // Stopped within a generation, the series goes on from the checkpoint before it, if
            // there is one of this series.
            std::string text = std::string("stopped by ") + (stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
            if (TStopSignals::WithinGeneration())
                text += " within a generation that did not end in time";
            if (!options_.CheckpointFile.empty())
                text += checkpointed_ ? "; to go on: " + ResumeCommand(program_.Info, options_)
                                      : "; no checkpoint of this series was written yet";
            ErrorLine(program_, text);
            status = 128 + stopSignal;
        }
        return std::nullopt;
    }

    // Two outputs naming one file would mix or lose one of them, and an output naming the
    // checkpoint read would lose it (its own --checkpoint goes on writing it, on purpose). A file
    // another process writes is refused, naming that process. All before any file changes; then
    // every replaced output is held against other writers, and what killed writers of the same
    // targets left is cleared away.
    std::optional<int> CheckOutputsApart()
    {
        const auto targets = OutputTargets(program_.Info, options_);
        std::vector<std::pair<std::string, std::string>> outputs;
        for (const auto& target : targets)
            outputs.emplace_back(target.Option, target.Path);
        std::string error;
        bool apart = CheckDistinctOutputs(outputs, error) && DrawNumberingApart(outputs, error);
        for (const auto& [option, path] : outputs)
            if (apart && resuming_ && option != "--checkpoint")
                apart = CheckDistinctOutputs({{"--resume", options_.ResumeFile}, {option, path}}, error);
        if (!apart) {
            ErrorLine(program_, error);
            return 2;
        }
        for (const auto& [option, path] : outputs)
            if (const long holder = OutputFileHolder(path); holder != 0) {
                ErrorLine(program_, option + " " + ClippedValue(path) + ": is being written by " +
                                        (holder > 0 ? "process " + std::to_string(holder) : "another process") +
                                        " (it holds the file's lock)");
                return 2;
            }
        for (const auto& [option, path] : outputs) {
            if (option == "--history" || option == "--stats" || option == "--log")
                continue;
            auto& lock = locks_.emplace_back(std::make_unique<TOutputLock>());
            if (!lock->Acquire(path, error)) {
                ErrorLine(program_, option + " " + ClippedValue(path) + ": " + error);
                return 2;
            }
            RemoveStaleTemporaryFiles(path);
        }
        return std::nullopt;
    }

    // With several runs --draw writes NAME-0.svg, NAME-1.svg, ... beside NAME.svg: no other output
    // may name one of those.
    bool DrawNumberingApart(const std::vector<std::pair<std::string, std::string>>& outputs, std::string& error) const
    {
        namespace fs = std::filesystem;
        if (options_.DrawFile.empty() || options_.Runs == 1)
            return true;
        const fs::path draw(options_.DrawFile);
        const std::string extension = draw.extension().string();
        const std::string stem = draw.stem().string() + "-";
        std::error_code failed;
        const fs::path folder = fs::weakly_canonical(fs::absolute(draw).parent_path(), failed);
        for (const auto& [option, path] : outputs) {
            const std::string name = fs::path(path).filename().string();
            if (option == "--draw" || name.size() <= stem.size() + extension.size() ||
                name.compare(0, stem.size(), stem) != 0 || !name.ends_with(extension))
                continue;
            const std::string digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
            int run = 0;
            const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), run);
            if (problem != std::errc() || end != digits.data() + digits.size() || std::to_string(run) != digits ||
                (options_.Runs > 0 && run >= options_.Runs))
                continue;
            if (fs::weakly_canonical(fs::absolute(path).parent_path(), failed) != folder)
                continue;
            error = option + " " + path + " and --draw " + options_.DrawFile + " name one file: --draw writes run " +
                    digits + "'s champion to it";
            return false;
        }
        return true;
    }

    // The report on stdout and in --report, and what could not be recorded.
    int Finish(int status)
    {
        TNEATPopulation& population = app_->Population();
        auto* recording = dynamic_cast<TRecordingMonitor*>(population.FitnessMonitor.get());
        auto* monitor = recording ? dynamic_cast<TFitnessMonitor*>(&recording->Inner()) : nullptr;
        if (monitor && app_->ReportWanted(options_)) {
            auto report = monitor->History().ToVector();
            if (clockSeed_)
                report.push_back(SeedNote());
            const auto printed = options_.Quiet ? ReportSummary(report) : report;
            for (const auto& line : printed)
                std::cout << line << '\n';
            std::cout.flush();
            std::string error;
            if (!options_.ReportFile.empty() && !Host().WriteLinesReplacing(options_.ReportFile, report, error)) {
                ErrorLine(program_, "cannot write --report " + ClippedValue(options_.ReportFile) + ": " + error);
                status = 1;
            }
        }
        if (!recorder_.Failure().empty()) {
            ErrorLine(program_, recorder_.Failure());
            status = 1;
        }
        return status;
    }

    std::string SeedNote() const
    {
        const std::string seed = std::to_string(*clockSeed_);
        return "Seed : " + seed + " (from the clock; --seed " + seed + " repeats the series)";
    }

    const THeadlessProgram& program_;
    THeadlessOptions options_;
    const bool resuming_;
    std::optional<uint64_t> clockSeed_;
    std::unique_ptr<TDistributedRun> distributed_;
    std::string state_;
    std::istringstream stateStream_;
    std::optional<TStateReader> reader_;
    TCheckpointSeries series_;
    TRunRecorder recorder_;
    TRowFile history_;
    TRowFile stats_;
    TRowFile log_;
    // Whether the checkpoint file holds a state of this series.
    bool checkpointed_ = resuming_ && options_.ResumeFile == options_.CheckpointFile;
    // The replaced outputs, held against other writers while the start lives.
    std::vector<std::unique_ptr<TOutputLock>> locks_;
    // Last, so that the program, its population and their monitors go before the recorder and
    // the files they write to.
    std::unique_ptr<THeadlessApp> app_;
};

} // namespace

void SetDistributedLauncher(TDistributedLauncher Launcher)
{
    DistributedLauncher() = std::move(Launcher);
}

int RunHeadless(const THeadlessProgram& program, const THeadlessOptions& options)
{
    THeadlessStart start(program, options);
    return start.Run();
}

int ListSettings(const THeadlessProgram& program, std::ostream& out)
{
    try {
        // The program's own values: those its logic gives the population when it starts.
        const std::unique_ptr<THeadlessApp> app = CreateApp(program, THeadlessOptions{});
        // Both changes affect the listing only, not the population. A fixed setting with value 3
        // is shown as "3 (fixed)", and a range from OwnRanges replaces the general one.
        const auto adjust = [&program](const TSettingDescription& setting, std::string& range, std::string& value) {
            for (const auto& fixed : program.Info.FixedSettings)
                if (SameText(setting.Name, fixed))
                    value += " (fixed)";
            for (const auto& [name, own] : program.Info.OwnRanges)
                if (SameText(setting.Name, name))
                    range = own;
        };
        for (const auto& line : SettingsListing(app->Population(), adjust))
            out << line << '\n';
        return 0;
    } catch (const std::exception& error) {
        ErrorLine(program, error.what());
        return 1;
    }
}

std::optional<int> HeadlessMain(const THeadlessProgram& program, const std::vector<std::string>& arguments,
                                THeadlessOptions& options)
{
    std::string error;
    switch (ParseCommandLine(program.Info, arguments, options, error)) {
    case TParseResult::Window:
        return std::nullopt;
    case TParseResult::Help: {
        TCheckedStandardOutput output(program);
        std::cout << Usage(program.Info);
        return output.Finish(0);
    }
    case TParseResult::ListSettings: {
        TCheckedStandardOutput output(program);
        return output.Finish(ListSettings(program, std::cout));
    }
    case TParseResult::Error:
        std::cerr << program.Info.Name << ": " << error << "\n"
                  << "Try '" << program.Info.Name << " --help'.\n";
        return 2;
    case TParseResult::Headless:
        break;
    }
    return RunHeadless(program, options);
}

} // namespace cladogen
