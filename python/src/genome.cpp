// cladogen.Genome and cladogen.load: copies of genotypes that belong to no population.
#include "bindings.h"
#include "core/errors.h"
#include "genome/genotype_record.h"
#include "genome/network.h"
#include "monitor/draw_genotype.h"
#include "monitor/genotype_dot.h"
#include "monitor/svg_canvas.h"

#include <cerrno>
#include <filesystem>
#include <pybind11/stl.h>

namespace cladogen::python {

namespace {

// Gives Python its Genome objects, each a private copy of a genotype kept behind a shared pointer
// so that wrappers can be copied cheaply. Genes come in through TOwnedGenotype::CopyOf, for
// genotypes that already live in C++, or through FromRecord, for pickled text. They go out as
// named tuples, pictures, listings, records or networks. The genotype reads its settings through
// the context stored beside it, so the two must stay together. Python calls are made with the GIL
// held, while drawing and reading or writing genome files release it. AddGenome must run before
// node or connection records can be made.
struct TGenome {
    std::shared_ptr<TOwnedGenotype> Genes;
    TGenotype& Genotype() const { return *Genes->Genotype; }
};

// os.fspath takes strings and path objects and raises TypeError for a number, which is thus
// refused instead of being turned into a file name.
std::string PathText(const py::handle& Path)
{
    return py::str(py::module_::import("os").attr("fspath")(Path));
}

const char* NodeKind(const TNode& Node)
{
    // The input test comes first: a bias is recognised only among inputs, and a node marked as
    // both input and output is reported by its input side.
    if (Node.IsInput)
        return Node.IsBias ? "bias" : "input";
    return Node.IsOutput ? "output" : "hidden";
}

// Kept for the life of the process: nothing may be released after the interpreter is gone.
py::handle nodeRecord;
py::handle connectionRecord;

// Each read of the property builds a new tuple, so what Python holds is a snapshot and not a
// window on the genes.
py::tuple Nodes(const TGenome& Genome)
{
    const TGenotype& genotype = Genome.Genotype();
    py::tuple nodes(genotype.Nodes.Count());
    for (int i = 0; i < genotype.Nodes.Count(); ++i) {
        const TNode& node = *genotype.Nodes[i];
        // The four values are passed by position and must keep the order of the field names given
        // in AddGenome. A node with no transfer function gets an empty name.
        nodes[static_cast<size_t>(i)] =
            nodeRecord(node.Id, NodeKind(node), node.TransferFunction ? node.TransferFunction->Name : std::string(),
                       node.Position);
    }
    return nodes;
}

py::tuple Connections(const TGenome& Genome)
{
    const TGenotype& genotype = Genome.Genotype();
    py::tuple connections(genotype.Connects.Count());
    for (int i = 0; i < genotype.Connects.Count(); ++i) {
        const TConnect& connect = *genotype.Connects[i];
        // Disabled connections are listed too, marked by the fifth value. The order must match the
        // field names of the Connection tuple in AddGenome.
        connections[static_cast<size_t>(i)] = connectionRecord(connect.Innovation, connect.TailId, connect.HeadId,
                                                               connect.Weight, connect.Enabled, connect.Delay);
    }
    return connections;
}

// The context keeps the settings its constructor gave it, because the record brings none. A caller
// that knows better values, as unpickling does, sets them afterwards.
TGenome FromRecord(const std::string& Record, const std::string& Source)
{
    auto genes = std::make_shared<TOwnedGenotype>();
    genes->Genotype.reset(new TGenotype(genes->Context.get()));
    ReadGenotypeRecord(*genes->Genotype, Record, Source);
    return TGenome{genes};
}

// Python objects are touched only before and after the unlocked block: the path becomes a plain
// string first, and the result becomes a Python value last.
py::object ToSvg(TGenome& Genome, const py::object& Path, int Width, int Height, bool NodeNumbers,
                 bool ConnectionNumbers)
{
    if (Width < 1 || Height < 1)
        throw py::value_error("width and height must be at least 1");
    const std::string file = Path.is_none() ? std::string() : PathText(Path);
    TSvgCanvas canvas(Width, Height);
    // Carries the outcome of the write out of the unlocked block, since a Python error may be set
    // only once the GIL is held again.
    bool saved = true;
    {
        // The GIL goes before the run lock is taken. Waiting for the lock with the GIL held would
        // stop a holder that needs the GIL to go on, and neither thread would move.
        py::gil_scoped_release unlocked;
        {
            // The layout's jitter draws from the process-wide generator.
            std::lock_guard lock(RunLock());
            DrawGenotype(Genome.Genotype(), canvas, NodeNumbers, ConnectionNumbers, false);
        }
        // Writing happens after the run lock is released, so a slow disk does not hold up runs or
        // other drawings.
        if (!file.empty())
            saved = canvas.SaveToFile(file);
    }
    if (file.empty())
        return py::str(canvas.Svg());
    if (!saved) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, file.c_str());
        throw py::error_already_set();
    }
    return py::none();
}

} // namespace

