// cladogen.Population: the engine's population driven from Python. A run's fitness function,
// reporters and checkpoints meet the engine at two places: the fitness callback (one call per
// genotype, or one per generation in batch) and the monitor's generation boundary, where the whole
// state may be saved, so that a call can stop there and the next one go on as if it had not.
#include "evolution/population.h"

#include "app/checkpoint.h"
#include "bindings.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/state_stream.h"
#include "evolution/monitor_factory.h"
#include "evolution/settings.h"
#include "genome/str_functions.h"
#include "monitor/fitness_monitor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pybind11/stl.h>
#include <random>
#include <sstream>

namespace cladogen::python {

namespace {

using TClock = std::chrono::steady_clock;

// Goes into each checkpoint written here and is asked for again on reading, so both sides must use
// the same word.
constexpr const char* CheckpointProgram = "python";

// What the generation boundary knows of a generation.
struct TRecord {
    int Run = 0;
    int Generation = 0;
    double Best = 0;
    double Average = 0;
    int BestSize = 0;
    double AverageSize = 0;
    int Species = 0;
    double Threshold = 0;
    // The engine's count for the current run at this boundary, not the evaluations of this
    // generation alone.
    int64_t Evaluations = 0;
    // Wall time since the previous boundary, or since the call began for its first generation. The
    // time spent in reporters and in writing a checkpoint falls into the next record, because the
    // clock is reset before they run.
    double Seconds = 0;
};

// Kept for the life of the process: nothing may be released after the interpreter is gone.
py::handle generationRecord;
py::handle settingRecord;

// Needs the GIL. The arguments go in by position, so their order must match the field list of the
// namedtuple made in AddPopulation.
py::object RecordObject(const TRecord& Record)
{
    return generationRecord(Record.Run, Record.Generation, Record.Best, Record.Average, Record.BestSize,
                            Record.AverageSize, Record.Species, Record.Threshold, Record.Evaluations, Record.Seconds);
}

// A fitness that is not a finite number of zero or more: the genotype (or its index) that got it.
struct TBadFitness {
    double Value = 0;
    const TGenotype* Genotype = nullptr;
    // Stays -1 when a single evaluation throws; Run then finds the index by looking the genotype
    // up in the population. The batch path knows the position and fills it in.
    int Index = -1;
};

// Thrown at a generation boundary to leave the run there, its state kept for the next call.
struct TPause {
    std::exception_ptr Raised; // by a reporter, or a signal's Python handler
    bool Interrupted = false; // SIGINT arrived during the generation
};

// One call of run(): what it was given, and what it counts.
struct TRunCall {
    py::object Fitness;
    std::vector<py::object> Reporters;
    // Empty means that no checkpoint is written.
    std::string Checkpoint;
    // Counted in generations of this call, not by the run's generation number: a call that goes on
    // at generation 7 with Every = 5 first saves after generation 11.
    int64_t Every = 1;
    // No value means no limit; otherwise the call pauses at the boundary where Done reaches it.
    std::optional<int64_t> Limit;
    int64_t Done = 0;
    // Shared, because the signal handler holds its own reference and may outlive this call.
    // Atomic, because the boundary reads it without the GIL.
    std::shared_ptr<std::atomic<bool>> Interrupted = std::make_shared<std::atomic<bool>>(false);
    // Networks handed to fitness calls that Python let go of again, ready for the next; the GIL
    // guards them.
    std::vector<PyObject*> SpareViews;
};

// Declared ahead because the monitor keeps a reference to its population, while the population's
// report looks inside the monitor.
class TPyPopulation;

// The population's monitor: the engine's own (statistics and report) with the boundary hook.
class TBoundaryMonitor : public TfrmFitnessMonitorBase {
public:
    TBoundaryMonitor(std::unique_ptr<TfrmFitnessMonitorBase> Inner, TPyPopulation& Owner)
        : inner_(std::move(Inner)), owner_(Owner)
    {
    }
    void SetTargetFitness(double Value) override
    {
        // The target is kept in the wrapper as well as in the inner monitor, so that both answer
        // with the same value.
        TfrmFitnessMonitorBase::SetTargetFitness(Value);
        Bind();
        inner_->SetTargetFitness(Value);
    }
    void SetRunning(bool Value) override
    {
        Bind();
        inner_->SetRunning(Value);
    }
    void ResetStatistics() override
    {
        Bind();
        inner_->ResetStatistics();
    }
    void GenerationDone() override;
    void ShowChampion(TGenotype& Genotype) override
    {
        Bind();
        inner_->ShowChampion(Genotype);
    }
    // The wrapper adds nothing of its own to the state: what is saved is the inner monitor's, and
    // RestoreState hands it back the same way.
    void SaveState(TStateWriter& Writer) const override { inner_->SaveState(Writer); }
    TfrmFitnessMonitorBase& Inner() const { return *inner_; }
    void RestoreState(TStateReader& Reader) override
    {
        Bind();
        inner_->RestoreState(Reader);
    }

private:
    // Copies the wrapper's Population to the inner monitor ahead of a forwarded call, so that the
    // inner one works on the population the wrapper has at that moment, even if it was set after
    // construction.
    void Bind() { inner_->Population = Population; }
    std::unique_ptr<TfrmFitnessMonitorBase> inner_;
    TPyPopulation& owner_;
};

class TPyPopulation : public TNEATPopulation {
public:
    uint64_t Seed = 0;
    bool Bias = false;
    bool Started = false; // the first run has begun: later runs continue its series
    // Raised by Boundary when generation 0 is done, not when a run starts, so a run that fails
    // while its initial population is evaluated takes no index.
    int RunIndex = -1;
    // Covers all runs of the series and grows by one record per boundary. It is stored in a
    // checkpoint's head and not in PausedState, so putting a paused run back leaves it alone.
    std::vector<TRecord> History;
    // The population's state at the boundary where the last call stopped inside a run, and the
    // settings changed since, which the next call puts back over it.
    std::string PausedState;
    // Published name and text, in the order they were set. Replaying them in that order makes the
    // last change of a setting win.
    std::vector<std::pair<std::string, std::string>> ChangedSince;
    // Points at a local of Run while a call is under way and is null between calls. The fitness
    // callbacks rely on it being set; Boundary does nothing without it.
    TRunCall* Call = nullptr;
    TClock::time_point LastBoundary = TClock::now();
    // Reporters are running: the generation is whole, and Python may read it.
    bool AtBoundary = false;

