// cladogen.Network, written against the C API rather than through pybind11: a fitness function
// calls activate a few times per evaluation, and the generic dispatch would cost more than the
// network takes to compute.
#include "genome/network.h"

#include "bindings.h"
#include "core/errors.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace cladogen::python {

namespace {

// A buffer of native doubles (numpy's float64), which can be read in place.
bool HoldsDoubles(const Py_buffer& buffer)
{
    // A null format means plain bytes. Other element types, such as float32 with format "f", are
    // turned down here, and the callers then read them item by item.
    return buffer.format && (std::strcmp(buffer.format, "d") == 0 || std::strcmp(buffer.format, "=d") == 0 ||
                             std::strcmp(buffer.format, "<d") == 0);
}

// A view runs a population's genotype in place; a network of its own runs a TNetwork.
struct TNetworkState {
    TGenotype* Genotype = nullptr; // nullptr: a view whose evaluation has ended
    // Set only for a network of its own, in which case Genotype points at the genes inside it. Run
    // and ResetNetwork choose their way by this pointer, and Runnable needs to test Genotype
    // alone.
    std::unique_ptr<TNetwork> Own;
    // activate_many runs without the GIL; nothing else may run the network meanwhile.
    std::atomic<bool> Busy{false};
};

// The object head must come first, as Python addresses the object through it. Python allocates the
// memory but knows nothing of State, so Allocate constructs it in place and Dealloc destroys it by
// hand.
struct TNetworkObject {
    PyObject_HEAD TNetworkState State;
};

// The cast checks nothing: Self must be an object made by Allocate. For methods and properties
// Python has already checked the type.
TNetworkState& StateOf(PyObject* Self)
{
    return reinterpret_cast<TNetworkObject*>(Self)->State;
}

// Set by AddNetworkType, which has to run before Allocate can make an object.
PyTypeObject* networkType = nullptr;

// The genotype to run, or nullptr with the Python error set.
TGenotype* Runnable(TNetworkState& State)
{
    if (!State.Genotype) {
        PyErr_SetString(PyExc_RuntimeError,
                        "this network was handed to a fitness call that has returned; its genotype may be gone. "
                        "Keep Genome.network() for use after the run");
        return nullptr;
    }
    // This only looks at the flag; ActivateMany claims it later with an exchange. The acquire
    // pairs with the release store that ends a run, so the values that run left behind are visible
    // here.
    if (State.Busy.load(std::memory_order_acquire)) {
        PyErr_SetString(PyExc_RuntimeError, "this network is running activate_many on another thread");
        return nullptr;
    }
    return State.Genotype;
}

// Comparing the type's name avoids needing numpy to build or import the module. A subclass with
// another name does not match and gets lists back.
bool IsNdarray(PyObject* Object)
{
    return std::strcmp(Py_TYPE(Object)->tp_name, "numpy.ndarray") == 0;
}

// Reads one row of Count numbers into Into. Lists and tuples of floats take the fast way; any
// buffer of doubles (a numpy array, array.array("d")) is read in place; any other sequence of
// numbers is read item by item.
bool ReadRow(PyObject* Row, int Count, double* Into, const char* Method)
{
    // Always returns false, so a caller can set the error and fail in one statement.
    auto wrongCount = [&](Py_ssize_t given) {
        PyErr_Format(PyExc_ValueError, "Network.%s takes %d inputs, %zd given", Method, Count, given);
        return false;
    };
    // Only exact lists and tuples qualify, because a subclass may define its own iteration; those
    // take the general way at the end.
    if (PyList_CheckExact(Row) || PyTuple_CheckExact(Row)) {
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(Row);
        if (size != Count)
            return wrongCount(size);
        PyObject** items = PySequence_Fast_ITEMS(Row);
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* item = items[i];
            if (PyFloat_CheckExact(item)) {
                Into[i] = PyFloat_AS_DOUBLE(item);
            } else {
                Into[i] = PyFloat_AsDouble(item);
                // PyFloat_AsDouble returns -1.0 on failure, which is also a legal input. Only a
                // pending error tells them apart, so the integer -1 passes and a string fails.
                if (Into[i] == -1.0 && PyErr_Occurred())
                    return false;
            }
        }
        return true;
    }
    if (PyObject_CheckBuffer(Row)) {
        Py_buffer buffer;
        // Asking for strides admits slices that are not contiguous. For every second element of a
        // float64 array, strides[0] is 16 and the loop below steps 16 bytes at a time.
        if (PyObject_GetBuffer(Row, &buffer, PyBUF_STRIDES | PyBUF_FORMAT) == 0) {
            const bool doubles = HoldsDoubles(buffer);
            if (doubles && buffer.ndim == 1) {
                const Py_ssize_t size = buffer.shape[0];
                if (size != Count) {
                    PyBuffer_Release(&buffer);
                    return wrongCount(size);
                }
                const char* at = static_cast<const char*>(buffer.buf);
                // Copying bytes instead of reading through a double pointer matters because a
                // buffer need not be aligned.
                for (Py_ssize_t i = 0; i < size; ++i, at += buffer.strides[0])
                    std::memcpy(&Into[i], at, sizeof(double));
                PyBuffer_Release(&buffer);
                return true;
            }
            // A buffer of another element type or shape is not an error yet; it falls through to
            // the item by item reading below.
            PyBuffer_Release(&buffer);
        } else {
            // An object may refuse this kind of buffer and still be a usable sequence, so the
            // error is dropped before further Python calls are made.
            PyErr_Clear();
        }
    }
    PyObject* sequence = PySequence_Fast(Row, "Network inputs must be a sequence of numbers");
    if (!sequence)
        return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
    // On a wrong length wrongCount sets the error and yields false, which skips the loop and still
    // reaches the release of the sequence.
    bool good = size == Count || wrongCount(size);
    for (Py_ssize_t i = 0; good && i < size; ++i) {
        Into[i] = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(sequence, i));
        good = !(Into[i] == -1.0 && PyErr_Occurred());
    }
    Py_DECREF(sequence);
    return good;
}

