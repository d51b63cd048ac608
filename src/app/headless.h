// Running a program without a window: options from the command line, the population's settings
// overridden, progress on stderr (when it is a terminal), the program's lines and the monitor
// report on stdout, and the optional report, stats and history files.
#pragma once

#include "app/command_line.h"
#include "core/lines.h"
#include "core/output_file.h"
#include "monitor/fitness_monitor_base.h"
#include "monitor/run_plot.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cladogen {

class TEvaluator;
class TNEATPopulation;
class TStateReader;
class TStateWriter;

// A program's logic as the command line drives it.
class THeadlessApp {
public:
    virtual ~THeadlessApp() = default;
    virtual TNEATPopulation& Population() = 0;
    // The seed the program drew from the clock at start-up, if it did.
    virtual std::optional<uint64_t> ClockSeed() const { return std::nullopt; }
    // Called once the seed and the --set overrides are in place; an error here is a bad argument.
    virtual void SettingsApplied(const THeadlessOptions& /*options*/) {}
    // Reads or checks what the run reads (a trail, a genotype to load), before any output is
    // opened, so that a start refused here leaves every file as it was. Returns 0 to go on, or
    // the exit status of a start the program has already said it refuses; an exception is a
    // failed run (exit status 1) with its message.
    virtual int ReadInputs(const THeadlessOptions& /*options*/) { return 0; }
    // Whether the monitor report follows the program's lines (not for a run that evolves nothing).
    virtual bool ReportWanted(const THeadlessOptions& /*options*/) const { return true; }
    // Does the work; its lines go to output. Returns the exit status (0, or 1 for a failed run).
    // A run whose population ResumePending() continues the restored series instead.
    virtual int Run(const THeadlessOptions& options, TLines& output) = 0;
    // The program's own state beside the population's, for checkpoints: what the rest of a
    // resumed series reads or prints (counters, memo lines).
    virtual void SaveState(TStateWriter& /*Writer*/) const {}
    virtual void RestoreState(TStateReader& /*Reader*/) {}
};

// Records every generation for --history and --log and every finished run for --stats, each row written
// at once, and shows progress. A row that cannot be written ends the recording: Failure() then
// says why, and the run is stopped.
class TRunRecorder {
public:
    TRunRecorder(TRowFile* history, TRowFile* stats, std::FILE* progress, TRowFile* log = nullptr);

    // Where the rows go from now on; nullptr for none.
    void SetOutputs(TRowFile* history, TRowFile* stats, TRowFile* log = nullptr)
    {
        history_ = history;
        stats_ = stats;
        log_ = log;
    }
    // The header row of a new history file.
    void WriteHistoryHeader();
    // The seed the stats lines name; none when the generator kept its initial state.
    void SetSeed(std::optional<uint64_t> seed) { seed_ = seed; }
    std::optional<uint64_t> Seed() const { return seed_; }
    // The run the rows name, counted from 0; -1 before the first.
    int RunIndex() const { return run_; }
    void SetRunIndex(int run) { run_ = run; }
    // --draw: the champion goes to path at the end of each run, with the run inserted in its
    // name when numbered ("champ.svg" -> "champ-0.svg"); "" for no picture.
    void SetDrawing(std::string path, bool numbered)
    {
        drawFile_ = std::move(path);
        drawNumbered_ = numbered;
    }
    // --plot: the run's charts go to path at the end of each run and with each checkpoint, under
    // a title that begins with the program's name; "" for no plot.
    void SetPlot(std::string path, std::string program)
    {
        plotFile_ = std::move(path);
        plotProgram_ = std::move(program);
    }
    // The current run's generations before a resume, from the rows of its --history file, so
    // that the plot's curves begin where the run began.
    void RestorePlot(const std::vector<std::string>& historyRows);
    // Writes the plot now, when one is asked for; a failure is the recorder's Failure.
    void WritePlot(const TNEATPopulation& population);
    void RunStarting();
    void GenerationDone(TNEATPopulation& population);
    const std::string& Failure() const { return failure_; }
    // Where a note for the user goes (stderr), such as the hint on a run won in generation 0,
    // which is given once.
    std::function<void(const std::string&)> OnNote;
    // Called after every generation's rows are written, at the boundary where a checkpoint is
    // taken; not once a row could not be written.
    std::function<void()> AfterGeneration;

private:
    bool Write(TRowFile* file, const char* option, const std::string& row);