    // The generations, which breeding changes without the GIL, may be read: between runs and
    // from reporters.
    void CheckReadable() const
    {
        // A reporter runs inside the run loop too, so InRunLoop alone would shut it out;
        // AtBoundary makes the exception.
        if (InRunLoop() && !AtBoundary)
            throw std::runtime_error("the genomes of a population are read between runs or from a reporter, "
                                     "not while it breeds and evaluates");
    }

    // Both callbacks capture this, so the object must stay at its address: it is made on the heap
    // and handed on by pointer, never moved.
    TPyPopulation()
    {
        OnCalculateFitness = [this](TNEATPopulation&, TGenotype& Genotype) { return Evaluate(Genotype); };
        OnPrepareInitialGenotype = [this](TNEATPopulation&, TGenotype& Genotype) {
            // Read when a genotype is prepared, not when the callback is installed, since Bias is
            // set only after construction, by the Python constructor or from a checkpoint.
            if (!Bias)
                return;
            for (TNode* node : Genotype.Nodes)
                if (node->IsInput) {
                    // Only the first input in node order is marked; the return keeps the other
                    // inputs ordinary.
                    node->MarkAsBias();
                    return;
                }
        };
    }

    double Evaluate(TGenotype& Genotype);
    void EvaluateBatch(std::span<TGenotype* const> Genotypes, std::span<TFitnessOutcome> Outcomes);
    void Boundary();

