/*
 * Drives a windowless run from parsed options to an exit status: 2 for refused input, 1 for a
 * failed run, 128 plus the signal number when stopped by one. Checks come first, then outputs are
 * opened, then the program's app is built and run. A monitor factory wraps the default monitor, so
 * each finished generation passes through the wrapper to the recorder, which writes rows and then
 * calls a hook that saves checkpoints and may throw to halt the run. A resumed run reads its state
 * before it touches the output files, and the hook and the factory must be cleared before what
 * they refer to is gone.
 */
#include "app/headless.h"

#include "app/checkpoint.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/genotype.h"
#include "genome/str_functions.h"
#include "monitor/fitness_monitor.h"
#include "monitor/monitor_factory.h"

#include <csignal>
#include <iostream>
#include <new>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace cladogen {

namespace {

const char* const OutOfMemory = "out of memory: the run was stopped and its memory freed";

// Whether the name ends in the extension (with its dot), in any letter case.
bool HasExtension(const std::string& path, const std::string& extension)
{
    // A dot counts only inside the last path component. In "runs.v2/best" the last dot is at 4 and
    // the last slash at 7, so the name has no extension.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return SameText(path.substr(dot), extension);
}

} // namespace

TRunRecorder::TRunRecorder(TRowFile* history, TRowFile* stats, std::FILE* progress)
    : history_(history), stats_(stats), progress_(progress)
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

void TRunRecorder::RunStarting()
{
    runStart_ = std::chrono::steady_clock::now();
}

