#pragma once
// The constant character tables of the "unicodesn" tokenizer (generated into unicodesn-tables.cpp).
#include <cstddef>
#include <cstdint>

namespace Mirel::ImapDB::Unicodesn {

// One bit per code below 128, set for separators.
extern const uint32_t ASCII_SEPARATORS[4];

// Separator runs from 128 on, ascending: the run's first code point << 10 | its length (1 to 1023).
extern const size_t SEPARATOR_RUN_COUNT;
extern const uint32_t SEPARATOR_RUNS[];

// Case folding of the Basic Multilingual Plane from 128 on: runs sorted by first code point. A code
// point inside a run (first <= c < first + length) folds by FOLD_OFFSETS[flags >> 1] (modulo 65536),
// every one of the run when bit 0 of flags is clear, else only those of the first one's parity.
struct FoldRun {
  uint16_t first;
  uint8_t flags;
  uint8_t length;
};
extern const size_t FOLD_RUN_COUNT;
extern const FoldRun FOLD_RUNS[];
extern const size_t FOLD_OFFSET_COUNT;
extern const uint16_t FOLD_OFFSETS[];

// Diacritic removal of folded characters: runs first << 3 | length (0 to 7, the run covering
// first to first + length), ascending, and what the characters of each become (0: dropped).
extern const size_t DIACRITIC_RUN_COUNT;
extern const uint16_t DIACRITIC_RUNS[];
extern const uint16_t DIACRITIC_BASES[];

}  // namespace Mirel::ImapDB::Unicodesn
