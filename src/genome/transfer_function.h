// Transfer functions compute a node's value from its incoming signals. Nodes draw theirs at
// random from the process-wide registry, whose entry 0 is always the sigmoid.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cladogen {

class TNode;
class TRandomGenerator;

class TTransferFunction {
public:
    virtual ~TTransferFunction() = default;

    // The node's new value. The base class fails with "<class name> must override CalculateValue!".
    // It must depend only on the node's incoming signals (no state of its own, no random draws):
    // activation skips a node whose inputs did not change since the previous pass, and nodes of
    // one generation are computed on several threads.
    virtual double CalculateValue(TNode& Node);

    // Sum of the signals of the node's incoming connections; fails on a disabled one.
    static double GetSum(TNode& Node);
    // Product of the signals of the enabled incoming connections, 0 once it passes 1e9 in size.
    static double GetMul(TNode& Node);

    std::string Name;
};

class TTransferFunctionSigmoid : public TTransferFunction {
public:
    double CalculateValue(TNode& Node) override;
};

class TTransferFunctionGaussian : public TTransferFunction {
public:
    double CalculateValue(TNode& Node) override;
};

// 2 / (1 + exp(-4.924273 x)) - 1 with the constant and the arithmetic in extended precision,
// rounded to double. A node's sigmoid computes this unless its population has
// DoublePrecisionSigmoid set.
double SigmoidFunction(double x);
// The same curve in double precision throughout: faster, and not the same bits.
double DoublePrecisionSigmoidFunction(double x);
double GaussianFunction(double x);

// Registered functions by name, in registration order. Names compare without letter case. The
// list does not own the functions: every registered object lives until the program ends.
class TTransferFunctionList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Names(int index) const;
    TTransferFunction* Objects(int index) const;
    int IndexOf(const std::string& name) const;
    void Delete(int index);
    void Add(const std::string& name, TTransferFunction* function);

private:
    std::vector<std::pair<std::string, TTransferFunction*>> entries_;
};

// The process-wide registry. It is created on first use with the sigmoid registered as "Sigmoid",
// entry 0; a program registers only what it adds.
std::unique_ptr<TTransferFunctionList>& TransferFunctionListHolder();
inline TTransferFunctionList* TransferFunctionList() { return TransferFunctionListHolder().get(); }

// Adds Func under Name (Category is accepted and unused) and returns it. Fails with
// "There is allready a transferfunction named <Name>!" when the name is taken; Func is then
// discarded and the registry is unchanged.
TTransferFunction* RegisterTransferFunction(const std::string& Category, const std::string& Name,
                                            std::unique_ptr<TTransferFunction> Func);

TTransferFunction* RandomTransferFunction();
// The same drawn from Generator.
TTransferFunction* RandomTransferFunction(TRandomGenerator& Generator);
// Entry 0 (the sigmoid the toolkit registers first), or nullptr while nothing is registered.
TTransferFunction* FirstTransferFunction();

// The toolkit's own functions by name ("Sigmoid", "Gaussian", in any letter case), registered or
// not: one object each for the whole process, never entered in the registry, so that using one
// moves no random draw. nullptr for other names.
TTransferFunction* BuiltInTransferFunction(const std::string& Name);

// The programs' "Allow Gaussian": registers a new Gaussian under "Gaussian" when allowed and none
// is registered, removes the entry of that name when not. By name, so that a repeated click never
// adds a second one or removes another function.
void AllowGaussian(bool Allowed);

} // namespace cladogen
