// The genotype record: a versioned text format of our own (files ".cgen") that keeps everything a
// genotype is, so that a genotype read back is the same genotype and computes the same outputs
// bit for bit. ".TALMO" stays the exchange format; this one is for saving and moving genotypes
// whole (to a file, a checkpoint, another process).
//
//   cladogen-genotype 1
//   fitness <real>
//   adjusted <real>
//   depth <integer>
//   node <id> <input|bias|output|hidden> <position> <transfer function name>
//   connect <innovation> <tail> <head> <weight> <enabled 1|0> <delay 0..5>
//   end
//
// One blank between fields. Reals are written in the shortest text that reads back exactly, with
// "." as decimal separator. Nodes come in id order, then connections in innovation order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cladogen {

class TGenotype;

inline constexpr const char* GenotypeRecordFormat = "cladogen-genotype";
inline constexpr int GenotypeRecordVersion = 1;

// Lines end with "\n". Fails when the genotype holds what the format cannot keep exactly (a
// weight or position that is not finite, a node without transfer function).
std::string WriteGenotypeRecord(const TGenotype& Genotype);
std::vector<std::string> WriteGenotypeRecordLines(const TGenotype& Genotype);
// Appends the record to Into; on failure Into may hold part of it.
void AppendGenotypeRecord(std::string& Into, const TGenotype& Genotype);

// Into must be empty; fails with a clear message naming Source, the line and the fault. A node's
// transfer function is looked up by its registered name. Raises the counters of Into's context
// past the ids and innovations read, and prepares the phenotype. On failure Into is left empty.
void ReadGenotypeRecord(TGenotype& Into, const std::string& Text, const std::string& Source);
void ReadGenotypeRecordLines(TGenotype& Into, const std::vector<std::string>& Lines, const std::string& Source);

// The same record in bytes, for messages between processes of one build on machines of one byte
// order (the distributed handshake makes sure of both): fitness, adjusted fitness and depth, the
// nodes (id, kind, position, transfer function name), then the connections. Much cheaper to
// write and to read than the text, which a distributed run would otherwise do for every genotype
// of every generation.
void AppendGenotypeBytes(std::string& Into, const TGenotype& Genotype);
// Reads the record that begins at Bytes[At] and moves At past it, with the checks of
// ReadGenotypeRecord; messages begin with Source.
void ReadGenotypeBytes(TGenotype& Into, std::string_view Bytes, size_t& At, const std::string& Source);

} // namespace cladogen
