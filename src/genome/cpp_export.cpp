/*
 * Writes a network out as the source text of a self-contained C++ struct that repeats its
 * activation, with the weights baked in as literals. ExportCppCode first builds the body of one
 * pass, and while doing so learns which delay lines and transfer functions the network needs. It
 * then assembles the struct around that body and emits only the helpers and arrays that were found
 * necessary. Node values live in one array indexed by position in the node list, so the pass body,
 * the input and output copies and Reset all go through the same index map.
 */
#include "genome/cpp_export.h"

#include "core/errors.h"
#include "core/format.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/network.h"
#include "genome/transfer_function.h"

#include <charconv>
#include <cmath>
#include <map>
#include <typeinfo>
#include <vector>

namespace cladogen {

namespace {

// Empty names are refused before the first character is read. The casts to unsigned char are
// needed because the character tests are undefined for negative values.
bool IsIdentifier(const std::string& Name)
{
    if (Name.empty() || std::isdigit(static_cast<unsigned char>(Name[0])))
        return false;
    for (const char c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// The exact value as a literal: hexadecimal, so no decimal rounding comes between.
std::string Literal(double Value)
{
    // NaN has no literal form, so the export stops here instead of writing text that would not
    // compile.
    if (std::isnan(Value))
        Fail("A connection weight is NaN: the network cannot be exported as C++!");
    if (std::isinf(Value))
        return Value > 0 ? "std::numeric_limits<double>::infinity()" : "-std::numeric_limits<double>::infinity()";
    // to_chars writes hexadecimal without a 0x prefix, and the minus sign has to stand before that
    // prefix, so the magnitude is converted alone: -0.75 gives 1.8p-1 and becomes -0x1.8p-1.
    // Testing the sign bit also preserves a negative zero.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(Value), std::chars_format::hex);
    return std::string(std::signbit(Value) ? "-0x" : "0x") + std::string(text, result.ptr);
}

// The values index the used flags in ExportCppCode, so a new function needs a larger array there,
// a name in FunctionName and an emitted definition.
enum class TFunction { Sigmoid, DoubleSigmoid, Gaussian };

// Maps a node to one of the functions the export can write, and fails on a missing or unknown one.
// The precision flag affects the sigmoid only.
TFunction FunctionOf(const TNode& Node, bool DoublePrecision)
{
    const TTransferFunction* function = Node.TransferFunction;
    if (!function)
        Fail(Format("Node %d has no transfer function: the network cannot be exported as C++!", {Node.Id}));
    // The class, not the name: a registered function of another class may reuse a name.
    if (typeid(*function) == typeid(TTransferFunctionSigmoid))
        return DoublePrecision ? TFunction::DoubleSigmoid : TFunction::Sigmoid;
    if (typeid(*function) == typeid(TTransferFunctionGaussian))
        return TFunction::Gaussian;
    Fail(Format("Node %d uses the transfer function %s, which the C++ export does not know (it knows Sigmoid "
                "and Gaussian)!",
                {Node.Id, function->Name}));
}

// The names must match the static functions written at the end of ExportCppCode, since the pass
// body calls them by these names.
const char* FunctionName(TFunction Function)
{
    switch (Function) {
    case TFunction::Sigmoid: return "Sigmoid";
    case TFunction::DoubleSigmoid: return "DoubleSigmoid";
    case TFunction::Gaussian: return "Gaussian";
    }
    return "";
}

// The bias test comes first, so a bias node that is also marked as input is labelled bias.
const char* Kind(const TNode& Node)
{
    return Node.IsBias ? "bias" : Node.IsInput ? "input" : Node.IsOutput ? "output" : "hidden";
}

} // namespace

std::string ExportCppCode(const TNetwork& Network, const std::string& Name)
{
    if (!IsIdentifier(Name))
        Fail(Format("[%s] is not a C++ name: the exported struct needs one!", {Name}));
    const TGenotype& genotype = Network.Genotype();
    // Without a context the long double sigmoid is chosen.
    const bool doublePrecision = genotype.Context && genotype.Context->DoublePrecisionSigmoid;
    const int setting = Network.ActivationIterations();
    const bool untilStable = setting == -1;
    // Follows the rule of TGenotype::Iterate: with setting 0 a depth of 4 gives 3 passes, -1 gives
    // up to 20 with a stability test, and another value is taken as it is. Depth 1 with setting 0,
    // or a setting below -1, ends in the failure that follows.
    const int passes = setting == 0 ? genotype.Depth - 1 : setting == -1 ? 20 : setting;
    if (passes < 1)
        Fail(Format("ActivationIterations %d gives a network of depth %d no pass: nothing to export!",
                    {setting, genotype.Depth}));

    // A node's slot is its position, not its id, so gaps between ids take no room in the generated
    // array.
    std::map<const TNode*, int> index;
    for (int i = 0; i < genotype.Nodes.Count(); ++i)
        index[genotype.Nodes[i]] = i;
    const int nodeCount = genotype.Nodes.Count();

    // The computation of one pass, node by node in activation order, each from its incoming
    // connections in the order activation sums them.
    std::string pass;
    std::map<const TConnect*, int> lines;
    bool used[3] = {false, false, false};
    // The generated code updates the values in place, so a node later in this order already sees
    // the new values of earlier ones in the same pass; another order could change the results.
    for (const TNode* node : genotype.ActivationOrder) {
        if (node->IsInput)
            continue;
        const TFunction function = FunctionOf(*node, doublePrecision);
        used[static_cast<int>(function)] = true;
        pass += Format("            // node %d (%s)\n", {node->Id, Kind(*node)});
        pass += "            s = 0;\n";
        for (const TConnect* connect : node->Incoming) {
            // The lookup throws if the tail is not among the genotype's nodes, so a bad index
            // never reaches the text.
            const std::string signal = Format("Signal(v[%d], %s)", {index.at(connect->Tail), Literal(connect->Weight)});
            if (connect->Delay == 0) {
                pass += "            s += " + signal + ";\n";
            } else {
                // The size is read before the connection is inserted, which numbers the delay
                // lines from 0 in the order met: the third delayed connection gets d[2].
                const int line = static_cast<int>(lines.size());
                lines[connect] = line;
                pass += Format("            s += Delayed(d[%d], %d, %s);\n", {line, connect->Delay, signal});
            }
        }
        pass += Format("            v[%d] = %s(s);\n", {index.at(node), FunctionName(function)});
    }

    std::string code;
    const auto add = [&code](const std::string& line) { code += line + "\n"; };
    add(Format("// %s: a network of %d inputs and %d outputs, exported with its weights. Activate runs",
               {Name, genotype.Inputs.Count(), genotype.Outputs.Count()}));
    add(untilStable ? "// up to 20 passes, stopping once no value changes;"
                    : Format("// %d pass%s;", {passes, passes == 1 ? "" : "es"}));
    // A fused multiply-add skips the rounding of the product and could change the last bits of a
    // result.
    add("// values and delay lines carry over from call to call until Reset. Compile without");
    add("// floating-point contraction (-ffp-contract=off) for the bits of the program that exported it.");
    add("#include <cmath>");
    add("#include <limits>");
    add("");
    add("struct " + Name + " {");
    add(Format("    static constexpr int InputCount = %d;", {genotype.Inputs.Count()}));
    add(Format("    static constexpr int OutputCount = %d;", {genotype.Outputs.Count()}));
    add("");
    add("    // Inputs: InputCount values, in input id order; Outputs: room for OutputCount, in output id order.");
    add("    void Activate(const double* Inputs, double* Outputs)");
    add("    {");
    for (int i = 0; i < genotype.Inputs.Count(); ++i) {
        const int at = index.at(genotype.Inputs[i]);
        add(Format("        v[%d] = Inputs[%d]; // node %d (%s)",
                   {at, i, genotype.Inputs[i]->Id, Kind(*genotype.Inputs[i])}));
        // Inputs do not change during the passes, so setting their old value here keeps a new
        // input from failing the stability test by itself.
        if (untilStable)
            add(Format("        old[%d] = v[%d];", {at, at}));
    }
    add("        double s = 0;");
    add(Format("        for (int pass = 0; pass < %d; ++pass) {", {passes}));
    // The body already ends each line with a newline, so it is appended directly and not through
    // add.
    code += pass;
    // The test precedes the copy, so old still holds the values from before this pass. Either way
    // old equals v when Activate ends, which makes the first comparison of the next call
    // meaningful.
    if (untilStable) {
        add("            bool stable = true;");
        add(Format("            for (int i = 0; i < %d; ++i)", {nodeCount}));
        // NaN differs from itself, so a network holding one never counts as stable and runs all
        // its passes.
        add("                stable = stable && !(old[i] != v[i]);");
        add("            if (stable)");
        add("                break;");
        add(Format("            for (int i = 0; i < %d; ++i)", {nodeCount}));
        add("                old[i] = v[i];");
    }
    add("        }");
    // Keeps compilers from warning about s when the network has no computed node and the pass body
    // is empty.
    add("        (void)s;");
    for (int i = 0; i < genotype.Outputs.Count(); ++i)
        add(Format("        Outputs[%d] = v[%d]; // node %d",
                   {i, index.at(genotype.Outputs[i]), genotype.Outputs[i]->Id}));
    add("    }");
    add("");
    add("    // Back to rest: every value but the inputs' and every delay line 0.");
    add("    void Reset()");
    add("    {");
    // Inputs are left out because the next Activate overwrites them before any node reads them.
    for (const TNode* node : genotype.Nodes)
        if (!node->IsInput) {
            add(Format("        v[%d] = 0;", {index.at(node)}));
            if (untilStable)
                add(Format("        old[%d] = 0;", {index.at(node)}));
        }
    // Without delayed connections the array d is not declared, so this loop must be left out as
    // well.
    if (!lines.empty()) {
        add(Format("        for (int i = 0; i < %d; ++i)", {static_cast<long long>(lines.size())}));
        add("            for (double& value : d[i])");
        add("                value = 0;");
    }
    add("    }");
    add("");
    add("private:");
    add("    // The tail's value times the weight, rounded to single precision (an infinity beyond it).");
    add("    static double Signal(double Value, double Weight)");
    add("    {");
    add("        const double exact = Value * Weight;");
    // Converting a double beyond the float range is undefined, so such a product is multiplied by
    // infinity instead: 1e39 becomes infinity, -1e39 negative infinity. NaN fails the comparison
    // too and stays NaN.
    add("        return std::fabs(exact) <= std::numeric_limits<float>::max()");
    add("                   ? static_cast<double>(static_cast<float>(exact))");
    add("                   : exact * std::numeric_limits<double>::infinity();");
    add("    }");
    if (!lines.empty()) {
        add("    // A signal held back Delay + 1 passes.");
        add("    static double Delayed(double* Line, int Delay, double Signal)");
        add("    {");
        // With Delay 1, a signal stored in Line[1] in pass 1 moves to Line[0] in pass 2 and is
        // returned in pass 3, two passes later. The output must be read before the shift
        // overwrites it.
        add("        const double out = Line[0];");
        add("        for (int i = 0; i < Delay; ++i)");
        add("            Line[i] = Line[i + 1];");
        add("        Line[Delay] = Signal;");
        add("        return out;");
        add("    }");
    }
    if (used[static_cast<int>(TFunction::Sigmoid)]) {
        add("    // 2 / (1 + exp(-4.924273 x)) - 1 in long double, rounded to double.");
        add("    static double Sigmoid(double x)");
        add("    {");
        add("        return static_cast<double>(2.0L / (1.0L + std::exp(-4.924273L * static_cast<long double>(x))) - "
            "1.0L);");
        add("    }");
    }
    if (used[static_cast<int>(TFunction::DoubleSigmoid)]) {
        add("    static double DoubleSigmoid(double x) { return 2.0 / (1.0 + std::exp(-4.924273 * x)) - 1.0; }");
    }
    if (used[static_cast<int>(TFunction::Gaussian)]) {
        add("    static double Gaussian(double x)");
        add("    {");
        add("        const double t = 2.5 * x;");
        add("        return 2.0 * std::exp(-(t * t)) - 1.0;");
        add("    }");
    }
    add("");
    add(Format("    double v[%d] = {}; // node values, in node id order", {nodeCount}));
    if (untilStable)
        add(Format("    double old[%d] = {}; // the values before the last pass", {nodeCount}));
    // Each line has room for the longest delay, MaxDelay + 1 = 6 slots; a shorter delay uses only
    // the slots 0 to Delay.
    if (!lines.empty())
        add(Format("    double d[%d][%d] = {}; // the delay lines",
                   {static_cast<long long>(lines.size()), MaxDelay + 1}));
    add("};");
    return code;
}

// The temporary network lives until the other overload returns, and the resulting string holds no
// reference to it.
std::string ExportCppCode(const TGenotype& Genotype, int ActivationIterations, const std::string& Name)
{
    return ExportCppCode(TNetwork(Genotype, ActivationIterations), Name);
}

} // namespace cladogen