// Passes as the ActivationIterations of the population (or the network) asks.
void Run(TNetworkState& State, const double* Inputs, double* Outputs)
{
    // Needs a genotype that Runnable has accepted. It touches no Python object, which lets
    // ActivateMany call it without the GIL.
    TGenotype& genotype = *State.Genotype;
    const int inputs = genotype.Inputs.Count();
    const int outputs = genotype.Outputs.Count();
    if (State.Own) {
        State.Own->Activate(std::span(Inputs, static_cast<size_t>(inputs)),
                            std::span(Outputs, static_cast<size_t>(outputs)));
        return;
    }
    for (int i = 0; i < inputs; ++i)
        genotype.SetInput(i, Inputs[i]);
    genotype.Iterate(-1);
    for (int i = 0; i < outputs; ++i)
        Outputs[i] = genotype.GetOutput(i);
}

// Does not ask Runnable, which would refuse: ActivateMany calls this while its own Busy flag is
// up. Callers check the state first.
void ResetNetwork(TNetworkState& State)
{
    if (State.Own)
        State.Own->Reset();
    else
        State.Genotype->ResetValues();
}

PyObject* ListOf(const double* Values, int Count)
{
    PyObject* list = PyList_New(Count);
    if (!list)
        return nullptr;
    for (int i = 0; i < Count; ++i) {
        PyObject* value = PyFloat_FromDouble(Values[i]);
        // The list owns the values already placed in it, so dropping the list frees them as well.
        if (!value) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, value);
    }
    return list;
}

// A new float64 numpy array of this shape filled from Values.
PyObject* ArrayOf(const double* Values, Py_ssize_t Rows, Py_ssize_t Columns, bool TwoDimensional)
{
    PyObject* numpy = PyImport_ImportModule("numpy");
    if (!numpy)
        return nullptr;
    // The one-dimensional form uses Columns alone, so Rows must then be 1 for the copy below to
    // match the array's size.
    PyObject* shape = TwoDimensional ? Py_BuildValue("(nn)", Rows, Columns) : Py_BuildValue("(n)", Columns);
    PyObject* array = shape ? PyObject_CallMethod(numpy, "empty", "(O)", shape) : nullptr;
    Py_XDECREF(shape);
    Py_DECREF(numpy);
    if (!array)
        return nullptr;
    Py_buffer buffer;
    // numpy.empty makes float64 elements by default, and the contiguous request lets one copy fill
    // the whole array.
    if (PyObject_GetBuffer(array, &buffer, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE) != 0) {
        Py_DECREF(array);
        return nullptr;
    }
    // With no values the pointer may be null, as from an empty vector, and memcpy must not be
    // given that even for zero bytes.
    if (Rows * Columns > 0)
        std::memcpy(buffer.buf, Values, static_cast<size_t>(Rows * Columns) * sizeof(double));
    PyBuffer_Release(&buffer);
    return array;
}