    // The engine's whole state as text. The same form serves as PausedState and as the part of a
    // checkpoint that follows the series head.
    std::string State() const
    {
        std::ostringstream stream;
        SaveState(stream);
        return stream.str();
    }
    // The head of a checkpoint: what the series is beyond the engine's state.
    std::string SeriesHead() const
    {
        std::ostringstream stream;
        TStateWriter writer(stream);
        writer.Line("python-series", {"1"});
        // Written as plain digits and read back with stoull, because a seed may use all 64
        // unsigned bits, up to 2**64 - 1.
        writer.Line("seed", {std::to_string(Seed)});
        writer.Bool("bias", Bias);
        writer.Bool("started", Started);
        writer.Int("run-index", RunIndex);
        writer.Int("history", static_cast<int64_t>(History.size()));
        // Ten values per record, reals as tokens that ToReal reads back. ReadSeriesHead picks them
        // by position, so a change of order or number has to be made in both methods.
        for (const TRecord& r : History)
            writer.Line("record",
                        {std::to_string(r.Run), std::to_string(r.Generation), RealToken(r.Best), RealToken(r.Average),
                         std::to_string(r.BestSize), RealToken(r.AverageSize), std::to_string(r.Species),
                         RealToken(r.Threshold), std::to_string(r.Evaluations), RealToken(r.Seconds)});
        return stream.str();
    }
    // Reads the lines in exactly the order SeriesHead writes them and leaves the reader just
    // behind the head, where the engine's state begins.
    void ReadSeriesHead(TStateReader& Reader)
    {
        Reader.Line("python-series", 1);
        Seed = static_cast<uint64_t>(std::stoull(Reader.Line("seed", 1)[0]));
        Bias = Reader.Bool("bias");
        Started = Reader.Bool("started");
        // -1 is allowed: it is the index of a population saved before its first generation was
        // done.
        RunIndex = static_cast<int>(Reader.Int("run-index", -1, INT32_MAX));
        const int64_t count = Reader.Int("history", 0, INT32_MAX);
        History.clear();
        for (int64_t i = 0; i < count; ++i) {
            const auto v = Reader.Line("record", 10);
            TRecord r;
            r.Run = static_cast<int>(Reader.ToInt(v[0], 0, INT32_MAX));
            r.Generation = static_cast<int>(Reader.ToInt(v[1], 0, INT32_MAX));
            r.Best = Reader.ToReal(v[2]);
            r.Average = Reader.ToReal(v[3]);
            r.BestSize = static_cast<int>(Reader.ToInt(v[4], 0, INT32_MAX));
            r.AverageSize = Reader.ToReal(v[5]);
            r.Species = static_cast<int>(Reader.ToInt(v[6], 0, INT32_MAX));
            r.Threshold = Reader.ToReal(v[7]);
            r.Evaluations = Reader.ToInt(v[8], 0, INT64_MAX);
            r.Seconds = Reader.ToReal(v[9]);
            History.push_back(r);
        }
    }
    // The head is made from the current members, but the state is passed in, because the text to
    // save may be that of an earlier boundary and not the population's present state.
    void WriteCheckpoint(const std::string& Path, const std::string& State) const
    {
        WriteCheckpointFile(Path, CheckpointProgram, SeriesHead() + State);
    }
};

// The inner monitor goes first, so that its statistics already count this generation when Boundary
// saves the state; otherwise a continued run would lack it. Boundary may throw TPause, which then
// leaves the engine's loop through here.
void TBoundaryMonitor::GenerationDone()
{
    Bind();
    inner_->GenerationDone();
    owner_.Boundary();
}

// A Python-held reference to the GIL for the length of a scope, from any thread.
class TGil {
public:
    // PyGILState_Ensure also works on a thread Python has never seen, such as an evaluation thread
    // of the engine, and may be nested. Each call needs its release on the same thread, hence no
    // copies.
    TGil() : state_(PyGILState_Ensure()) {}
    ~TGil() { PyGILState_Release(state_); }
    TGil(const TGil&) = delete;
    TGil& operator=(const TGil&) = delete;

private:
    PyGILState_STATE state_;
};

// Needs the GIL and only borrows Result. An exact float, the usual case, takes the short way;
// other numbers are converted, and a Python error raised by the conversion is passed on.
double FitnessValue(PyObject* Result)
{
    if (PyFloat_CheckExact(Result))
        return PyFloat_AS_DOUBLE(Result);
    if (!PyNumber_Check(Result) || PyUnicode_Check(Result)) {
        PyErr_Format(PyExc_TypeError, "the fitness function must return a number, not %.100s",
                     Py_TYPE(Result)->tp_name);
        throw py::error_already_set();
    }
    const double value = PyFloat_AsDouble(Result);
    // -1.0 is both PyFloat_AsDouble's error mark and a value a function may return, so only a
    // pending Python error makes it a failure. A real -1.0 goes on and is turned down by
    // GoodFitness.
    if (value == -1.0 && PyErr_Occurred())
        throw py::error_already_set();
    return value;
}

// Refuses NaN, both infinities and negative numbers; zero passes, and so does -0.0, which compares
// equal to it.
bool GoodFitness(double Value)
{
    return std::isfinite(Value) && Value >= 0;
}

// The per-genotype callback. The GIL is held from start to end, so evaluation threads take turns
// here, and that also guards SpareViews. The genotype is lent to Python through a network view
// that is valid for the length of the call only.
double TPyPopulation::Evaluate(TGenotype& Genotype)
{
    TGil gil;
    TRunCall& call = *Call;
    PyObject* view = nullptr;
    // Reusing a view that Python has let go of saves making a Python object for each evaluation.
    if (!call.SpareViews.empty()) {
        view = call.SpareViews.back();
        call.SpareViews.pop_back();
        RetargetView(view, &Genotype);
    } else {
        view = NewNetworkView(&Genotype);
    }
    // Gives a new reference, or null with the Python error set. The null is not looked at until
    // the view is dealt with, so that a failing fitness function does not leave a view pointing at
    // the genotype.
    PyObject* result = PyObject_CallOneArg(call.Fitness.ptr(), view);
    // Done before anything can throw: the engine goes on to change or free the genotype, and a
    // network that Python has kept must not reach it any more.
    RetargetView(view, nullptr);
    // A network Python still holds is dead from now on; one it let go of serves again.
    if (Py_REFCNT(view) == 1)
        call.SpareViews.push_back(view);
    else
        Py_DECREF(view);
    if (!result)
        throw py::error_already_set();
    double value = 0;
    try {
        value = FitnessValue(result);
    } catch (...) {
        // The result is a raw reference, which no destructor gives back, so it is released by hand
        // on this path as well as on the normal one.
        Py_DECREF(result);
        throw;
    }
    Py_DECREF(result);
    // Carries the genotype and not an index, which is not known here; Run works it out for the
    // message.
    if (!GoodFitness(value))
        throw TBadFitness{value, &Genotype};
    return value;
}

// Calls the Python function once for the whole generation and hands the values back by position:
// the value at i belongs to the genotype at i. A Python error or a wrong result type leaves as an
// exception, while a bad number is reported in its own outcome.
void TPyPopulation::EvaluateBatch(std::span<TGenotype* const> Genotypes, std::span<TFitnessOutcome> Outcomes)
{
    TGil gil;
    py::list networks(Genotypes.size());
    for (size_t i = 0; i < Genotypes.size(); ++i)
        networks[i] = py::reinterpret_steal<py::object>(NewNetworkView(Genotypes[i]));
    // Cuts the views off from their genotypes on a normal return and on a throw alike. It is
    // declared after gil and networks, so it is destroyed first, while the GIL is held and the
    // list still exists.
    struct TEnd {
        py::list& Networks;
        ~TEnd()
        {
            for (const auto& network : Networks)
                RetargetView(network.ptr(), nullptr);
        }
    } end{networks};
    py::object result = Call->Fitness(networks);
    // A list or tuple is used as it is, and another iterable is first copied to a list, so the
    // items can be read by index. What cannot be iterated gives a TypeError with this text.
    py::object values = py::reinterpret_steal<py::object>(
        PySequence_Fast(result.ptr(), "a batch fitness function must return a sequence of numbers"));
    if (!values)
        throw py::error_already_set();
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(values.ptr());
    // Checked before the loop, because PySequence_Fast_GET_ITEM checks no bounds: 149 values for
    // 150 networks would read past the end.
    if (count != static_cast<Py_ssize_t>(Genotypes.size()))
        throw py::value_error("the batch fitness function returned " + std::to_string(count) + " values for " +
                              std::to_string(Genotypes.size()) + " networks");
    for (size_t i = 0; i < Genotypes.size(); ++i) {
        const double value = FitnessValue(PySequence_Fast_GET_ITEM(values.ptr(), static_cast<Py_ssize_t>(i)));
        Outcomes[i].Fitness = value;
        if (!GoodFitness(value)) {
            // Stops at the first bad value, leaving the later outcomes untouched. The index is
            // known here, so Run need not search for it.
            Outcomes[i].Error = std::make_exception_ptr(TBadFitness{value, Genotypes[i], static_cast<int>(i)});
            return;
        }
    }
}

// Lets the engine hand over a whole generation in one call. It keeps a plain reference to the
// population it is installed in, which has to outlive it.
class TBatchEvaluator : public TEvaluator {
public:
    explicit TBatchEvaluator(TPyPopulation& Owner) : owner_(Owner) {}
    void Evaluate(TNEATPopulation&, std::span<TGenotype* const> Genotypes, std::span<TFitnessOutcome> Outcomes) override
    {
        owner_.EvaluateBatch(Genotypes, Outcomes);
    }

private:
    TPyPopulation& owner_;
};

// Closes a generation in a fixed order: record it, run the reporters and signal handlers under the
// GIL, decide whether to stop, write the checkpoint, and keep the state for the next call.
// Throwing TPause is how it leaves the engine's loop; returning lets the run go on.
void TPyPopulation::Boundary()
{
    TRunCall* call = Call;
    if (!call || !BestIndividual)
        return;
    // Generation 0 is the initial population, so its boundary marks a new run: the first lifts
    // RunIndex from -1 to 0.
    if (Generation == 0)
        ++RunIndex;
    const auto now = TClock::now();
    TRecord record;
    record.Run = RunIndex;
    record.Generation = Generation;
    record.Best = BestIndividual->Fitness;
    record.Average = AverageFitness();
    record.BestSize = BestIndividual->Size();
    record.AverageSize = AverageSize();
    record.Species = LivingSpeciesCount;
    record.Threshold = MinSpeciesRelatedness;
    record.Evaluations = Evals;
    record.Seconds = std::chrono::duration<double>(now - LastBoundary).count();
    // Set before the reporters run, so a slow reporter lengthens the next record's seconds and not
    // this one's.
    LastBoundary = now;
    ++call->Done;

    TPause pause;
    {
        // This block ends before the state is serialised and the file written, so other Python
        // threads can run during that work.
        TGil gil;
        // Appended under the GIL, which is what lets Python read the history while a run is in
        // progress. It comes before the reporters, so they already find this generation in it.
        History.push_back(record);
        // Opens the genomes, champion and report to Python for the length of the reporter calls;
        // it is closed again below whether or not one of them raised.
        AtBoundary = true;
        try {
            if (!call->Reporters.empty()) {
                py::object item = RecordObject(record);
                for (const auto& reporter : call->Reporters)
                    reporter(item);
            }
            // Runs the Python signal handlers: ours marks the interrupt, another may raise.
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        } catch (...) {
            // Held back and not thrown on, since the state must first be kept and the checkpoint
            // written. The first reporter to raise ends the loop, so those after it are not called
            // for this generation.
            pause.Raised = std::current_exception();
        }
        AtBoundary = false;
    }
    // Read after PyErr_CheckSignals, which runs the handler that sets the flag, so a Ctrl-C
    // pressed during this generation counts at this boundary.
    pause.Interrupted = call->Interrupted->load();
    const bool goesOn = RunGoesOn();
    // With a limit of 3, Done is 1, 2 and 3 at the call's boundaries and the third one stops it.
    bool stop = pause.Raised || pause.Interrupted || (call->Limit && call->Done >= *call->Limit);
    // With Every = 10 and a limit of 25, files are written after 10, 20 and 25 generations: a stop
    // or the run's end is saved even between the regular points.
    const bool checkpointDue = !call->Checkpoint.empty() && (call->Done % call->Every == 0 || stop || !goesOn);
    if (!stop && !checkpointDue)
        return;
    // Serialised once, and only when something needs it. The file and PausedState get the same
    // text, so going on in memory and resuming from the file start from the same point.
    std::string state = State();
    if (checkpointDue) {
        // A checkpoint that cannot be written stops the run here, as a reporter's error does, so
        // that nothing is lost: the next call goes on from this boundary.
        try {
            WriteCheckpoint(call->Checkpoint, state);
        } catch (const std::exception& failure) {
            // A reporter's error came first and is the one the caller gets; a failed write
            // replaces nothing.
            if (!pause.Raised) {
                // The GIL was given up above and is needed again to set a Python error and to
                // catch it in an error_already_set.
                TGil gil;
                PyErr_SetString(PyExc_OSError, failure.what());
                pause.Raised = std::make_exception_ptr(py::error_already_set());
            }
            stop = true;
        }
    }
    // Kept only if the run has more to do. At the run's natural end there is nothing to continue,
    // and an empty PausedState is what Run reports as finished.
    if (stop && goesOn)
        PausedState = std::move(state);
    // When the limit falls on the run's last generation nothing is thrown, and the engine ends the
    // run in its normal way. An error or interrupt is still thrown there, so that it reaches the
    // caller.
    if (stop && (goesOn || pause.Raised || pause.Interrupted))
        throw pause;
}

// One 32-bit draw fills the upper half, a second one is mixed into the lower, and the clock is
// mixed over both, so that seeds differ even where random_device gives the same numbers each time.
std::uint64_t ClockSeed()
{
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^
           static_cast<uint64_t>(TClock::now().time_since_epoch().count());
}

// The published name a Python keyword stands for: any letter case, underscores left out
// (population_size is PopulationSize); "" when there is none.
std::string PublishedName(const std::string& Name)
{
    std::string bare;
    for (char c : Name)
        if (c != '_')
            bare += c;
    // The name is tried as given as well as without underscores, so a published name that itself
    // held an underscore would still be found.
    for (const auto& setting : PublishedSettings())
        if (SameText(setting.Name, Name) || SameText(setting.Name, bare))
            return setting.Name;
    return {};
}

// Always throws. The nearest names are sought with the underscores removed, since that is the form
// PublishedName compares with.
[[noreturn]] void UnknownSetting(const std::string& Name)
{
    std::string bare;
    for (char c : Name)
        if (c != '_')
            bare += c;
    std::string nearest;
    for (const std::string& name : NearestSettingNames(bare))
        nearest += (nearest.empty() ? "" : ", ") + name;
    throw py::value_error(
        "unknown setting '" + Name + "'" +
        (nearest.empty() ? std::string("; cladogen.settings() lists them") : "; the nearest are " + nearest));
}

// Compares the exact published spelling, without regard for other forms, so a name from Python has
// to go through PublishedName first.
const TSettingDescription& Description(const std::string& Published)
{
    for (const auto& setting : PublishedSettings())
        if (setting.Name == Published)
            return setting;
    throw py::value_error("unknown setting '" + Published + "'");
}

// Turns the engine's setting text into the Python type its description names: "150" as integer
// gives the int 150, as number the float 150.0. Types not listed here, such as enumerations, stay
// strings.
py::object TypedValue(const std::string& Type, const std::string& Text)
{
    if (Type == "integer")
        return py::int_(std::stoll(Text));
    if (Type == "number" || Type == "single")
        return py::float_(std::stod(Text));
    if (Type == "boolean")
        return py::bool_(Text == "true");
    return py::str(Text);
}

// Sets one setting from Python; ValueError names the setting and the range.
void Configure(TPyPopulation& Population, const std::string& Name, const py::handle& Value)
{
    const std::string published = PublishedName(Name);
    if (published.empty())
        UnknownSetting(Name);
    if (published == "UseFitnessMonitor" && !PyObject_IsTrue(Value.ptr()))
        throw py::value_error("UseFitnessMonitor stays on from Python: reporters, history and checkpoints need it");
    // Values travel as text, the form ApplySetting takes, which does the range check and fills in
    // the error message.
    const std::string text = SettingText(Value);
    std::string error;
    if (!ApplySetting(Population, published, text, error))
        throw py::value_error(error);
    // While a run is paused, the saved state would overwrite this change on the next call, so it
    // is noted for RestorePaused to apply again. Only values that ApplySetting has accepted get
    // this far.
    if (!Population.PausedState.empty())
        Population.ChangedSince.emplace_back(published, text);
}

// A snapshot taken when the call ends: the numbers, the champion's copy and the history list do
// not follow later runs. Only Population refers to the living object, and keeps it alive.
struct TResult {
    bool Won = false;
    bool Finished = false;
    int Generations = 0;
    int64_t Evaluations = 0;
    py::object Champion;
    py::list History;
    py::object Population;
};

// Picks the run's records out of the whole series, so it also returns the generations done by
// earlier calls of the same run.
py::list HistoryOfRun(const TPyPopulation& Population, int Run)
{
    py::list records;
    for (const TRecord& record : Population.History)
        if (record.Run == Run)
            records.append(RecordObject(record));
    return records;
}

// Installs a SIGINT handler for the length of a run on the main thread, when Python's own is in
// place: the first Ctrl-C asks for a stop at the next generation boundary and puts Python's back,
// so that a second one interrupts at once.
class TInterruptScope {
public:
    // Leaves handler_ empty, and so makes the destructor do nothing, in two cases: off the main
    // thread, where Python does not allow signal handlers to be set, and when the program has put
    // its own SIGINT handler in place of Python's default.
    explicit TInterruptScope(std::shared_ptr<std::atomic<bool>> Flag)
    {
        py::module_ threading = py::module_::import("threading");
        if (!threading.attr("current_thread")().is(threading.attr("main_thread")()))
            return;
        signal_ = py::module_::import("signal");
        previous_ = signal_.attr("getsignal")(signal_.attr("SIGINT"));
        if (!previous_.is(signal_.attr("default_int_handler")))
            return;
        // Local copies for the lambda to hold: it must not depend on this scope's members, as
        // Python may keep the handler longer than the scope lives.
        py::object signalModule = signal_;
        py::object previous = previous_;
        handler_ = py::cpp_function([Flag, signalModule, previous](py::object, py::object) {
            // Only sets the flag and raises nothing, so the generation under way is finished and
            // the next Boundary sees the request.
            Flag->store(true);
            signalModule.attr("signal")(signalModule.attr("SIGINT"), previous);
        });
        signal_.attr("signal")(signal_.attr("SIGINT"), handler_);
    }
    ~TInterruptScope()
    {
        if (!handler_)
            return;
        try {
            // Python's handler is put back only if ours is still in place. After a first Ctrl-C it
            // is back already, and a reporter may have installed another one, which then stays.
            if (signal_.attr("getsignal")(signal_.attr("SIGINT")).is(handler_))
                signal_.attr("signal")(signal_.attr("SIGINT"), previous_);
        } catch (py::error_already_set&) {
        }
    }

private:
    py::object signal_;
    py::object previous_;
    py::object handler_;
};

// Puts the engine back at the boundary where the last call stopped. The settings come after the
// state, which brings back the old ones; PausedState is emptied only once RestoreState has
// returned, so a throw from it leaves the text in place.
void RestorePaused(TPyPopulation& Population)
{
    std::istringstream stream(Population.PausedState);
    Population.RestoreState(stream, "the paused run");
    Population.PausedState.clear();
    for (const auto& [name, text] : Population.ChangedSince) {
        std::string error;
        // The error text is not looked at: each of these values was accepted by the same function
        // when it was set.
        ApplySetting(Population, name, text, error);
    }
    Population.ChangedSince.clear();
}

// Carries out one call of run() or resume(): checks the arguments, sets up the TRunCall, runs the
// engine without the GIL, and turns what came out, whether a pause, a failure or a normal end,
// into a Python exception or a Result.
TResult Run(TPyPopulation& Population, const py::object& Self, const py::object& Fitness,
            std::optional<int64_t> Generations, const py::object& Target, int Threads, bool Batch,
            const py::object& Reporters, const py::object& Checkpoint, int64_t CheckpointEvery)
{
    if (!PyCallable_Check(Fitness.ptr()))
        throw py::type_error("fitness must be callable");
    if (Generations && *Generations < 1)
        throw py::value_error("generations must be None or at least 1");
    if (Threads < 0)
        throw py::value_error("threads must be 0 (every core) or more");
    if (CheckpointEvery < 1)
        throw py::value_error("checkpoint_every must be at least 1");
    // A reporter or fitness function could call run() again on the same population; that would
    // replace Call and the engine's state in the middle of a generation.
    if (Population.InRunLoop())
        throw std::runtime_error("run() was called from inside this population's own run");
    TRunCall call;
    call.Fitness = Fitness;
    call.Limit = Generations;
    call.Every = CheckpointEvery;
    // A single callable is taken as one reporter; otherwise the argument is iterated, and each
    // item must be callable.
    if (PyCallable_Check(Reporters.ptr())) {
        call.Reporters.push_back(Reporters);
    } else {
        for (const auto& reporter : Reporters) {
            if (!PyCallable_Check(reporter.ptr()))
                throw py::type_error("every reporter must be callable");
            call.Reporters.push_back(py::reinterpret_borrow<py::object>(reporter));
        }
    }
    // os.fspath takes strings and path objects and raises TypeError for anything else.
    if (!Checkpoint.is_none())
        call.Checkpoint = py::str(py::module_::import("os").attr("fspath")(Checkpoint));
    // Goes through Configure, so the target is checked like other settings and, if a run is
    // paused, survives the restoring of its state.
    if (!Target.is_none())
        Configure(Population, "TargetFitness", Target);

    Population.Threads = Threads;
    // Set on each call in both cases, since an earlier call may have left a batch evaluator
    // behind.
    if (Batch)
        Population.SetEvaluator(std::make_unique<TBatchEvaluator>(Population));
    else
        Population.SetEvaluator(nullptr);
    Population.Call = &call;
    std::exception_ptr failure;
    TPause pause;
    bool paused = false;
    {
        // Declared before the GIL is released, so it is built with the GIL and destroyed after
        // unlocked has taken it back; both ends call into Python.
        TInterruptScope interrupts(call.Interrupted);
        // The GIL has to go before the lock is waited for. A run in another thread holds the lock
        // and needs the GIL for its fitness calls, so waiting with the GIL in hand would block
        // both for good.
        py::gil_scoped_release unlocked;
        // Held for the whole run, so runs of different populations in one process follow each
        // other.
        std::lock_guard lock(RunLock());
        Population.LastBoundary = TClock::now();
        try {
            // Three ways to begin: a restored checkpoint with a run still open, a run paused in
            // memory by the last call, or a new run of the series.
            if (Population.ResumePending()) {
                Population.ResumeRun();
            } else if (!Population.PausedState.empty()) {
                RestorePaused(Population);
                Population.ResumeRun();
            } else {
                // Read before Started is set, because it tells StartRun whether the series begins
                // here. Started is set ahead of the run, so a checkpoint written during the first
                // run already records it.
                const bool first = !Population.Started;
                Population.Started = true;
                Population.StartRun(1, first);
            }
        } catch (const TPause& stop) {
            pause = stop;
            paused = true;
        } catch (...) {
            // Kept until the GIL is back, since the handling below makes Python objects.
            failure = std::current_exception();
        }
    }
    Population.Call = nullptr;
    // The spare views are owned references that nobody else holds, so they are given back here,
    // with the GIL held again.
    for (PyObject* view : call.SpareViews)
        Py_DECREF(view);
    call.SpareViews.clear();
    // Only TBadFitness is translated, to a ValueError that names the genome and the generation.
    // Any other exception, such as the Python error of a fitness function, passes through
    // unchanged.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TBadFitness& bad) {
            int index = bad.Index;
            if (index < 0)
                index = Population.Genotypes.IndexOf(const_cast<TGenotype*>(bad.Genotype));
            throw py::value_error("the fitness of genome " + std::to_string(index) + " of generation " +
                                  std::to_string(Population.Generation) + " is " +
                                  std::string(py::repr(py::float_(bad.Value))) +
                                  ": a fitness must be a finite number, zero or above");
        }
    }
    // An exception comes before the interrupt if the same boundary saw both. A pause with neither
    // is just the limit being reached and falls through to a normal Result.
    if (paused && pause.Raised)
        std::rethrow_exception(pause.Raised);
    if (paused && pause.Interrupted) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    TResult result;
    result.Won = Population.TargetReached();
    // PausedState is filled only when a call stops with the run still open.
    result.Finished = Population.PausedState.empty();
    result.Generations = Population.Generation;
    result.Evaluations = Population.Evals;
    result.Champion = Population.BestIndividual ? GenomeOf(*Population.BestIndividual) : py::none();
    result.History = HistoryOfRun(Population, Population.RunIndex);
    result.Population = Self;
    return result;
}