    std::optional<uint64_t> seed_;
    TRowFile* history_;
    TRowFile* stats_;
    TRowFile* log_;
    std::string failure_;
    std::string drawFile_;
    bool drawNumbered_ = false;
    std::string plotFile_;
    std::string plotProgram_;
    TRunPlot plot_;
    std::FILE* progress_;
    int run_ = -1;
    bool earlyWinNoted_ = false;
    std::chrono::steady_clock::time_point runStart_ = std::chrono::steady_clock::now();
};

// The monitor of a headless run: the registered monitor does the statistics and the report; this
// one passes every call on and lets the recorder see each generation.
class TRecordingMonitor : public TfrmFitnessMonitorBase {
public:
    TRecordingMonitor(std::unique_ptr<TfrmFitnessMonitorBase> inner, TRunRecorder& recorder);

    void SetTargetFitness(double Value) override;
    void SetRunning(bool Value) override;
    void ResetStatistics() override;
    void GenerationDone() override;
    void ShowChampion(TGenotype& Genotype) override;
    void Show() override;
    void SaveState(TStateWriter& Writer) const override;
    void RestoreState(TStateReader& Reader) override;

    TfrmFitnessMonitorBase& Inner() { return *inner_; }

private:
    void Bind();
    std::unique_ptr<TfrmFitnessMonitorBase> inner_;
    TRunRecorder& recorder_;
};

struct THeadlessProgram {
    TProgramInfo Info;
    std::function<std::unique_ptr<THeadlessApp>()> Create;
    // For a program whose start-up depends on its options (a file to read); Create otherwise.
    std::function<std::unique_ptr<THeadlessApp>(const THeadlessOptions&)> CreateFor;
    // Checks the program's own options before any file is opened; fails (exit 2) on a bad one.
    std::function<void(const THeadlessOptions&)> CheckOptions;
};

// A headless run spread over the processes of a parallel launch (--mpi). One process leads: it
// evolves and writes every output; the others only evaluate what it hands out.
class TDistributedRun {
public:
    virtual ~TDistributedRun() = default;
    virtual bool Leads() const = 0;
    // On the leader: the evaluator that hands each generation out.
    virtual std::unique_ptr<TEvaluator> Evaluator() = 0;
    // On the leader, once the run is over, on every way out: releases the others.
    virtual void Finish() = 0;
    // On an evaluating process: evaluates for the leader until it finishes. App is the program
    // set up as the leader set up its own; without one, SetupError says why, which ends the run.
    // Returns the exit status.
    virtual int Serve(THeadlessApp* App, const std::string& SetupError) = 0;
};

struct TDistributedStart {
    std::unique_ptr<TDistributedRun> Run;  // none: the run is serial
    std::string Note;                      // one line for stderr (why the run is serial, say)
    int Status = 0;                        // not 0: the launch was refused; exit with it
};

using TDistributedLauncher = std::function<TDistributedStart(const THeadlessProgram&, const THeadlessOptions&)>;

// What --mpi starts; without one --mpi runs serially with a note.
void SetDistributedLauncher(TDistributedLauncher Launcher);

// The summary lines of a monitor report: the success rate, the average win generation and the
// run count.
std::vector<std::string> ReportSummary(const std::vector<std::string>& report);

// The whole headless run, in steps: the options, the launch under --mpi, the checkpoint of a
// resumed series, the program set up with its settings and inputs, the outputs, the run and its
// report. Every input and setting is checked before any output is opened. Returns the exit
// status; what could not be written to standard output fails the run.
int RunHeadless(const THeadlessProgram& program, const THeadlessOptions& options);

// Writes every published setting with its --set name, report label, type, range (the program's
// own where it is narrower), default and the value the program's logic gives it, marking those
// the program fixes (--list-settings); returns the exit status.
int ListSettings(const THeadlessProgram& program, std::ostream& out);

// Parses the arguments (without the program name) and runs headless, or prints the usage, the
// settings or the error. Returns the exit status, or nothing when the window should open. A
// failed write to standard output is told on stderr and ends with exit status 1.
std::optional<int> HeadlessMain(const THeadlessProgram& program, const std::vector<std::string>& arguments,
                                THeadlessOptions& options);

} // namespace cladogen