PyObject* Activate(PyObject* Self, PyObject* Inputs)
{
    TNetworkState& state = StateOf(Self);
    TGenotype* genotype = Runnable(state);
    if (!genotype)
        return nullptr;
    const int inputCount = genotype->Inputs.Count();
    const int outputCount = genotype->Outputs.Count();
    // Networks are small: the values fit on the stack almost always.
    constexpr int Small = 32;
    // Each side is chosen separately: 32 inputs still use the stack, 33 move to the heap, whatever
    // the number of outputs.
    double inputBuffer[Small];
    double outputBuffer[Small];
    std::vector<double> inputHeap;
    std::vector<double> outputHeap;
    double* in = inputBuffer;
    double* out = outputBuffer;
    if (inputCount > Small) {
        inputHeap.resize(static_cast<size_t>(inputCount));
        in = inputHeap.data();
    }
    if (outputCount > Small) {
        outputHeap.resize(static_cast<size_t>(outputCount));
        out = outputHeap.data();
    }
    if (!ReadRow(Inputs, inputCount, in, "activate"))
        return nullptr;
    // A C++ exception must not pass through the interpreter's C frames, so it is turned into a
    // Python error here.
    try {
        Run(state, in, out);
    } catch (...) {
        SetPythonError();
        return nullptr;
    }
    if (IsNdarray(Inputs))
        return ArrayOf(out, 1, outputCount, false);
    return ListOf(out, outputCount);
}

PyObject* ActivateMany(PyObject* Self, PyObject* Args, PyObject* Keywords)
{
    static const char* names[] = {"rows", "reset", nullptr};
    PyObject* rows = nullptr;
    int reset = 0;
    // The $ makes reset keyword-only and p accepts any truth value. rows is a borrowed reference,
    // so no exit has to release it.
    if (!PyArg_ParseTupleAndKeywords(Args, Keywords, "O|$p:activate_many", const_cast<char**>(names), &rows, &reset))
        return nullptr;
    TNetworkState& state = StateOf(Self);
    TGenotype* genotype = Runnable(state);
    if (!genotype)
        return nullptr;
    const int inputCount = genotype->Inputs.Count();
    const int outputCount = genotype->Outputs.Count();
    std::vector<double> inputs;
    Py_ssize_t rowCount = 0;
    bool read = false;
    if (PyObject_CheckBuffer(rows)) {
        Py_buffer buffer;
        if (PyObject_GetBuffer(rows, &buffer, PyBUF_STRIDES | PyBUF_FORMAT) == 0) {
            const bool doubles = HoldsDoubles(buffer);
            if (doubles && buffer.ndim == 2) {
                // The width is compared at once, since a matrix of the wrong width would fail row
                // by row anyway. The message reads the shape, so the buffer is released after it.
                if (buffer.shape[1] != inputCount) {
                    PyErr_Format(PyExc_ValueError, "Network.activate_many takes rows of %d inputs, %zd given",
                                 inputCount, buffer.shape[1]);
                    PyBuffer_Release(&buffer);
                    return nullptr;
                }
                rowCount = buffer.shape[0];
                inputs.resize(static_cast<size_t>(rowCount * inputCount));
                // Rows are packed into a private copy, which the run can read without the GIL
                // while the caller's array changes. Strides allow any layout: with three float64
                // columns in row order they are 24 and 8, so row 1, column 2 lies 40 bytes in.
                for (Py_ssize_t r = 0; r < rowCount; ++r)
                    for (Py_ssize_t c = 0; c < inputCount; ++c)
                        std::memcpy(&inputs[static_cast<size_t>(r * inputCount + c)],
                                    static_cast<const char*>(buffer.buf) + r * buffer.strides[0] +
                                        c * buffer.strides[1],
                                    sizeof(double));
                read = true;
            }
            PyBuffer_Release(&buffer);
        } else {
            PyErr_Clear();
        }
    }
    if (!read) {
        // Reached for plain sequences and for buffers not taken above. ReadRow handles each row on
        // its own, so lists and arrays may be mixed.
        PyObject* sequence = PySequence_Fast(rows, "Network.activate_many takes a sequence of input rows");
        if (!sequence)
            return nullptr;
        rowCount = PySequence_Fast_GET_SIZE(sequence);
        inputs.resize(static_cast<size_t>(rowCount * inputCount));
        for (Py_ssize_t r = 0; r < rowCount; ++r)
            if (!ReadRow(PySequence_Fast_GET_ITEM(sequence, r), inputCount,
                         inputs.data() + static_cast<size_t>(r * inputCount), "activate_many")) {
                Py_DECREF(sequence);
                return nullptr;
            }
        Py_DECREF(sequence);
    }
    std::vector<double> outputs(static_cast<size_t>(rowCount * outputCount));
    // Tests and claims the flag in one step. Reading the rows may have run Python code and let
    // another thread start since Runnable looked, so that earlier check is not enough.
    if (state.Busy.exchange(true, std::memory_order_acq_rel)) {
        PyErr_SetString(PyExc_RuntimeError, "this network is running activate_many on another thread");
        return nullptr;
    }
    // Holds a C++ exception until the GIL is back: no Python error can be set without it, and an
    // exception leaving the block would skip taking it again.
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        // Rows run strictly in order because, without reset, the values one row leaves behind feed
        // the next.
        for (Py_ssize_t r = 0; r < rowCount; ++r) {
            if (reset)
                ResetNetwork(state);
            Run(state, inputs.data() + static_cast<size_t>(r * inputCount),
                outputs.data() + static_cast<size_t>(r * outputCount));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is lowered on success and failure alike, before results are built; otherwise the
    // network would refuse later calls and RetargetView would wait forever.
    Py_END_ALLOW_THREADS state.Busy.store(false, std::memory_order_release);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            SetPythonError();
        }
        return nullptr;
    }
    if (IsNdarray(rows))
        return ArrayOf(outputs.data(), rowCount, outputCount, true);
    PyObject* list = PyList_New(rowCount);
    if (!list)
        return nullptr;
    for (Py_ssize_t r = 0; r < rowCount; ++r) {
        PyObject* row = ListOf(outputs.data() + static_cast<size_t>(r * outputCount), outputCount);
        if (!row) {
            Py_DECREF(list);
            return nullptr;
        }
        // The outer list takes over the reference to the row, so it is not released here.
        PyList_SET_ITEM(list, r, row);
    }
    return list;
}

