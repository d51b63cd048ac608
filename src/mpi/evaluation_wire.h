// The messages of distributed evaluation, as bytes. The leader sends a chunk of genotypes, each
// as its genotype record in bytes (genome/genotype_record.h) with the state an evaluation starts
// from; the evaluating process answers with each fitness, exact to the bit, and the state the
// evaluation left. Nothing here knows the transport.
#pragma once

#include "evolution/evaluator.h"
#include "genome/genotype.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cladogen {

class TGenomeContext;

// Appends numbers in their bytes (little-endian machines of one build talk to each other: the
// handshake makes sure of that) and texts with their length.
class TWireWriter {
public:
    void U8(uint8_t Value) { bytes_.push_back(static_cast<char>(Value)); }
    void U32(uint32_t Value) { Raw(&Value, sizeof Value); }
    void I32(int32_t Value) { Raw(&Value, sizeof Value); }
    void F64(double Value) { Raw(&Value, sizeof Value); }
    void Text(std::string_view Value);
    // Bytes written in place by Write(std::string&), which appends them.
    template <class TWrite>
    void Append(TWrite&& Write)
    {
        Write(bytes_);
    }
    std::string Take() { return std::move(bytes_); }

private:
    void Raw(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    std::string bytes_;
};

// Reads what TWireWriter wrote; fails with "Broken evaluation message: ..." past the end.
class TWireReader {
public:
    explicit TWireReader(std::string_view Bytes) : bytes_(Bytes) {}
    uint8_t U8() { return Value<uint8_t>(); }
    uint32_t U32() { return Value<uint32_t>(); }
    int32_t I32() { return Value<int32_t>(); }
    double F64() { return Value<double>(); }
    std::string Text();
    // Bytes read in place by Read(std::string_view all, size_t& at), which moves at past them.
    template <class TRead>
    void Read(TRead&& Reader)
    {
        Reader(bytes_, at_);
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    template <class T>
    T Value()
    {
        T value{};
        Raw(&value, sizeof value);
        return value;
    }
    void Raw(void* data, size_t size)
    {
        if (bytes_.size() - at_ < size)
            EndsEarly();
        std::memcpy(data, bytes_.data() + at_, size);
        at_ += size;
    }
    [[noreturn]] static void EndsEarly();
    std::string_view bytes_;
    size_t at_ = 0;
};

// What an evaluation reads from a genotype and leaves on it besides its genes: the application's
// Tag, every node's values and bias flag, every delayed connection's delay line. The reader
// matches nodes and connections by id and fails when the genotype has other ones.
void WriteLiveState(TWireWriter& Writer, const TGenotype& Genotype);
void ReadLiveState(TWireReader& Reader, TGenotype& Genotype);

using TGenotypeHandle = std::unique_ptr<TGenotype, TGenotypeDeleter>;

struct TWorkChunk {
    uint32_t First = 0;  // the generation's index of the first genotype
    std::vector<TGenotypeHandle> Genotypes;
};

// Genotypes[First .. First + Count) of a generation.
std::string EncodeWork(uint32_t First, std::span<TGenotype* const> Genotypes);
// The genotypes, read into Context.
TWorkChunk DecodeWork(std::string_view Bytes, TGenomeContext& Context);

// The outcomes of a chunk, with the state each evaluation left.
std::string EncodeResults(const TWorkChunk& Chunk, std::span<const TFitnessOutcome> Outcomes);
// Fills Outcomes[i] and the live state of Genotypes[i] for the chunk's indices (spans of the
// whole generation); returns the chunk's first index and its length.
std::pair<uint32_t, uint32_t> DecodeResults(std::string_view Bytes, std::span<TGenotype* const> Genotypes,
                                            std::span<TFitnessOutcome> Outcomes);

} // namespace cladogen