// Genotype is still null here, and CopyOf or FromRecord must fill it before use. Context is
// declared first in the struct and therefore destroyed last, so it outlives the genotype that
// points to it.
TOwnedGenotype::TOwnedGenotype() : Context(std::make_unique<TGenomeContext>(nullptr))
{
}

std::shared_ptr<TOwnedGenotype> TOwnedGenotype::CopyOf(const TGenotype& Source)
{
    auto owned = std::make_shared<TOwnedGenotype>();
    // Only the TPopulationSettings part is assigned; the rest of the new context stays as
    // constructed. A source without a context leaves the default settings.
    if (Source.Context)
        static_cast<TPopulationSettings&>(*owned->Context) = static_cast<const TPopulationSettings&>(*Source.Context);
    // Must follow the settings copy, so that no copied value can switch it back on.
    owned->Context->GenotypeIterationEvent = false;
    owned->Genotype.reset(new TGenotype(owned->Context.get()));
    TGenotype& genotype = *owned->Genotype;
    CopyIntoContext(genotype, Source, *owned->Context);
    // The loop sets all nodes to zero, inputs included, so values left by the source's last
    // activation do not show up in the copy.
    for (TNode* node : genotype.Nodes)
        node->SetValue(0);
    genotype.ResetValues();
    return owned;
}

py::object GenomeOf(const TGenotype& Genotype)
{
    return py::cast(TGenome{TOwnedGenotype::CopyOf(Genotype)});
}