PyObject* Reset(PyObject* Self, PyObject*)
{
    TNetworkState& state = StateOf(Self);
    if (!Runnable(state))
        return nullptr;
    ResetNetwork(state);
    Py_RETURN_NONE;
}

PyObject* InputCount(PyObject* Self, void*)
{
    TNetworkState& state = StateOf(Self);
    // Tests the pointer itself, so the count can be read even while activate_many runs. Runnable
    // is called only to set the error for an ended view.
    if (!state.Genotype)
        return Runnable(state), nullptr;
    return PyLong_FromLong(state.Genotype->Inputs.Count());
}

PyObject* OutputCount(PyObject* Self, void*)
{
    TNetworkState& state = StateOf(Self);
    if (!state.Genotype)
        return Runnable(state), nullptr;
    return PyLong_FromLong(state.Genotype->Outputs.Count());
}

PyObject* Iterations(PyObject* Self, void*)
{
    TNetworkState& state = StateOf(Self);
    if (!state.Genotype)
        return Runnable(state), nullptr;
    // An owned network answers from its own setting. A view reads the population's context at each
    // call and so follows a change made there.
    if (state.Own)
        return PyLong_FromLong(state.Own->ActivationIterations());
    return PyLong_FromLong(state.Genotype->Context->ActivationIterations);
}

PyObject* Repr(PyObject* Self)
{
    TNetworkState& state = StateOf(Self);
    // Printing an ended view gives a text instead of an error, so it can still appear in a
    // debugger or a traceback.
    if (!state.Genotype)
        return PyUnicode_FromString("<cladogen.Network of an ended evaluation>");
    return PyUnicode_FromFormat("<cladogen.Network inputs=%d outputs=%d hidden=%d connections=%d>",
                                state.Genotype->Inputs.Count(), state.Genotype->Outputs.Count(),
                                state.Genotype->HiddenNodeCount(), state.Genotype->EnabledConnectCount());
}

