/*
 * Turns a node's incoming signals into its value and keeps the process-wide list from which nodes
 * draw their function. The sigmoid and the Gaussian both start from the same sum over the incoming
 * connections and then apply their curve. Ownership is split from lookup: one list keeps the
 * registered objects for good, while the registry holds names with plain pointers, so an entry can
 * go while nodes still use its function. The objects handed out as built-in belong to neither.
 */
#include "genome/transfer_function.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "genome/curve_memo.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/node.h"
#include "genome/str_functions.h"

#include <cmath>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace cladogen {

namespace {

std::string ClassNameOf(const TTransferFunction& function)
{
    // For a polymorphic object typeid gives the dynamic class, so the failure names the derived
    // class that lacks the override.
    const char* mangled = typeid(function).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails. The string copies the text, so the buffer
    // can be freed right after; freeing a null pointer does nothing.
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

// Registered functions outlive their registry entries: nodes may still point at them.
std::vector<std::unique_ptr<TTransferFunction>>& KeptFunctions()
{
    static std::vector<std::unique_ptr<TTransferFunction>> kept;
    return kept;
}

} // namespace

double TTransferFunction::CalculateValue(TNode&)
{
    Fail(Format("%s must override CalculateValue!", {ClassNameOf(*this)}));
}

namespace {

// GetSum, inline where a node's value is computed.
[[gnu::always_inline]] inline double SumOfSignals(TNode& Node)
{
    // A node without incoming connections sums to 0. Floating-point addition depends on order, so
    // reordering Incoming can change the last bits of the result.
    double sum = 0;
    for (TConnect* connect : Node.Incoming) {
        if (!connect->Enabled)
            Fail("Connection is not enabled!");
        sum += connect->GetSignal();
    }
    return sum;
}

} // namespace

double TTransferFunction::GetSum(TNode& Node)
{
    return SumOfSignals(Node);
}

double TTransferFunction::GetMul(TNode& Node)
{
    // 1 is the neutral start, and also the result when no incoming connection is enabled.
    double product = 1.0;
    for (TConnect* connect : Node.Incoming) {
        if (!connect->Enabled)
            continue;
        product = connect->GetSignal() * product;
        // The limit is tested on each partial product, so order counts: signals 1e5, 1e5, 1e-9
        // stop at 0 after the second, while 1e5, 1e-9, 1e5 give about 10.
        if (std::fabs(product) > 1e9)
            product = 0;
        if (product == 0)
            break;
    }
    return product;
}

double TTransferFunctionSigmoid::CalculateValue(TNode& Node)
{
    const TGenomeContext* context = Node.Genotype->Context;
    const double sum = SumOfSignals(Node);
    if (context && context->DoublePrecisionSigmoid)
        return DoublePrecisionSigmoidFunction(sum);
    return SigmoidFunction(sum);
}

namespace {

double ComputeGaussian(double x)
{
    // At x = 0.4, t is 1 and the result 2/e - 1, about -0.264; far from 0 the curve approaches -1.
    const double t = 2.5 * x;
    return 2.0 * std::exp(-(t * t)) - 1.0;
}

// 2 e^0 - 1 = 1 at +0.
constinit thread_local TCurveMemo GaussianMemo{1.0};

} // namespace

double TTransferFunctionGaussian::CalculateValue(TNode& Node)
{
    return GaussianFunction(SumOfSignals(Node));
}

double GaussianFunction(double x)
{
    // The memo is thread_local, so threads computing nodes at the same time never share its
    // entries.
    return GaussianMemo.Get<ComputeGaussian>(x);
}

const std::string& TTransferFunctionList::Names(int index) const
{
    if (index < 0 || index >= Count())
        Fail(Format("List index out of bounds (%d)", {index}));
    return entries_[static_cast<size_t>(index)].first;
}

TTransferFunction* TTransferFunctionList::Objects(int index) const
{
    if (index < 0 || index >= Count())
        Fail(Format("List index out of bounds (%d)", {index}));
    return entries_[static_cast<size_t>(index)].second;
}

int TTransferFunctionList::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (SameText(entries_[i].first, name))
            return static_cast<int>(i);
    return -1;
}

