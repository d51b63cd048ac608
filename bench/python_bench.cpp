// The Python module's cost, measured in one process against the engine run from C++: the program
// embeds the interpreter the module was built for, offers the C++ reference runs to
// bench/python_bench.py as the module cxx_reference, and runs that script, which prints the
// figures. Run by hand:
//   build/bin/cladogen_python_bench [ROUNDS]
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "xor_fitness.h"

#include <pybind11/embed.h>

#include <chrono>
#include <string>

namespace py = pybind11;
using namespace cladogen;

namespace {

// Seconds per generation of a serial run of Generations generations after the initial one, with
// Paritex's settings and the target out of reach, so that every run breeds the same generations.
double Generations(uint64_t Seed, int Count, bool Xor)
{
    TNEATPopulation population;
    bench::TXorWorkload workload(population);
    population.Threads = 1;
    population.GenerationsToRun = Count;
    population.TargetFitness = 1e9;
    if (Xor)
        population.OnCalculateFitness = [&](TNEATPopulation& p, TGenotype& g) { return workload.Fitness(p, g); };
    else
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
    RandSeed(Seed);
    const auto start = std::chrono::steady_clock::now();
    population.StartRun(1, true);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (Count + 1);
}

} // namespace

PYBIND11_EMBEDDED_MODULE(cxx_reference, module)
{
    module.doc() = "The engine's own runs, for comparison in the same process.";
    module.def("xor_generation", [](uint64_t seed, int count) { return Generations(seed, count, true); },
               "Seconds per XOR generation with Paritex's fitness in C++.");
    module.def("constant_generation", [](uint64_t seed, int count) { return Generations(seed, count, false); },
               "Seconds per generation with a C++ fitness that returns 1.0.");
}

int main(int argc, char** argv)
{
    py::scoped_interpreter interpreter;
    try {
        py::module_ sys = py::module_::import("sys");
        sys.attr("path").attr("insert")(0, CLADOGEN_PYTHON_DIR);
        py::list arguments;
        arguments.append(CLADOGEN_PYTHON_BENCH);
        for (int i = 1; i < argc; ++i)
            arguments.append(argv[i]);
        sys.attr("argv") = arguments;
        py::eval_file(CLADOGEN_PYTHON_BENCH, py::dict(py::arg("__name__") = "__main__"));
    } catch (const py::error_already_set& error) {
        py::print(error.what(), py::arg("file") = py::module_::import("sys").attr("stderr"));
        return 1;
    }
    return 0;
}
