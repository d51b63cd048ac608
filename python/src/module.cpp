// The compiled part of the Python package cladogen.
#include "bindings.h"
#include "core/errors.h"
#include "core/state_stream.h"

#include <new>

namespace cladogen::python {

// Sets up the extension module and the ways engine failures become Python errors. The exception
// type is made first, because both error paths name it; then each part adds its classes. Functions
// bound with pybind11 report through the registered translator, while code on the plain C API
// calls SetPythonError from its catch blocks.
PyObject* CladogenError = nullptr;

std::recursive_mutex& RunLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void SetPythonError()
{
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type; with
        // none in flight this would terminate the process.
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const EAssertionFailed& error) {
        PyErr_SetString(CladogenError, error.what());
    } catch (const EStateError& error) {
        PyErr_SetString(CladogenError, error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown error in the cladogen engine");
    }
}

} // namespace cladogen::python

PYBIND11_MODULE(_cladogen, module)
{
    using namespace cladogen::python;
    module.doc() = "The compiled engine of the cladogen package.";
    CladogenError = PyErr_NewExceptionWithDoc(
        "cladogen.CladogenError",
        "An error the engine reports: a broken precondition (its fixed English message), or a file it cannot "
        "read (the message names the file and the line).",
        PyExc_RuntimeError, nullptr);
    if (!CladogenError)
        throw py::error_already_set();
    // add_object takes a reference of its own, so the global keeps the first one.
    module.add_object("CladogenError", CladogenError);
    py::register_exception_translator([](std::exception_ptr failure) {
        if (!failure)
            return;
        // Exceptions of other types leave this block and go on to pybind11's other translators.
        try {
            std::rethrow_exception(failure);
        } catch (const cladogen::EAssertionFailed& error) {
            PyErr_SetString(CladogenError, error.what());
        } catch (const cladogen::EStateError& error) {
            PyErr_SetString(CladogenError, error.what());
        }
    });
    AddNetworkType(module);
    AddGenome(module);
    AddPopulation(module);
    module.attr("__version__") = CLADOGEN_VERSION;
}