void TTransferFunctionList::Delete(int index)
{
    if (index < 0 || index >= Count())
        Fail(Format("List index out of bounds (%d)", {index}));
    // Later entries move down by one, so an index taken before the deletion no longer fits. The
    // function object itself stays alive.
    entries_.erase(entries_.begin() + index);
}

void TTransferFunctionList::Add(const std::string& name, TTransferFunction* function)
{
    // Neither looks for a duplicate name nor takes ownership; RegisterTransferFunction sees to
    // both before it calls this.
    entries_.emplace_back(name, function);
}

std::unique_ptr<TTransferFunctionList>& TransferFunctionListHolder()
{
    // Entry 0 is there from the first use on, so that no program has to register it first.
    static std::unique_ptr<TTransferFunctionList> list = [] {
        auto sigmoid = std::make_unique<TTransferFunctionSigmoid>();
        sigmoid->Name = "Sigmoid";
        auto created = std::make_unique<TTransferFunctionList>();
        // The plain pointer is taken before the move empties the unique_ptr; the object itself
        // stays where it is.
        created->Add(sigmoid->Name, sigmoid.get());
        KeptFunctions().push_back(std::move(sigmoid));
        return created;
    }();
    return list;
}

TTransferFunction* RegisterTransferFunction(const std::string& /*Category*/, const std::string& Name,
                                            std::unique_ptr<TTransferFunction> Func)
{
    auto& list = TransferFunctionListHolder();
    if (!list)
        list = std::make_unique<TTransferFunctionList>();
    // Tested before ownership moves, so on failure Func still owns the object and destroys it.
    if (list->IndexOf(Name) >= 0)
        Fail(Format("There is allready a transferfunction named %s!", {Name}));
    TTransferFunction* function = Func.get();
    KeptFunctions().push_back(std::move(Func));
    list->Add(Name, function);
    function->Name = Name;
    return function;
}

void AllowGaussian(bool Allowed)
{
    const TTransferFunctionList* list = TransferFunctionList();
    // A missing list counts as not registered. Allowing again after a removal creates a new
    // object, while nodes that hold the earlier one keep it.
    const int index = list ? list->IndexOf("Gaussian") : -1;
    if (Allowed && index < 0)
        RegisterTransferFunction("Main", "Gaussian", std::make_unique<TTransferFunctionGaussian>());
    else if (!Allowed && index >= 0)
        TransferFunctionList()->Delete(index);
}

TTransferFunction* BuiltInTransferFunction(const std::string& Name)
{
    // These are not the registry's objects: the "Sigmoid" found there has another address, so
    // compare such functions by name, not by pointer.
    static TTransferFunctionSigmoid sigmoid = [] {
        TTransferFunctionSigmoid function;
        function.Name = "Sigmoid";
        return function;
    }();
    static TTransferFunctionGaussian gaussian = [] {
        TTransferFunctionGaussian function;
        function.Name = "Gaussian";
        return function;
    }();
    if (SameText(Name, sigmoid.Name))
        return &sigmoid;
    if (SameText(Name, gaussian.Name))
        return &gaussian;
    return nullptr;
}

TTransferFunction* RandomTransferFunction()
{
    return RandomTransferFunction(DefaultRandomGenerator());
}

TTransferFunction* RandomTransferFunction(TRandomGenerator& Generator)
{
    TTransferFunctionList* list = TransferFunctionList();
    if (!list)
        Fail("The TransferFunctionList hasn't been created!");
    if (list->Count() == 0)
        Fail("There are no registered transfer functions!");
    // The list's length enters the draw, so registering or deleting a function can change which
    // one a given generator state selects.
    return list->Objects(Generator.RandomInt(list->Count()));
}

TTransferFunction* FirstTransferFunction()
{
    const TTransferFunctionList* list = TransferFunctionList();
    return list && list->Count() > 0 ? list->Objects(0) : nullptr;
}

} // namespace cladogen
