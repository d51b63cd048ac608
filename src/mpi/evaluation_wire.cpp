/*
 * Packs genotypes into a work message, unpacks them where they are evaluated, and carries the
 * outcomes back into the sender's own genotypes. EncodeWork and DecodeWork make up the outward
 * half, EncodeResults and DecodeResults the return. Both directions also carry the live state,
 * meaning node values and delayed signals, because evaluation may change it. Nothing in the bytes
 * names a field, so each reader must take fields in exactly the order its writer put them.
 */
#include "mpi/evaluation_wire.h"

#include "core/errors.h"
#include "genome/genotype_record.h"
#include "genome/node.h"

#include <cstring>
#include <exception>

namespace cladogen {

namespace {

enum : uint8_t { OutcomeFitness = 0, OutcomeError = 1 };

// Never returns, so callers go straight on to use what they have just checked, such as a node
// pointer.
[[noreturn]] void Broken(const std::string& what)
{
    Fail("Broken evaluation message: " + what);
}

// Reduces an exception to its message, the part of it that can travel as bytes. The pointer must
// not be null, since rethrowing a null one is undefined.
std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an evaluation failed with an unknown error";
    }
}

} // namespace

void TWireWriter::Text(std::string_view Value)
{
    // The length goes first and counts bytes, so the text needs no terminator and may contain zero
    // bytes.
    U32(static_cast<uint32_t>(Value.size()));
    bytes_.append(Value);
}

void TWireReader::EndsEarly()
{
    Broken("it ends early");
}

std::string TWireReader::Text()
{
    const uint32_t size = U32();
    // Compares with the bytes left instead of adding size to the position, so a huge size cannot
    // wrap round and pass.
    if (bytes_.size() - at_ < size)
        Broken("a text runs past its end");
    std::string text(bytes_.substr(at_, size));
    at_ += size;
    return text;
}

// Writes the state that ReadLiveState puts back into a genotype of the same structure. The signals
// of a delay line go out without their number, so both sides must have lines of equal length for a
// connection.
void WriteLiveState(TWireWriter& Writer, const TGenotype& Genotype)
{
    Writer.I32(Genotype.Tag);
    Writer.U32(static_cast<uint32_t>(Genotype.Nodes.Count()));
    for (const TNode* node : Genotype.Nodes) {
        Writer.I32(node->Id);
        Writer.U8(node->IsBias ? 1 : 0);
        Writer.F64(node->Value);
        Writer.F64(node->OldValue);
    }
    // The count has to precede the entries, hence two passes over the connections. Delays of 0, 2,
    // 0 and 1 give a count of 2, and the test in the second loop must select the same connections.
    uint32_t delayed = 0;
    for (const TConnect* connect : Genotype.Connects)
        delayed += connect->Delay > 0 ? 1 : 0;
    Writer.U32(delayed);
    for (const TConnect* connect : Genotype.Connects) {
        if (connect->Delay <= 0)
            continue;
        Writer.I32(connect->Innovation);
        for (double signal : connect->DelayLine)
            Writer.F64(signal);
    }
}

// Overwrites the genotype as it reads, so a message that breaks off halfway leaves it partly
// updated.
void ReadLiveState(TWireReader& Reader, TGenotype& Genotype)
{
    Genotype.Tag = Reader.I32();
    const uint32_t nodes = Reader.U32();
    // Equal counts also keep the index i below inside the genotype's node list.
    if (nodes != static_cast<uint32_t>(Genotype.Nodes.Count()))
        Broken("the state holds " + std::to_string(nodes) + " nodes, the genotype " +
               std::to_string(Genotype.Nodes.Count()));
    // Written in the list's order, so that a node is looked up only when the lists differ.
    for (uint32_t i = 0; i < nodes; ++i) {
        const int32_t id = Reader.I32();
        TNode* node = Genotype.Nodes[static_cast<int>(i)];
        if (node->Id != id)
            node = Genotype.FindNode(id);
        if (!node)
            Broken("the genotype has no node " + std::to_string(id));
        node->IsBias = Reader.U8() != 0;
        node->Value = Reader.F64();
        node->OldValue = Reader.F64();
    }
    const uint32_t delayed = Reader.U32();
    for (uint32_t i = 0; i < delayed; ++i) {
        const int32_t innovation = Reader.I32();
        TConnect* connect = Genotype.FindConnect(innovation);
        if (!connect)
            Broken("the genotype has no connection " + std::to_string(innovation));
        // The genotype's own line decides how many signals are read; a different length would
        // shift every later field.
        for (double& signal : connect->DelayLine)
            signal = Reader.F64();
    }
}