void AddGenome(py::module_& Module)
{
    py::object namedtuple = py::module_::import("collections").attr("namedtuple");
    // release() gives up the owning wrapper without dropping its reference, which is what keeps
    // the class alive for the bare handle.
    nodeRecord = namedtuple("Node", "id kind function position").release();
    // namedtuple would otherwise record a module of its own choosing. Pickle finds the class by
    // this name, so it has to be the public package.
    nodeRecord.attr("__module__") = "cladogen";
    nodeRecord.attr("__doc__") = "A node gene: id, kind ('input', 'bias', 'output' or 'hidden'), transfer function "
                                 "name and position (0 inputs, 100 outputs, hidden nodes between).";
    connectionRecord = namedtuple("Connection", "innovation tail head weight enabled delay").release();
    connectionRecord.attr("__module__") = "cladogen";
    connectionRecord.attr("__doc__") = "A connection gene: innovation number, tail and head node ids, weight, "
                                       "whether it is enabled, and its delay in activation passes.";
    // Borrowing adds a reference for the module, so the one kept by the static handle is
    // untouched.
    Module.add_object("Node", py::reinterpret_borrow<py::object>(nodeRecord));
    Module.add_object("Connection", py::reinterpret_borrow<py::object>(connectionRecord));

    py::class_<TGenome>(Module, "Genome", R"(A genotype: node and connection genes with their fitness.

Genomes are copies: a champion, a member of a generation or a file read with cladogen.load.
They belong to no population and stay valid after it is gone. Pickling keeps them exactly.)")
        .def_property_readonly(
            "fitness", [](const TGenome& g) { return g.Genotype().Fitness; },
            "The fitness it was given (0 for a genome read from a .TALMO file).")
        .def_property_readonly("nodes", &Nodes, "The node genes in id order, as Node records.")
        .def_property_readonly("connections", &Connections,
                               "The connection genes in innovation order, as Connection records.")
        .def_property_readonly(
            "input_count", [](const TGenome& g) { return g.Genotype().Inputs.Count(); }, "The number of inputs.")
        .def_property_readonly(
            "output_count", [](const TGenome& g) { return g.Genotype().Outputs.Count(); }, "The number of outputs.")
        .def_property_readonly(
            "size", [](const TGenome& g) { return g.Genotype().Size(); },
            "Its size as the engine counts it (hidden nodes and enabled connections).")
        .def(
            "network",
            [](const TGenome& g, std::optional<int> iterations) {
                // None arrives as an empty optional and skips the check. Of given numbers, -1, 0
                // and 5 pass, while -2 is refused.
                if (iterations && *iterations < -1)
                    throw py::value_error("iterations must be -1, 0 or more");
                const TGenotype& genotype = g.Genotype();
                // NewOwnedNetwork returns a new reference, which is taken over here; borrowing it
                // instead would leak the network.
                return py::reinterpret_steal<py::object>(NewOwnedNetwork(
                    std::make_unique<TNetwork>(genotype, iterations.value_or(genotype.Context->ActivationIterations))));
            },
            py::arg("iterations") = py::none(),
            R"(A network with genes of its own, at rest, for use at any time.

iterations: activation passes per call as the ActivationIterations setting means them
(-1 up to 20 until stable, 0 the depth - 1, n > 0 n passes); None takes the setting of the
population the genome came from (the default setting for a file).)")
        .def(
            "save",
            [](const TGenome& g, const py::object& path) {
                const std::string file = PathText(path);
                // The name is checked before anything is written, and a bad one becomes a
                // ValueError. An assertion raised later by SaveToFile reaches Python as
                // CladogenError.
                try {
                    TGenotype::CheckSaveFileName(file);
                } catch (const EAssertionFailed& error) {
                    throw py::value_error(error.what());
                }
                py::gil_scoped_release unlocked;
                g.Genotype().SaveToFile(file);
            },
            py::arg("path"), "Writes the genome to path: a .cgen record (lossless) or a .TALMO file, by the extension.")
        .def("to_svg", &ToSvg, py::arg("path") = py::none(), py::kw_only(), py::arg("width") = 400,
             py::arg("height") = 300, py::arg("node_numbers") = false, py::arg("connection_numbers") = false,
             "Draws the network as SVG: written to path, or returned as text when path is None.")
        .def(
            "to_dot",
            [](const TGenome& g, const py::object& path, const std::string& name) -> py::object {
                py::str dot(GenotypeDot(g.Genotype(), name));
                if (path.is_none())
                    return dot;
                // Writing through pathlib makes a failed open an ordinary OSError, and the fixed
                // encoding keeps the file independent of the locale.
                py::module_::import("pathlib").attr("Path")(path).attr("write_text")(dot,
                                                                                     py::arg("encoding") = "utf-8");
                return py::none();
            },
            py::arg("path") = py::none(), py::kw_only(), py::arg("name") = "champion",
            R"(The network as a graphviz DOT graph (dot -Tsvg draws it): written to path, or returned
as text when path is None. Disabled connections are dashed, recurrent ones dotted.)")
        .def(
            "text", [](const TGenome& g) { return g.Genotype().AsText(); },
            "The genotype's text listing, as the programs show it.")
        .def(
            "code", [](const TGenome& g) { return g.Genotype().ExportCode(); },
            "A procedure that computes the network with its weights fixed, as the programs export it.")
        .def(
            "record", [](const TGenome& g) { return WriteGenotypeRecord(g.Genotype()); },
            "The lossless .cgen record as text.")
        .def(
            "__eq__",
            [](const TGenome& g, const py::object& other) -> py::object {
                // NotImplemented lets Python ask the other operand and then fall back to identity,
                // so comparing a genome with a number gives False and not an error.
                if (!py::isinstance<TGenome>(other))
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                // Settings are outside the record, so two genomes that differ only in
                // ActivationIterations compare equal.
                return py::bool_(WriteGenotypeRecord(g.Genotype()) ==
                                 WriteGenotypeRecord(other.cast<const TGenome&>().Genotype()));
            },
            py::is_operator(), "Genomes are equal when their records are: the same genes, weights and fitness.")
        .def("__repr__",
             [](const TGenome& g) {
                 const TGenotype& genotype = g.Genotype();
                 // Python's own float repr is used, so a fitness of 16 reads 16.0. The connection
                 // figure counts enabled ones only and can be lower than the length of the
                 // connections property.
                 return "<cladogen.Genome fitness=" + std::string(py::repr(py::float_(genotype.Fitness))) +
                        " inputs=" + std::to_string(genotype.Inputs.Count()) +
                        " outputs=" + std::to_string(genotype.Outputs.Count()) +
                        " hidden=" + std::to_string(genotype.HiddenNodeCount()) +
                        " connections=" + std::to_string(genotype.EnabledConnectCount()) + ">";
             })
        // The record, and the settings its networks run with, which the record does not hold.
        .def(py::pickle(
            [](const TGenome& g) {
                const TGenomeContext& context = *g.Genes->Context;
                // The order of these three items is the pickle format that the function below
                // unpacks. Other settings are not kept and come back as defaults.
                return py::make_tuple(WriteGenotypeRecord(g.Genotype()), context.ActivationIterations,
                                      context.DoublePrecisionSigmoid);
            },
            [](const py::tuple& state) {
                if (state.size() != 3)
                    throw py::value_error("not the state of a pickled genome");
                TGenome genome = FromRecord(state[0].cast<std::string>(), "pickled genome");
                genome.Genes->Context->ActivationIterations = state[1].cast<int>();
                genome.Genes->Context->DoublePrecisionSigmoid = state[2].cast<bool>();
                return genome;
            }));

    Module.def(
        "load",
        [](const py::object& path) {
            const std::string file = PathText(path);
            // As open() would: a missing file is a FileNotFoundError, not the reader's error.
            if (!std::filesystem::exists(file)) {
                // exists() reports a missing file through its result, so errno is set by hand for
                // the call that builds the exception from it.
                errno = ENOENT;
                PyErr_SetFromErrnoWithFilename(PyExc_FileNotFoundError, file.c_str());
                throw py::error_already_set();
            }
            py::gil_scoped_release unlocked;
            // The network's reader tells a .TALMO file's inputs and outputs by their placements.
            const TNetwork network = TNetwork::FromFile(file);
            // The network ends with this function, hence the copy. Conversion to a Python object
            // happens after the return, when the GIL is held again.
            return TGenome{TOwnedGenotype::CopyOf(network.Genotype())};
        },
        py::arg("path"), "Reads a genome from a .cgen or .TALMO file; no population is needed.");
}

} // namespace cladogen::python