// Builds a population from a checkpoint without running it. The head is read first, because the
// generator needs the seed before the state can set its position; the engine's state then follows
// from the same reader.
std::unique_ptr<TPyPopulation> Restored(const std::string& Path)
{
    if (!std::filesystem::exists(Path)) {
        // Set by hand because PyErr_SetFromErrnoWithFilename takes its code and message from
        // errno, which the exists check need not set.
        errno = ENOENT;
        PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, Path.c_str());
        throw py::error_already_set();
    }
    auto population = std::make_unique<TPyPopulation>();
    {
        py::gil_scoped_release unlocked;
        std::lock_guard lock(RunLock());
        const std::string text = ReadCheckpointFile(Path, CheckpointProgram);
        std::istringstream stream(text);
        TStateReader reader(stream, 1);
        population->ReadSeriesHead(reader);
        // The state restores the generator's position.
        population->UseOwnGenerator(population->Seed);
        population->RestoreState(reader);
    }
    return population;
}

void Save(TPyPopulation& Population, const py::object& Path)
{
    if (Population.InRunLoop())
        throw std::runtime_error("save() saves between runs; pass checkpoint= to run() to save during one");
    // Done while the GIL is still held, since it calls Python; the writing below does without it.
    const std::string file = py::str(py::module_::import("os").attr("fspath")(Path));
    py::gil_scoped_release unlocked;
    // For a run stopped midway, the boundary's text is written and not a fresh one, since the next
    // run() would go on from that text too.
    if (!Population.PausedState.empty()) {
        Population.WriteCheckpoint(file, Population.PausedState);
        return;
    }
    Population.WriteCheckpoint(file, Population.State());
}