void TRunRecorder::GenerationDone(TNEATPopulation& population)
{
    // Without a best individual there is nothing to record, and the hook is not called either, so
    // such a generation takes no checkpoint and does not count towards a halt.
    const TGenotype* best = population.BestIndividual;
    if (!best)
        return;
    // Generation 0 marks a new run: the index goes from -1 to 0 for the first and to 1 for the
    // second. A run resumed at a later generation keeps the index given to SetRunIndex.
    if (population.Generation == 0)
        ++run_;
    if (history_) {
        std::ostringstream row;
        row << run_ << ',' << population.Generation << ',' << RoundTripText(best->Fitness) << ','
            << RoundTripText(population.AverageFitness()) << ',' << best->Size() << ','
            << RoundTripText(population.AverageSize()) << ',' << population.LivingSpeciesCount << ','
            << RoundTripText(population.MinSpeciesRelatedness) << '\n';
        Write(history_, "--history", row.str());
    }
    if (progress_)
        std::fprintf(progress_, "%s\n",
                     Format("Run %d, generation %d: best %f, average %f, size %d",
                            {run_, population.Generation, best->Fitness, population.AverageFitness(), best->Size()})
                         .c_str());
    // Asked once and reused, so the stats line and the restart of the clock agree on whether this
    // was the run's last generation.
    const bool runEnds = !population.RunGoesOn();
    const auto now = std::chrono::steady_clock::now();
    if (runEnds && stats_) {
        const double seconds = std::chrono::duration<double>(now - runStart_).count();
        std::ostringstream line;
        // One JSON object per line. The seed is a bare number, or null when none is known.
        line << "{\"seed\":" << (seed_ ? std::to_string(*seed_) : std::string("null")) << ",\"run\":" << run_
             << ",\"won\":" << (population.TargetReached() ? "true" : "false")
             << ",\"generations\":" << population.Generation << ",\"evaluations\":" << population.Evals
             << ",\"wall_s\":" << RoundTripText(seconds) << ",\"size\":" << best->Size()
             << ",\"hidden\":" << best->HiddenNodeCount() << ",\"connections\":" << best->EnabledConnectCount()
             << ",\"best_fitness\":" << RoundTripText(best->Fitness) << "}\n";
        Write(stats_, "--stats", line.str());
    }
    // The next run is timed from the end of this one, unless RunStarting sets the clock again.
    // This happens without a stats file too.
    if (runEnds)
        runStart_ = now;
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

// The program as the leader sets it up, on a process that only evaluates.
int ServeLeader(const THeadlessProgram& program, const THeadlessOptions& options, TDistributedRun& run)
{
    // The steps follow the leader's order in RunHeadless: create, seed, settings, threads,
    // SettingsApplied. A change to that order there belongs here too, or the processes may
    // evaluate with different set-ups.
    std::unique_ptr<THeadlessApp> app;
    std::string error;
    try {
        app = CreateApp(program, options);
        if (options.Seed)
            RandSeed(*options.Seed);
        TNEATPopulation& population = app->Population();
        for (const auto& [name, value] : options.Settings) {
            std::string settingError;
            if (!ApplySetting(population, name, value, settingError))
                Fail(settingError);
        }
        // One rank per core is the usual layout, so a rank evaluates serially unless told.
        population.Threads = options.Threads == 0 ? 1 : options.Threads;
        app->SettingsApplied(options);
    } catch (const std::exception& failure) {
        // A half-configured app is dropped, so Serve receives either a complete app with an empty
        // error or no app with the reason.
        app.reset();
        error = failure.what();
    }
    // Serve is called after a failed set-up as well, because that is how the failure reaches the
    // rest of the run.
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

} // namespace

void SetDistributedLauncher(TDistributedLauncher Launcher)
{
    DistributedLauncher() = std::move(Launcher);
}

int RunHeadless(const THeadlessProgram& program, const THeadlessOptions& given)
{
    // A copy, because reading a checkpoint replaces settings and runs in it. Code below must use
    // this copy and not the parameter.
    THeadlessOptions options = given;
    const bool resuming = !options.ResumeFile.empty();
    if (options.HasExtra("--load") && (resuming || !options.CheckpointFile.empty())) {
        ErrorLine(program, "--load evolves nothing, so it takes no --checkpoint or --resume");
        return 2;
    }
    // Bad settings are refused before any file is opened, so an existing history stays whole.
    const auto refused = [&] {
        // Settings are tried on a throwaway population, in the order given, so a bad name or value
        // shows up without building the program's app. The lambda reads options by reference, so
        // its second call sees what the checkpoint put there.
        TNEATPopulation trial;
        for (const auto& [name, value] : options.Settings) {
            std::string error;
            if (!ApplySetting(trial, name, value, error)) {
                ErrorLine(program, error);
                return true;
            }
        }
        if (program.CheckOptions) {
            try {
                program.CheckOptions(options);
            } catch (const EAssertionFailed& error) {
                // EAssertionFailed is the sign of a bad option and gives status 2; other
                // exceptions are not turned into a refusal here.
                ErrorLine(program, error.what());
                return true;
            }
        }
        return false;
    };
    if (refused())
        return 2;

    std::unique_ptr<TDistributedRun> distributed;
    if (options.Mpi) {
        if (!DistributedLauncher()) {
            ErrorLine(program, "this build has no MPI; the run is serial");
        } else {
            // The launcher may give a run, a note with no run, which leaves this process serial,
            // or a status other than 0, which ends it at once.
            TDistributedStart start = DistributedLauncher()(program, options);
            if (!start.Note.empty())
                ErrorLine(program, start.Note);
            if (start.Status != 0)
                return start.Status;
            distributed = std::move(start.Run);
        }
        // The files, the checkpoint among them, are the leader's alone: another node may not
        // even see them.
        if (distributed && !distributed->Leads())
            return ServeLeader(program, options, *distributed);
    }
    // Declared after the run it points to, so it is destroyed first and Finish still has a living
    // object. Evaluating processes have returned above and never reach it.
    TFinishGuard finish(distributed.get());

    // A damaged checkpoint is refused before anything is written.
    std::string state;
    TCheckpointSeries series;
    std::istringstream stateStream;
    std::optional<TStateReader> reader;
    if (resuming) {
        try {
            // The stream and the reader are declared outside this block because only the series
            // part is read here. The population and the app continue from the same position much
            // later, once they exist.
            state = ReadCheckpointFile(options.ResumeFile, program.Info.Name);
            stateStream.str(state);
            // The state begins on the file's second line.
            reader.emplace(stateStream, 1);
            series = ReadCheckpointSeries(*reader, options);
        } catch (const EStateError& error) {
            // A message that already starts with the file name is printed as it is; others get the
            // name put in front, so it appears once.
            const std::string what = error.what();
            ErrorLine(program, what.rfind(options.ResumeFile + ":", 0) == 0
                                   ? what
                                   : options.ResumeFile + ": damaged checkpoint: " + what);
            return 2;
        }
        // The settings and runs now are the checkpoint's.
        if (refused())
            return 2;
    }
    // Bad settings are refused before any file is opened, so an existing history stays whole.
    {
        TNEATPopulation trial;
        for (const auto& [name, value] : options.Settings) {
            // Fixed settings are matched with SameText, like the names in ListSettings, and the
            // message shows the spelling from the program's list.
            for (const auto& fixed : program.Info.FixedSettings)
                if (SameText(name, fixed)) {
                    ErrorLine(program,
                              fixed + " is fixed by the problem of " + program.Info.Name + " and can't be set");
                    return 2;
                }
            std::string error;
            if (!ApplySetting(trial, name, value, error)) {
                ErrorLine(program, error);
                return 2;
            }
        }
    }
    if (program.CheckOptions) {
        try {
            program.CheckOptions(options);
        } catch (const EAssertionFailed& error) {
            ErrorLine(program, error.what());
            return 2;
        }
    }
    // Every output is checked before any of them is opened and before any work, so that one
    // that cannot be written costs neither a run nor another output's old content.
    std::vector<std::pair<std::string, std::string>> outputs{{"--history", options.HistoryFile},
                                                             {"--stats", options.StatsFile},
                                                             {"--report", options.ReportFile},
                                                             {"--checkpoint", options.CheckpointFile}};
    // Program options marked as outputs join the four common ones, so the loop below checks them
    // in the same way. The extension is tested first, as it needs no access to the file.
    for (const auto& extra : program.Info.ExtraOptions)
        if (extra.Output && options.HasExtra(extra.Name)) {
            const std::string path = options.ExtraValue(extra.Name);
            if (!extra.Extension.empty() && !HasExtension(path, extra.Extension)) {
                ErrorLine(program,
                          extra.Name + " " + ClippedValue(path) + ": the file name must end in " + extra.Extension);
                return 2;
            }
            outputs.emplace_back(extra.Name, path);
        }
    for (const auto& [option, path] : outputs) {
        std::string error;
        // An empty path means the option was not given.
        if (!path.empty() && !CheckOutputFile(path, error)) {
            ErrorLine(program, option + " " + ClippedValue(path) + ": " + error);
            return 2;
        }
    }
    TRowFile history;
    TRowFile stats;
    // A new series empties its history and appends to its stats; a resumed one cuts both back to
    // what they held at the checkpoint (what followed is written again, the same).
    const auto openOutputs = [&](std::string& error) {
        // The first pass only checks that both files fit their recorded lengths. Cutting starts in
        // the second pass, so a stats file that does not fit leaves the history uncut.
        for (auto [file, option, path, append, bytes] :
             {std::tuple{&history, "--history", &options.HistoryFile, false, series.HistoryBytes},
              std::tuple{&stats, "--stats", &options.StatsFile, true, series.StatsBytes}})
            if (!path->empty() && resuming && !ResumedOutputFits(*path, bytes, error))
                return false;
        for (auto [file, option, path, append, bytes] :
             {std::tuple{&history, "--history", &options.HistoryFile, false, series.HistoryBytes},
              std::tuple{&stats, "--stats", &options.StatsFile, true, series.StatsBytes}}) {
            if (path->empty())
                continue;
            const bool opened =
                resuming ? OpenResumedOutput(*file, *path, bytes, append, error) : file->Open(*path, append, error);
            if (!opened) {
                error = std::string("cannot write ") + option + " " + ClippedValue(*path) + ": " + error;
                return false;
            }
        }
        return true;
    };

    // The recorder starts without files because a resumed run opens them only after its state is
    // restored. Progress needs a terminal and no --quiet, so a redirected stderr holds messages
    // alone.
    TRunRecorder recorder(nullptr, nullptr, !options.Quiet && isatty(STDERR_FILENO) ? stderr : nullptr);
    const auto bindOutputs = [&](bool header) {
        // A file that was not asked for is not open and is passed as nullptr, which the recorder
        // takes as nothing to write.
        recorder.SetOutputs(history.IsOpen() ? &history : nullptr, stats.IsOpen() ? &stats : nullptr);
        if (header)
            recorder.WriteHistoryHeader();
        if (!recorder.Failure().empty()) {
            ErrorLine(program, recorder.Failure());
            return false;
        }
        return true;
    };
    // A new series opens its files before the app is built, so a file that cannot be opened costs
    // no start-up. A resumed one waits until the whole state has been read, since a damaged state
    // must not cost it any rows.
    if (!resuming) {
        std::string error;
        if (!openOutputs(error)) {
            ErrorLine(program, error);
            return 1;
        }
        if (!bindOutputs(true))
            return 1;
    }
    // The factory keeps a reference to the local recorder, so each return below this point first
    // sets it back to nullptr. A new early return has to do the same. The app must be created
    // after this, or its monitor would not be the recording one.
    SetFitnessMonitorFactory([&recorder](TNEATPopulation& owner) -> std::unique_ptr<TfrmFitnessMonitorBase> {
        return std::make_unique<TRecordingMonitor>(CreateDefaultFitnessMonitor(owner), recorder);
    });
    TStopSignals signals;
    int status = 0;
    try {
        std::unique_ptr<THeadlessApp> app = CreateApp(program, options);
        // After the program's start-up, which may have seeded the generator from the clock.
        if (options.Seed)
            RandSeed(*options.Seed);
        // With no --seed the stats lines name the seed the app drew from the clock, or null if it
        // drew none.
        recorder.SetSeed(options.Seed ? options.Seed : app->ClockSeed());
        TNEATPopulation& population = app->Population();
        for (const auto& [name, value] : options.Settings) {
            std::string error;
            if (!ApplySetting(population, name, value, error))
                Fail(error);
        }
        population.Threads = options.Threads;
        if (distributed)
            population.SetEvaluator(distributed->Evaluator());
        try {
            app->SettingsApplied(options);
        } catch (const EAssertionFailed& error) {
            // A bad argument found this late still gives status 2; other exceptions go to the
            // outer handlers and give 1.
            ErrorLine(program, error.what());
            SetFitnessMonitorFactory(nullptr);
            return 2;
        }
        if (resuming) {
            try {
                // State is read in the order the hook writes it: series, population, app, end
                // line. The recorder takes the checkpoint's seed in place of the one set above, so
                // rows written after a resume name the same seed as those before.
                recorder.SetSeed(series.RecorderSeed);
                recorder.SetRunIndex(series.RunIndex);
                population.RestoreState(*reader);
                app->RestoreState(*reader);
                reader->Line("end-program", 0);
                // Text after the end line is treated as damage, and it is found before openOutputs
                // cuts any file.
                if (!reader->PeekKey().empty())
                    reader->Fault("text after the end of the state");
            } catch (const EStateError& error) {
                ErrorLine(program, options.ResumeFile + ": damaged checkpoint: " + error.what());
                SetFitnessMonitorFactory(nullptr);
                return 2;
            }
            std::string error;
            if (!openOutputs(error)) {
                ErrorLine(program, error);
                SetFitnessMonitorFactory(nullptr);
                return 2;
            }
            // A negative length means the checkpoint was taken without a history, so a history
            // named now is new and needs its header. With 0 or more the header is already part of
            // the kept bytes.
            if (!bindOutputs(series.HistoryBytes < 0)) {
                SetFitnessMonitorFactory(nullptr);
                return 1;
            }
        }

        int generations = 0;
        // Runs inside the recorder's GenerationDone, deep within app->Run. Throwing THaltRequest
        // is how it leaves the run from there.
        recorder.AfterGeneration = [&] {
            // Every row is in its file by now, so the lengths the checkpoint names are whole rows.
            if (!options.CheckpointFile.empty()) {
                std::ostringstream text;
                TStateWriter writer(text);
                // The length is -1 for a file that is not in use, which tells it apart from an
                // empty one of length 0.
                WriteCheckpointSeries(writer, options,
                                      {recorder.Seed(), recorder.RunIndex(),
                                       options.HistoryFile.empty() ? -1 : FileBytes(options.HistoryFile),
                                       options.StatsFile.empty() ? -1 : FileBytes(options.StatsFile)});
                population.SaveState(writer);
                app->SaveState(writer);
                writer.Line("end-program");
                WriteCheckpointFile(options.CheckpointFile, program.Info.Name, text.str());
            }
            ++generations;
            // Tested after the checkpoint is written, so a stopped run can go on from the
            // generation it just finished. A signal comes before the generation limit, so when
            // both apply the exit status names the signal.
            if (TStopSignals::Received() != 0)
                throw THaltRequest{TStopSignals::Received()};
            // The count starts at 0 in each process and runs on across runs; it is not taken from
            // the checkpoint. With a limit of 3, a new run halts after generations 0, 1 and 2.
            if (options.HaltAfter > 0 && generations >= options.HaltAfter)
                throw THaltRequest{0};
        };

        TStreamLines shown(std::cout);
        TVectorLines hidden;
        TLines& output = options.Quiet ? static_cast<TLines&>(hidden) : shown;
        int stopSignal = 0;
        try {
            status = app->Run(options, output);
        } catch (const THaltRequest& halt) {
            // The hook refers to locals of this block, such as generations and app, while the
            // recorder outlives the block, so it is cleared on this path and on the common one
            // below.
            recorder.AfterGeneration = nullptr;
            // Signal 0 stands for the generation limit: a planned halt with status 0 and no
            // report, as the series is not finished. A real signal goes on to the report below.
            if (halt.Signal == 0) {
                ErrorLine(program, "halted after " + std::to_string(generations) +
                                       " generations; to go on: " + ResumeCommand(program.Info, options));
                std::cout.flush();
                SetFitnessMonitorFactory(nullptr);
                return 0;
            }
            stopSignal = halt.Signal;
        } catch (const EAbort&) {
            // An abort is silent: the status tells of it and no message is printed.
            status = 1;
        } catch (const std::bad_alloc&) {
            ErrorLine(program, OutOfMemory);
            status = 1;
        } catch (const std::exception& error) {
            ErrorLine(program, error.what());
            status = 1;
        }
        recorder.AfterGeneration = nullptr;
        // Also catches a signal that came after the last generation boundary or during work that
        // has none, where the hook had no chance to throw.
        if (stopSignal == 0)
            stopSignal = TStopSignals::Received();
        if (stopSignal != 0) {
            ErrorLine(program, std::string("stopped by ") + (stopSignal == SIGINT ? "SIGINT" : "SIGTERM") +
                                   (options.CheckpointFile.empty() ? "" : "; to go on: " + ResumeCommand(program.Info, options)));
            // The usual shell convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
            status = 128 + stopSignal;
        }

        // The report lives in the default monitor inside the wrapper. If either cast fails,
        // because another kind of monitor is in place, the report is left out and the status stays
        // as it is.
        auto* recording = dynamic_cast<TRecordingMonitor*>(population.FitnessMonitor.get());
        auto* monitor = recording ? dynamic_cast<TFitnessMonitor*>(&recording->Inner()) : nullptr;
        if (monitor && app->ReportWanted(options)) {
            const auto report = monitor->History().ToVector();
            // --quiet shortens only what is printed; the report file receives all the lines.
            const auto printed = options.Quiet ? ReportSummary(report) : report;
            for (const auto& line : printed)
                std::cout << line << '\n';
            std::cout.flush();
            std::string error;
            if (!options.ReportFile.empty() && !Host().WriteLinesReplacing(options.ReportFile, report, error)) {
                ErrorLine(program, "cannot write --report " + ClippedValue(options.ReportFile) + ": " + error);
                status = 1;
            }
        }
        std::cout.flush();
        // A failed row stops the run through StopRun, after which app->Run may still return 0, so
        // the failure is turned into status 1 here. It also replaces a signal's status.
        if (!recorder.Failure().empty()) {
            ErrorLine(program, recorder.Failure());
            status = 1;
        }
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out outside app->Run, for instance while the app is built or
        // the report is made. This handler stands before the one for std::exception, which would
        // otherwise take it.
        ErrorLine(program, OutOfMemory);
        status = 1;
    } catch (const std::exception& error) {
        ErrorLine(program, error.what());
        status = 1;
    }
    SetFitnessMonitorFactory(nullptr);
    return status;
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
    // Cases that need no run return from the switch; only Headless leaves it. An empty optional
    // differs from 0: the caller opens the window for the first and exits for the second.
    switch (ParseCommandLine(program.Info, arguments, options, error)) {
    case TParseResult::Window:
        return std::nullopt;
    case TParseResult::Help:
        std::cout << Usage(program.Info);
        return 0;
    case TParseResult::ListSettings:
        return ListSettings(program, std::cout);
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