PyObject* GenomeOfNetwork(PyObject* Self, PyObject*)
{
    TGenotype* genotype = Runnable(StateOf(Self));
    if (!genotype)
        return nullptr;
    try {
        // release() hands the new object's reference to the caller; without it the temporary would
        // free the genome on return.
        return GenomeOf(*genotype).release().ptr();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (...) {
        SetPythonError();
    }
    return nullptr;
}

void Dealloc(PyObject* Self)
{
    // An instance of a heap type holds a reference to its type.
    PyTypeObject* type = Py_TYPE(Self);
    // Destroying the state also deletes an owned TNetwork; for a view only the pointer goes. The
    // type was fetched first because Self's memory is gone after tp_free.
    StateOf(Self).~TNetworkState();
    type->tp_free(Self);
    Py_DECREF(type);
}

// Without this slot the type would inherit object's constructor, which would hand out objects
// whose State was never constructed. Allocate goes straight to tp_alloc and is not affected.
PyObject* NewNetwork(PyTypeObject*, PyObject*, PyObject*)
{
    PyErr_SetString(PyExc_TypeError,
                    "cladogen.Network cannot be made directly: use Genome.network(), cladogen.load(path).network() "
                    "or the network a fitness function is given");
    return nullptr;
}

// Python keeps pointers into this table, so it must last as long as the type. ActivateMany takes a
// third argument for keywords; its flags tell Python to call it that way, and the double cast only
// fits it to the table.
PyMethodDef methods[] = {
    {"activate", Activate, METH_O,
     "activate(inputs) -> list of float\n\n"
     "Sets the inputs (a sequence of input_count numbers, or a 1-D numpy array), runs the network\n"
     "and returns its outputs: a list, or a numpy array for an array. Values carry over to the next\n"
     "call (recurrent links, delays) until reset(). The outputs are the engine's own, bit for bit."},
    {"activate_many", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ActivateMany)),
     METH_VARARGS | METH_KEYWORDS,
     "activate_many(rows, *, reset=False) -> list of lists\n\n"
     "Runs the network on each input row in turn, as many activate calls would, without holding\n"
     "the GIL. rows is a sequence of rows or a 2-D numpy array (which gives a 2-D array back).\n"
     "reset=True resets the network before each row, for rows that are separate cases."},
    {"reset", Reset, METH_NOARGS, "reset()\n\nPuts every hidden and output value (and delay line) back to rest."},
    {"genome", GenomeOfNetwork, METH_NOARGS, "genome() -> Genome\n\nA copy of the genes this network runs."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef properties[] = {
    {"input_count", InputCount, nullptr, "The number of inputs activate takes.", nullptr},
    {"output_count", OutputCount, nullptr, "The number of outputs activate returns.", nullptr},
    {"iterations", Iterations, nullptr,
     "Activation passes per call as the ActivationIterations setting means them: -1 up to 20, "
     "until stable; 0 the network's depth - 1; n > 0 n passes.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* Allocate(TGenotype* Genotype, std::unique_ptr<TNetwork> Own)
{
    PyObject* self = networkType->tp_alloc(networkType, 0);
    if (!self)
        throw py::error_already_set();
    // tp_alloc gives zeroed memory, not a constructed object. State must be built before self can
    // be released, since Dealloc runs its destructor.
    TNetworkState* state = new (&StateOf(self)) TNetworkState;
    state->Genotype = Genotype;
    state->Own = std::move(Own);
    return self;
}

} // namespace

void AddNetworkType(py::module_& Module)
{
    static PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(Repr)},
        {Py_tp_methods, methods},
        {Py_tp_getset, properties},
        {Py_tp_new, reinterpret_cast<void*>(NewNetwork)},
        {Py_tp_doc,
         const_cast<char*>("A neural network of a genome, ready to run.\n\n"
                           "A fitness function is given one for each genome it rates; that one runs the\n"
                           "genome in place and only during the call. Genome.network() gives one with genes\n"
                           "of its own, for use at any time.")},
        {0, nullptr},
    };
    // The flags leave out subclassing, so the layout and Dealloc need serve this type alone.
    // Garbage collection is left out too: a network holds no Python references and cannot be part
    // of a cycle.
    static PyType_Spec spec = {"cladogen.Network", sizeof(TNetworkObject), 0, Py_TPFLAGS_DEFAULT, slots};
    networkType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    if (!networkType)
        throw py::error_already_set();
    // The module takes its own reference; the one from PyType_FromSpec stays with networkType.
    Module.add_object("Network", reinterpret_cast<PyObject*>(networkType));
}

PyObject* NewNetworkView(TGenotype* Genotype)
{
    // The view does not own the genotype, which must stay alive until RetargetView points the view
    // elsewhere.
    return Allocate(Genotype, nullptr);
}

void RetargetView(PyObject* View, TGenotype* Genotype)
{
    TNetworkState& state = StateOf(View);
    // A thread the fitness function started may still be in activate_many.
    while (state.Busy.load(std::memory_order_acquire)) {
        // The running thread needs the GIL before it can lower Busy, so waiting here with the GIL
        // held would never end.
        Py_BEGIN_ALLOW_THREADS std::this_thread::yield();
        Py_END_ALLOW_THREADS
    }
    state.Genotype = Genotype;
}

PyObject* NewOwnedNetwork(std::unique_ptr<TNetwork> Network)
{
    // Only the network's own activation changes its genes' values.
    TGenotype* genotype = const_cast<TGenotype*>(&Network->Genotype());
    // Moving the unique_ptr leaves the TNetwork where it is, so the genotype pointer taken from
    // inside it stays valid. It has to be read before the move empties Network.
    return Allocate(genotype, std::move(Network));
}

} // namespace cladogen::python
