// What the parts of the Python module share: the exception types, the network objects handed to
// fitness functions, the genome copies Python holds, and the lock that keeps runs apart.
#pragma once

#include "genome/genome_context.h"
#include "genome/genotype.h"

#include <memory>
#include <mutex>
#include <pybind11/pybind11.h>
#include <string>

namespace cladogen {
class TNetwork;
}

namespace cladogen::python {

namespace py = pybind11;

// cladogen.CladogenError: a toolkit assertion or a file it cannot take.
extern PyObject* CladogenError;

// Sets the Python error for the C++ exception being handled (call inside a catch block).
void SetPythonError();

// A genotype that belongs to no population: its own context (the settings activation reads)
// and genes. Genomes and networks Python holds are these, so that they outlive any population.
struct TOwnedGenotype {
    std::unique_ptr<TGenomeContext> Context;
    std::unique_ptr<TGenotype, TGenotypeDeleter> Genotype;

    TOwnedGenotype();
    // A copy of Source with the settings of its context, prepared for activation.
    static std::shared_ptr<TOwnedGenotype> CopyOf(const TGenotype& Source);
};

// Held by runs, which share process-wide pieces (the registry of transfer functions, the pool of
// copies made to be shown), and by drawings, whose layout jitter comes from one generator they
// all share: one at a time in the process. Taken without the GIL.
std::recursive_mutex& RunLock();

// The network type (cladogen.Network), made in network.cpp.
void AddNetworkType(py::module_& Module);
// A network that runs Genotype in place, for one fitness call (RetargetView ends it).
PyObject* NewNetworkView(TGenotype* Genotype);
// Points a view at another genotype; nullptr ends its evaluation, after which it refuses to run.
// Waits (without the GIL) while another thread runs it.
void RetargetView(PyObject* View, TGenotype* Genotype);
// A network of its own.
PyObject* NewOwnedNetwork(std::unique_ptr<TNetwork> Network);

// The Genome class (genome.cpp).
void AddGenome(py::module_& Module);
py::object GenomeOf(const TGenotype& Genotype);

// The Population class (population.cpp).
void AddPopulation(py::module_& Module);

// A Python value as setting text, and the setting's text back as a Python value.
std::string SettingText(const py::handle& Value);

} // namespace cladogen::python
