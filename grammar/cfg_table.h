/* The binary state table: a minimal automaton encoded against a word list.
 *
 * Little-endian, packed. One record per state number from 0 to the highest
 * number of the automaton; the start state's record first, then all other
 * numbers ascending (numbers that are no state get an empty record):
 *   u8  flags       bit 0: accepting
 *   u16 n           edges kept (those whose token is a word)
 *   n x { u16 word id; i32 target record offset minus this record's offset }
 *
 * Word ids are positions in the word list (the last position of a repeated
 * text), except "word" 65535, "context_word" 65534 and "#" 65533; " ", when
 * not listed, takes the id of "|", else of "_". */
#ifndef ORMIX_GRAMMAR_CFG_TABLE_H
#define ORMIX_GRAMMAR_CFG_TABLE_H

#include <cstdint>

#include "automaton.h"
#include "py_util.h"
#include "token_table.h"

constexpr uint64_t kMaxWords = 65533; // positions at or above collide with fixed ids

class WordTable {
  public:
    WordTable();
    // Enters a listed text at its position; a later position of the same text
    // wins. False when the table is full (more items than word ids).
    bool set(std::string_view text, uint16_t position);
    // Resolves " " when it is not listed: the id of "|", else of "_".
    void complete();
    // The id of text, or -1. The fixed ids replace whatever the list gave.
    int32_t find(std::string_view text) const;

  private:
    int32_t listed(std::string_view text) const;
    TokenTable texts_;
    ArenaVector<uint16_t> ids_; // by the text's index in texts_
    int32_t space_ = -1;        // id of " " when not listed, once complete
};

// Reads an iterable of str into words, by position. False when it cannot be
// iterated, raises while iterating, holds a non-str or more than kMaxWords
// items. Requires: the interpreter lock.
bool dfa_read_pywords(PyObject* iterable, WordTable& words);

// Encodes dfa into a new calloc'd table: *out and *out_len are written only
// once the size is known to fit (at most 2^31 - 1 bytes); a failed calloc
// leaves *out null and *out_len 0. False on any refusal.
bool dfa_encode_cfg(const Dfa& dfa, const TokenTable& tokens, const WordTable& words, uint8_t** out,
                    uint64_t* out_len);

#endif
