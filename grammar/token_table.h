/* TokenTable: interning of the token texts of one compile.
 *
 * Ids are 0, 1, 2, ... in order of first appearance, and that order decides
 * the token order of every later step. Texts are UTF-8 bytes kept in the
 * arena; lookup is an open-addressing table keyed by the bytes. */
#ifndef ORMIX_GRAMMAR_TOKEN_TABLE_H
#define ORMIX_GRAMMAR_TOKEN_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arena.h"

uint64_t text_hash(std::string_view text);

class TokenTable {
  public:
    // Room for `capacity` texts before the table grows.
    explicit TokenTable(size_t capacity);
    // The id of text, entering it when new. False when text is new and all
    // 65536 ids are taken.
    bool intern(std::string_view text, uint16_t* id);
    // The id of text, or -1.
    int32_t find(std::string_view text) const;
    std::string_view text(uint16_t id) const { return texts[id]; }
    size_t size() const { return texts.size(); }

    ArenaVector<std::string_view> texts; // by id; bytes owned by the arena

  private:
    void grow();
    ArenaVector<uint32_t> slots_;  // id + 1, or 0 for an empty slot
    ArenaVector<uint64_t> hashes_; // by id
};

#endif