void SaveHistory(const TPyPopulation& Population, const py::object& Path)
{
    const std::string file = py::str(py::module_::import("os").attr("fspath")(Path));
    std::ostringstream text;
    // The column order must match the values written below. Evaluations and seconds are not part
    // of this format.
    text << "run,generation,best,average,size_of_best,average_size,living_species,threshold\n";
    for (const TRecord& r : Population.History)
        text << r.Run << ',' << r.Generation << ',' << RoundTripText(r.Best) << ',' << RoundTripText(r.Average) << ','
             << r.BestSize << ',' << RoundTripText(r.AverageSize) << ',' << r.Species << ','
             << RoundTripText(r.Threshold) << '\n';
    // Binary mode keeps the line ends as '\n' on Windows too.
    std::ofstream out(file, std::ios::binary);
    out << text.str();
    // One check covers opening, writing and flushing, because a stream that failed at any of these
    // stays failed.
    if (!out.flush()) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, file.c_str());
        throw py::error_already_set();
    }
}

} // namespace

std::string SettingText(const py::handle& Value)
{
    // Must come before the integer test: Python's bool is a kind of int, and True would otherwise
    // become "1".
    if (PyBool_Check(Value.ptr()))
        return Value.ptr() == Py_True ? "true" : "false";
    // Takes integers of any size and integer-like objects such as NumPy's, by way of __index__,
    // and writes their plain digits.
    if (PyIndex_Check(Value.ptr()))
        return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(Value.ptr())));
    // repr gives the shortest text that reads back as the same double, so 0.1 stays "0.1" and no
    // precision is lost on the way to the engine.
    if (PyFloat_Check(Value.ptr()) || (PyNumber_Check(Value.ptr()) && !PyUnicode_Check(Value.ptr())))
        return py::repr(py::float_(py::reinterpret_borrow<py::object>(Value)));
    if (PyUnicode_Check(Value.ptr()))
        return py::str(Value);
    throw py::type_error(std::string("a setting takes a number, a bool or a name, not ") +
                         Py_TYPE(Value.ptr())->tp_name);
}

