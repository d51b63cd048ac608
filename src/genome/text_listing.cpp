// The genotype as text: the listing shown in memos and the monitor, and the code export.
#include "core/errors.h"
#include "core/format.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <vector>

namespace cladogen {

namespace {

const char* const LineEnd = "\r\n";

void AddLine(std::string& text, const std::string& line)
{
    text += line;
    text += LineEnd;
}

} // namespace

std::string TNode::AsText() const
{
    std::string s;
    if (IsInput) {
        s = Format("Input (Value=%f)", {Value});
    } else {
        // Input nodes are listed without a look at their function, so this concerns hidden and
        // output nodes. One such node makes the listing of the whole genotype fail.
        if (!TransferFunction)
            Fail("The node has no transfer function assigned!");
        s = Format("%s, Value=%f", {TransferFunction->Name, Value});
        s = Format(IsOutput ? "Output (%s)" : "Hidden (%s)", {s});
    }
    return Format("N %d : %s", {Id, s});
}

std::string TGenotype::AsText() const
{
    std::string text;
    for (const TNode* node : Nodes)
        AddLine(text, node->AsText());
    text += LineEnd;
    // Disabled connections stay in the listing with a mark, whereas PaintGenotype leaves them out.
    for (const TConnect* connect : Connects)
        AddLine(text, Format("C %d : %d -> %d (Weight=%f%s, Delay=%d)",
                             {connect->Innovation, connect->TailId, connect->HeadId, connect->Weight,
                              connect->Enabled ? "" : ", DISABLED", connect->Delay}));
    return text;
}

std::string TGenotype::ExportCode() const
{
    // Lives until the function returns, so that it covers the weights formatted further down,
    // which need a decimal dot to be valid source code.
    const TDotDecimalSeparator dot;
    // Input k and output k are the k-th input and output node in node order, whatever their ids.
    std::vector<const TNode*> inputs;
    std::vector<const TNode*> outputs;
    // The input test comes first, so a node flagged as both input and output becomes a parameter
    // once, as an input.
    for (const TNode* node : Nodes) {
        if (node->IsInput)
            inputs.push_back(node);
        else if (node->IsOutput)
            outputs.push_back(node);
    }
    const int inputCount = static_cast<int>(inputs.size());
    const int outputCount = static_cast<int>(outputs.size());
    std::string text;

    std::string parameters;
    for (int k = 1; k <= inputCount; ++k)
        parameters += Format("const Input%d : double; ", {k});
    for (int k = 1; k <= outputCount; ++k)
        parameters += Format("var Output%d : double; ", {k});
    // Each parameter was added with a trailing separator, which the last one must not have. With
    // no inputs and no outputs the string is empty and stays as it is.
    if (parameters.ends_with("; "))
        parameters.resize(parameters.size() - 2);
    AddLine(text, Format("procedure GenotypeAsCode(%s);", {parameters}));

    AddLine(text, "var");
    AddLine(text, "  i : integer;");
    // Variables are named by node id, not by position, so that a connection's TailId leads
    // straight to the variable it reads. Input nodes get no sum because they are never computed.
    for (const TNode* node : Nodes) {
        if (node->IsInput)
            AddLine(text, Format("  Node%dValue, Node%dOldValue : double;", {node->Id, node->Id}));
        else
            AddLine(text, Format("  Node%dValue, Node%dOldValue, Activate%dSum : double;",
                                 {node->Id, node->Id, node->Id}));
    }

    AddLine(text, "begin");
    AddLine(text, "  // Set inputs");
    for (int k = 1; k <= inputCount; ++k) {
        const int32_t id = inputs[static_cast<size_t>(k - 1)]->Id;
        AddLine(text, Format("  Node%dValue := Input%d; Node%dOldValue := Input%d;", {id, k, id, k}));
    }
    // The first pass reads old values before any node has been computed, so they need a defined
    // start.
    for (const TNode* node : Nodes)
        if (!node->IsInput)
            AddLine(text, Format("  Node%dValue := 0; Node%dOldValue := 0;", {node->Id, node->Id}));

    AddLine(text, "");
    AddLine(text, "  // Activate the network");
    // A Pascal loop includes both bounds: a Depth of 3 writes "0 to 2", which is three passes.
    // Each pass carries a signal over one connection.
    AddLine(text, Format("  for i := 0 to %d do", {Depth - 1}));
    AddLine(text, "  begin");
    for (const TNode* node : Nodes) {
        if (node->IsInput)
            continue;
        if (!node->Incoming.Empty()) {
            AddLine(text, Format("    Activate%dSum := ", {node->Id}));
            const int last = node->Incoming.Count() - 1;
            for (int i = 0; i <= last; ++i) {
                const TConnect* connect = node->Incoming[i];
                // Weights are written with four decimals, 0.123456 as 0.1235, so the exported
                // network approximates this one. The last term ends the statement with a semicolon
                // instead of a plus.
                AddLine(text, Format(i < last ? "      Node%dOldValue * %3.4f + " : "      Node%dOldValue * %3.4f;",
                                     {connect->TailId, connect->Weight}));
            }
        }
        AddLine(text, Format("    Node%dValue := fSigmoid(Activate%dSum);", {node->Id, node->Id}));
        AddLine(text, "");
    }
    // Old values are replaced after every node of the pass has been computed. Copying inside the
    // loop above would let later nodes see values of the same pass and make the result depend on
    // node order.
    for (const TNode* node : Nodes)
        if (!node->IsInput)
            AddLine(text, Format("    Node%dOldValue := Node%dValue;", {node->Id, node->Id}));
    AddLine(text, "  end;");
    AddLine(text, "");
    AddLine(text, "  // Set outputs");
    for (int k = 1; k <= outputCount; ++k)
        AddLine(text, Format("  Output%d := Node%dValue;", {k, outputs[static_cast<size_t>(k - 1)]->Id}));
    AddLine(text, "end;");
    return text;
}

} // namespace cladogen