std::string EncodeWork(uint32_t First, std::span<TGenotype* const> Genotypes)
{
    TWireWriter writer;
    writer.U32(First);
    writer.U32(static_cast<uint32_t>(Genotypes.size()));
    for (const TGenotype* genotype : Genotypes) {
        // The genotype's structure comes before its live state, because the receiver needs the
        // nodes and connections in place before it can fill in their values.
        writer.Append([genotype](std::string& into) { AppendGenotypeBytes(into, *genotype); });
        WriteLiveState(writer, *genotype);
    }
    return writer.Take();
}

TWorkChunk DecodeWork(std::string_view Bytes, TGenomeContext& Context)
{
    TWireReader reader(Bytes);
    TWorkChunk chunk;
    chunk.First = reader.U32();
    const uint32_t count = reader.U32();
    chunk.Genotypes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TGenotypeHandle genotype(new TGenotype(&Context));
        reader.Read([&](std::string_view bytes, size_t& at) {
            ReadGenotypeBytes(*genotype, bytes, at, "genotype " + std::to_string(chunk.First + i));
        });
        ReadLiveState(reader, *genotype);
        chunk.Genotypes.push_back(std::move(genotype));
    }
    // Leftover bytes mean that writer and reader disagree about the layout, even if every field so
    // far could be read.
    if (!reader.AtEnd())
        Broken("bytes follow the last genotype");
    return chunk;
}

// Outcomes[i] belongs to the chunk's genotype i, so there must be at least as many outcomes as
// genotypes. First is sent back unchanged to tell the sender where the chunk belongs.
std::string EncodeResults(const TWorkChunk& Chunk, std::span<const TFitnessOutcome> Outcomes)
{
    TWireWriter writer;
    writer.U32(Chunk.First);
    writer.U32(static_cast<uint32_t>(Chunk.Genotypes.size()));
    for (size_t i = 0; i < Chunk.Genotypes.size(); ++i) {
        const TFitnessOutcome& outcome = Outcomes[i];
        // An error takes precedence: its text is sent in place of the fitness, but the live state
        // follows either way.
        if (outcome.Error) {
            writer.U8(OutcomeError);
            writer.Text(ErrorText(outcome.Error));
        } else {
            writer.U8(OutcomeFitness);
            writer.F64(outcome.Fitness);
        }
        WriteLiveState(writer, *Chunk.Genotypes[i]);
    }
    return writer.Take();
}

// Genotypes and Outcomes cover the whole generation and share one index; only the returned range,
// first and count, is written.
std::pair<uint32_t, uint32_t> DecodeResults(std::string_view Bytes, std::span<TGenotype* const> Genotypes,
                                            std::span<TFitnessOutcome> Outcomes)
{
    TWireReader reader(Bytes);
    const uint32_t first = reader.U32();
    const uint32_t count = reader.U32();
    // Testing first on its own keeps the subtraction from wrapping. With 10 genotypes, first = 8
    // and count = 3 is refused, because only 2 remain.
    if (first > Genotypes.size() || count > Genotypes.size() - first)
        Broken("results for genotypes " + std::to_string(first) + " to " + std::to_string(first + count) +
               " of a generation of " + std::to_string(Genotypes.size()));
    for (uint32_t i = first; i < first + count; ++i) {
        TFitnessOutcome& outcome = Outcomes[i];
        // Clears both fitness and error, so nothing from an earlier evaluation survives beside the
        // new result.
        outcome = TFitnessOutcome{};
        switch (reader.U8()) {
        case OutcomeFitness: outcome.Fitness = reader.F64(); break;
        case OutcomeError: outcome.Error = FitnessError(reader.Text()); break;
        default: Broken("an outcome of an unknown kind");
        }
        ReadLiveState(reader, *Genotypes[i]);
    }
    if (!reader.AtEnd())
        Broken("bytes follow the last result");
    return {first, count};
}

} // namespace cladogen
