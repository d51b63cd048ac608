/*
 * Turns a genotype's node and connection lists into DOT text, built up in one string stream. The
 * nodes come first, and their ids are gathered into a top and a bottom group on the way; the rank
 * groups follow, then the connections, whose ends are looked up by id. Labels and tooltips pass
 * through one quoting helper, and the genotype is only read.
 */
#include "monitor/genotype_dot.h"

#include "core/format.h"
#include "genome/genotype.h"

#include <charconv>
#include <sstream>

namespace cladogen {

namespace {

// The bias test comes first, so a node flagged as both bias and input counts as Bias; NodeColour
// keeps the same order, so label and fill agree.
const char* NodeKind(const TNode& Node)
{
    if (Node.IsBias)
        return "Bias";
    if (Node.IsInput)
        return "Input";
    if (Node.IsOutput)
        return "Output";
    return "Hidden";
}

// The monitor's colours: bias yellow, inputs blue, outputs green, hidden nodes white.
const char* NodeColour(const TNode& Node)
{
    if (Node.IsBias)
        return "#ffff00";
    if (Node.IsInput)
        return "#8080ff";
    if (Node.IsOutput)
        return "#00c000";
    return "#ffffff";
}

// A DOT string's contents: quotes and backslashes escaped, so any function name is safe.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        // GenotypeDot separates label lines with a real newline, which becomes the backslash and n
        // that DOT draws as a line break; carriage returns are dropped.
        if (c == '\n')
            quoted += "\\n";
        else if (c != '\r')
            quoted += c;
    }
    return quoted + "\"";
}

// Four significant digits, "." as separator whatever the locale: the label is read, the tooltip
// keeps the exact weight.
std::string ShortNumber(double value)
{
    char text[32];
    // Turns 0.123456 into 0.1235 and 12345.6 into 1.235e+04, well within 32 characters; to_chars
    // adds no terminating zero, so the string must end at result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

} // namespace

std::string GenotypeDot(const TGenotype& Genotype, const std::string& GraphName)
{
    std::ostringstream dot;
    dot << "digraph " << Quoted(GraphName) << " {\n"
        << "  rankdir=TB;\n"
        << "  node [shape=circle, style=filled, fontsize=10];\n"
        << "  edge [fontsize=9];\n";
    std::string top;
    std::string bottom;
    for (const TNode* node : Genotype.Nodes) {
        const std::string function = node->TransferFunction ? node->TransferFunction->Name : std::string("none");
        dot << "  n" << node->Id
            << " [label=" << Quoted(std::to_string(node->Id) + "\n" + NodeKind(*node) + "\n" + function)
            << ", fillcolor=\"" << NodeColour(*node) << "\"];\n";
        if (node->IsInput)
            top += " n" + std::to_string(node->Id) + ";";
        else if (node->IsOutput)
            bottom += " n" + std::to_string(node->Id) + ";";
    }
    if (!top.empty())
        dot << "  { rank=source;" << top << " }\n";
    if (!bottom.empty())
        dot << "  { rank=sink;" << bottom << " }\n";
    for (const TConnect* connect : Genotype.Connects) {
        const TNode* tail = Genotype.FindNode(connect->TailId);
        const TNode* head = Genotype.FindNode(connect->HeadId);
        // Graphviz creates a node for an undeclared name in an edge, so such a connection is
        // written as a comment instead.
        if (!tail || !head) {
            dot << "  // connection " << connect->Innovation << " (" << connect->TailId << " -> " << connect->HeadId
                << ") names a missing node\n";
            continue;
        }
        std::string label = ShortNumber(connect->Weight);
        if (connect->Delay > 0)
            label += "\ndelay " + std::to_string(connect->Delay);
        // Equal positions count as recurrent, so a node connected to itself does too: 50 <= 50.
        const bool recurrent = head->Position <= tail->Position;
        dot << "  n" << tail->Id << " -> n" << head->Id << " [label=" << Quoted(label);
        if (!connect->Enabled)
            dot << ", style=dashed, color=\"#a0a0a0\", fontcolor=\"#a0a0a0\"";
        else
            dot << ", color=\"" << (connect->Weight > 0 ? "#0000ff" : "#ff0000") << "\"";
        // A disabled edge already has its dashed style, which a second style would override, so
        // only enabled recurrent edges become dotted.
        if (recurrent)
            dot << (connect->Enabled ? ", style=dotted" : "") << ", constraint=false";
        dot << ", tooltip="
            << Quoted("innovation " + std::to_string(connect->Innovation) + ", weight " +
                      RoundTripText(connect->Weight) + (connect->Enabled ? "" : ", disabled") +
                      (recurrent ? ", recurrent" : ""))
            << "];\n";
    }
    dot << "}\n";
    return dot.str();
}

} // namespace cladogen