void AddPopulation(py::module_& Module)
{
    // Applies to the whole process. A TPyPopulation gets the boundary hook wrapped round the
    // default monitor, others just the default. The dynamic_cast finds the derived type only after
    // the base constructor is done, so a monitor asked for earlier would lack the hook.
    SetFitnessMonitorFactory([](TNEATPopulation& Owner) -> std::unique_ptr<TfrmFitnessMonitorBase> {
        auto inner = CreateDefaultFitnessMonitor(Owner);
        if (auto* population = dynamic_cast<TPyPopulation*>(&Owner))
            return std::make_unique<TBoundaryMonitor>(std::move(inner), *population);
        return inner;
    });

    // The field order is the order in which RecordObject passes its values. release() gives the
    // reference to the plain handle, which never drops it.
    generationRecord = py::module_::import("collections")
                           .attr("namedtuple")("GenerationRecord", "run generation best average best_size average_size "
                                                                   "species threshold evaluations seconds")
                           .release();
    generationRecord.attr("__module__") = "cladogen";
    generationRecord.attr("__doc__") =
        "One generation of a run: run (from 0), generation (from 0), best and average fitness, best_size and "
        "average_size (Genome.size), species (living species), threshold (the speciation threshold, "
        "MinSpeciesRelatedness), evaluations (fitness evaluations of the run so far) and seconds (wall time "
        "of the generation).";
    Module.add_object("GenerationRecord", py::reinterpret_borrow<py::object>(generationRecord));

    py::class_<TResult>(Module, "Result", "What Population.run returns.")
        .def_readonly("won", &TResult::Won, "Whether the run reached the target fitness.")
        .def_readonly("finished", &TResult::Finished,
                      "Whether the run is over (won, or GenerationsToRun done); False when the call stopped "
                      "after its generations and the next run() goes on with it.")
        .def_readonly("generations", &TResult::Generations,
                      "The last generation evaluated (the initial population is generation 0).")
        .def_readonly("evaluations", &TResult::Evaluations, "Fitness evaluations of the run.")
        .def_readonly("champion", &TResult::Champion, "The best genome of the last generation (a copy).")
        .def_readonly("history", &TResult::History, "A GenerationRecord for every generation of the run.")
        .def_readonly("population", &TResult::Population, "The population that ran.")
        .def("__repr__", [](const TResult& r) {
            return "<cladogen.Result won=" + std::string(r.Won ? "True" : "False") +
                   " finished=" + std::string(r.Finished ? "True" : "False") +
                   " generations=" + std::to_string(r.Generations) + " evaluations=" + std::to_string(r.Evaluations) +
                   " best=" +
                   (r.Champion.is_none() ? std::string("None") : std::string(py::repr(r.Champion.attr("fitness")))) +
                   ">";
        });

    py::class_<TPyPopulation>(Module, "Population", R"(A population of genomes evolved by NEAT.

Population(inputs, outputs, seed=None, *, bias=False, **settings)

inputs, outputs: the size of every network. The engine adds no bias input of its own: give one
    input a constant (1.0) and pass bias=True to mark input 0 as that bias (mutation then never
    splits its links, and drawings show it apart).
seed: a whole number that makes the runs repeat bit for bit; None draws one (see .seed).
settings: the published settings by name, in any letter case and with or without underscores
    (PopulationSize=150, population_size=150); cladogen.settings() lists them. Each is checked at
    once: an unknown name or a value out of range raises ValueError.)")
        .def(py::init([](int inputs, int outputs, const py::object& seed, bool bias, const py::kwargs& settings) {
                 auto population = std::make_unique<TPyPopulation>();
                 if (seed.is_none()) {
                     population->Seed = ClockSeed();
                 } else {
                     // Integer-like objects are welcome, but a bool is turned down, although
                     // Python would count True as 1.
                     if (!PyIndex_Check(seed.ptr()) || PyBool_Check(seed.ptr()))
                         throw py::type_error("seed must be a whole number or None");
                     py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(seed.ptr()));
                     // Compared as Python integers, before the cast, so that a seed such as 2**64
                     // is refused and not cut down to 64 bits. The upper bound is UINT64_MAX + 1,
                     // itself excluded.
                     if (value < py::int_(0) ||
                         value >= py::int_(py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(UINT64_MAX))) +
                                      py::int_(1))
                         throw py::value_error("seed must be from 0 to 2**64 - 1");
                     population->Seed = value.cast<uint64_t>();
                 }
                 // Populations of one process each draw from their own sequence.
                 population->UseOwnGenerator(population->Seed);
                 population->Bias = bias;
                 // A first pass over the names only, so that input_node_count=3 or any other
                 // spelling is refused and cannot override the inputs argument.
                 for (const auto& [name, value] : settings) {
                     const std::string published = PublishedName(py::str(name));
                     if (published == "InputNodeCount" || published == "OutputNodeCount")
                         throw py::type_error("give " + published + " as Population's inputs or outputs argument");
                 }
                 // The sizes go first and through the same range check as other settings; the
                 // keyword settings follow in the order given.
                 Configure(*population, "InputNodeCount", py::int_(inputs));
                 Configure(*population, "OutputNodeCount", py::int_(outputs));
                 for (const auto& [name, value] : settings)
                     Configure(*population, py::str(name), value);
                 return population;
             }),
             py::arg("inputs"), py::arg("outputs"), py::arg("seed") = py::none(), py::kw_only(),
             py::arg("bias") = false)
        .def(
            "run",
            [](py::object self, const py::object& fitness, std::optional<int64_t> generations, const py::object& target,
               int threads, bool batch, const py::object& reporters, const py::object& checkpoint,
               int64_t checkpoint_every) {
                // The object is passed next to the reference, so that the Result can hand back the
                // same Python population.
                return Run(self.cast<TPyPopulation&>(), self, fitness, generations, target, threads, batch, reporters,
                           checkpoint, checkpoint_every);
            },
            py::arg("fitness"), py::arg("generations") = py::none(), py::kw_only(), py::arg("target") = py::none(),
            py::arg("threads") = 1, py::arg("batch") = false, py::arg("reporters") = py::tuple(),
            py::arg("checkpoint") = py::none(), py::arg("checkpoint_every") = 1,
            R"(Evolves until the run ends or generations more generations are done; returns a Result.

fitness(network) -> float is called for each genome with a Network, and must return a finite
    number of zero or more. With batch=True, fitness(networks) -> sequence of floats is called
    once per generation with every network, to vectorise or farm out the work.
generations: the most generations this call evaluates (None: until the target is reached or
    GenerationsToRun is exhausted). Calling run again goes on where this call stopped, exactly;
    once a run has ended, the next call begins the series' next run.
target: sets TargetFitness first.
threads: evaluation threads (0: every core). The results are the same for any number; a plain
    Python fitness holds the GIL, so its calls take turns (see the documentation). A batch
    fitness gets the whole generation, whatever threads says.
reporters: callables (or one) called with a GenerationRecord after each generation.
checkpoint: a file the whole state is written to every checkpoint_every generations, when the
    call stops, and at the end of the run; Population.resume continues from it.

A KeyboardInterrupt (Ctrl-C) stops at the next generation boundary, writes the checkpoint and
is raised. An exception from fitness is raised here with its traceback; the run it broke is
over, and run() starts the next one (or resume from the checkpoint).)")
        .def_static(
            "resume",
            [](const py::object& path, const py::object& fitness, std::optional<int64_t> generations, int threads,
               bool batch, const py::object& reporters, const py::object& checkpoint, int64_t checkpoint_every) {
                const std::string file = py::str(py::module_::import("os").attr("fspath")(path));
                // The cast gives the new population to Python, which owns it from here on; the
                // Result keeps it alive for the caller.
                py::object self = py::cast(Restored(file));
                return Run(self.cast<TPyPopulation&>(), self, fitness, generations, py::none(), threads, batch,
                           reporters, checkpoint.is_none() ? py::str(file) : checkpoint, checkpoint_every);
            },
            py::arg("path"), py::arg("fitness"), py::arg("generations") = py::none(), py::kw_only(),
            py::arg("threads") = 1, py::arg("batch") = false, py::arg("reporters") = py::tuple(),
            py::arg("checkpoint") = py::none(), py::arg("checkpoint_every") = 1,
            R"(Continues the run checkpointed in path exactly; returns its Result (result.population
is the restored population). The checkpoint goes on being written to path unless checkpoint
names another file.)")
        .def_static(
            "restore",
            [](const py::object& path) { return Restored(py::str(py::module_::import("os").attr("fspath")(path))); },
            py::arg("path"), "The population of a checkpoint; its next run() continues the checkpointed run.")
        .def("save", &Save, py::arg("path"),
             "Writes a checkpoint of the population between runs (Population.restore reads it).")
        .def("save_history", &SaveHistory, py::arg("path"),
             "Writes the series' generations as CSV, in the programs' --history format.")
        .def(
            "set",
            [](TPyPopulation& p, const py::kwargs& settings) {
                if (p.InRunLoop())
                    throw std::runtime_error("settings cannot change during a run");
                // The names are looked over before anything is set, so a refused node count
                // changes nothing. After that the settings are applied one at a time: when one is
                // turned down, those before it stay set.
                for (const auto& [name, value] : settings) {
                    const std::string published = PublishedName(py::str(name));
                    if (published == "InputNodeCount" || published == "OutputNodeCount")
                        throw py::value_error(published + " is fixed once the population exists");
                }
                for (const auto& [name, value] : settings)
                    Configure(p, py::str(name), value);
            },
            "Changes settings by name, as the constructor takes them.")
        .def(
            "get",
            [](const TPyPopulation& p, const std::string& name) {
                const std::string published = PublishedName(name);
                // PublishedName answers an unknown name with an empty string, and UnknownSetting
                // then throws, so the lines below always have a real setting.
                if (published.empty())
                    UnknownSetting(name);
                return TypedValue(Description(published).Type, SettingValue(p, published));
            },
            py::arg("name"), "The value of a setting by name.")
        .def_property_readonly(
            "settings",
            [](const TPyPopulation& p) {
                py::dict values;
                for (const auto& setting : PublishedSettings())
                    values[py::str(setting.Name)] = TypedValue(setting.Type, SettingValue(p, setting.Name));
                return values;
            },
            "Every setting's value by its published name (a copy: change them with set()).")
        .def_property_readonly(
            "seed", [](const TPyPopulation& p) { return p.Seed; }, "The seed the series started from.")
        .def_property_readonly(
            "inputs", [](const TPyPopulation& p) { return p.InputNodeCount; }, "Inputs of every network.")
        .def_property_readonly(
            "outputs", [](const TPyPopulation& p) { return p.OutputNodeCount; }, "Outputs of every network.")
        .def_property_readonly(
            "bias", [](const TPyPopulation& p) { return p.Bias; }, "Whether input 0 is marked as the bias.")
        .def_property_readonly(
            "generation", [](const TPyPopulation& p) { return p.Generation; },
            "The generation last evaluated in the current run.")
        .def_property_readonly(
            "run_index", [](const TPyPopulation& p) { return p.RunIndex; },
            "The current run of the series, from 0; -1 before the first.")
        .def_property_readonly(
            "evaluations", [](const TPyPopulation& p) { return p.Evals; }, "Fitness evaluations of the current run.")
        .def_property_readonly(
            "running", [](const TPyPopulation& p) { return p.InRunLoop(); }, "Whether a run() is in progress.")
        .def_property_readonly(
            "species", [](const TPyPopulation& p) { return p.LivingSpeciesCount; }, "Living species.")
        .def_property_readonly(
            "champion",
            [](const TPyPopulation& p) {
                // Needed because breeding changes the genotypes without holding the GIL, so
                // copying one in the middle of a run could read it half changed.
                p.CheckReadable();
                return p.BestIndividual ? GenomeOf(*p.BestIndividual) : py::none();
            },
            "A copy of the best genome of the last generation, or None.")
        .def_property_readonly(
            "genomes",
            [](const TPyPopulation& p) {
                p.CheckReadable();
                py::list genomes;
                for (const TGenotype* genotype : p.Genotypes)
                    genomes.append(GenomeOf(*genotype));
                return genomes;
            },
            "Copies of the genomes of the current generation, in order.")
        .def(
            "report",
            [](const TPyPopulation& p) {
                p.CheckReadable();
                // The report belongs to the inner monitor, so the wrapper is opened first. The
                // text stays empty if there is no monitor yet or the inner one is of another type.
                auto* boundary = dynamic_cast<TBoundaryMonitor*>(p.FitnessMonitor.get());
                auto* monitor = boundary ? dynamic_cast<TFitnessMonitor*>(&boundary->Inner()) : nullptr;
                std::string text;
                if (monitor)
                    for (const std::string& line : monitor->History().ToVector())
                        text += line + "\n";
                return text;
            },
            "The monitor's report of the series, as the programs print it: the settings, a row per run "
            "and the histogram of win generations.")
        .def_property_readonly(
            "history",
            [](const TPyPopulation& p) {
                // Open to callers during a run as well: Boundary appends to History under the GIL,
                // which this getter also holds.
                py::list records;
                for (const TRecord& record : p.History)
                    records.append(RecordObject(record));
                return records;
            },
            "A GenerationRecord for every generation of every run of the series.")
        .def("__repr__", [](const TPyPopulation& p) {
            return "<cladogen.Population inputs=" + std::to_string(p.InputNodeCount) +
                   " outputs=" + std::to_string(p.OutputNodeCount) + " seed=" + std::to_string(p.Seed) +
                   " size=" + std::to_string(p.PopulationSize) + " run=" + std::to_string(p.RunIndex) +
                   " generation=" + std::to_string(p.Generation) + ">";
        });

    // Kept as an unreleased handle like generationRecord. The field order is the one in which
    // settings() passes its values below.
    settingRecord = py::module_::import("collections")
                        .attr("namedtuple")("Setting", "name type range default description")
                        .release();
    settingRecord.attr("__module__") = "cladogen";
    settingRecord.attr("__doc__") = "A published setting: its name, type (integer, number, single, boolean or "
                                    "enumeration), range as text, default value and a one-line description.";
    Module.add_object("Setting", py::reinterpret_borrow<py::object>(settingRecord));
    Module.def(
        "settings",
        [] {
            // The default is typed like the values that get() returns, so the two can be compared
            // directly in Python.
            py::list rows;
            for (const auto& s : PublishedSettings())
                rows.append(settingRecord(s.Name, s.Type, s.Range, TypedValue(s.Type, s.Default), s.Description));
            return rows;
        },
        "Every published setting as a Setting record: name, type, range, default and description.");
}

} // namespace cladogen::python
