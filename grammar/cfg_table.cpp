/* Word table and the binary state table (see cfg_table.h). */
#include "cfg_table.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint16_t kWordId = 65535;
constexpr uint16_t kContextWordId = 65534;
constexpr uint16_t kHashId = 65533;
// Keeping the table within i32 range lets every relative edge offset fit its signed 32-bit field.
constexpr uint64_t kMaxTableBytes = 2147483647; // relative offsets are i32

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

WordTable::WordTable() : texts_(1024) {}

bool WordTable::set(std::string_view text, uint16_t position) {
    uint16_t index;
    // intern refuses when texts_ is full. A repeated text gets its earlier index back, so the
    // later position overwrites the earlier one below.
    if (!texts_.intern(text, &index)) return false;
    if (ids_.size() <= index) ids_.resize(size_t(index) + 1);
    ids_[index] = position;
    return true;
}

int32_t WordTable::listed(std::string_view text) const {
    int32_t index = texts_.find(text);
    return index < 0 ? -1 : ids_[size_t(index)];
}

void WordTable::complete() {
    // A listed " " keeps its own id. Otherwise space_ takes the id of "|", then of "_", and stays
    // -1 when neither is listed.
    if (listed(" ") >= 0) return;
    space_ = listed("|");
    if (space_ < 0) space_ = listed("_");
}

int32_t WordTable::find(std::string_view text) const {
    // Fixed ids are checked before the list, so a listed "word" never gets its position back.
    if (text == "word") return kWordId;
    if (text == "context_word") return kContextWordId;
    if (text == "#") return kHashId;
    int32_t id = listed(text);
    return id < 0 && text == " " ? space_ : id;
}

bool dfa_read_pywords(PyObject* iterable, WordTable& words) {
    PyRef it(PyObject_GetIter(iterable));
    if (!it) return false;
    uint64_t position = 0;
    // PyIter_Next returns null both at the end and on an error; the PyErr_Occurred check after the
    // loop tells the two apart.
    while (PyRef item{PyIter_Next(it.get())}) {
        std::string_view text;
        // The bound is checked before set, so positions stay below the fixed ids.
        if (position >= kMaxWords || !py_utf8(item.get(), &text) ||
            !words.set(text, uint16_t(position++)))
            return false;
    }
    return !PyErr_Occurred();
}

bool dfa_encode_cfg(const Dfa& dfa, const TokenTable& tokens, const WordTable& words, uint8_t** out,
                    uint64_t* out_len) {
    const uint32_t n = dfa.size();
    if (n == 0) return false;
    ArenaVector<int32_t> word_of(tokens.size());
    for (size_t id = 0; id < tokens.size(); ++id)
        word_of[id] = words.find(tokens.text(uint16_t(id)));

    ArenaVector<uint32_t> kept(n, 0);
    uint64_t edges = 0;
    uint32_t highest = 0;
    for (uint32_t s = 0; s < n; ++s) {
        for (uint32_t j = dfa.edge_begin[s]; j < dfa.edge_begin[s + 1]; ++j)
            kept[s] += word_of[dfa.edges[j].token] >= 0;
        // The record stores this count in a u16.
        if (kept[s] > 0xFFFF) return false;
        edges += kept[s];
        highest = std::max(highest, dfa.numbers[s]);
    }
    // Every number from 0 to highest gets a 3-byte record, plus 6 bytes per kept edge: highest 4
    // with 3 kept edges gives 15 + 18 = 33.
    const uint64_t size = 3 * (uint64_t(highest) + 1) + 6 * edges;
    if (size > kMaxTableBytes) return false;

    // Record offsets: the start state's first, then every other number in
    // ascending order, numbers that are no state taking three bytes each.
    ArenaVector<uint64_t> order;
    order.reserve(n);
    for (uint32_t s = 1; s < n; ++s)
        order.push_back(uint64_t(dfa.numbers[s]) << 32 | s);
    std::sort(order.begin(), order.end());
    ArenaVector<uint32_t> offset(n, 0);
    const uint32_t start_number = dfa.numbers[0];
    // The start state's record sits at offset 0, so the other records begin after its 3 bytes and
    // its edges.
    uint64_t at = 3 + 6 * uint64_t(kept[0]);
    uint64_t next_number = 0;
    for (uint64_t key : order) {
        uint32_t number = uint32_t(key >> 32), s = uint32_t(key);
        uint64_t gap = number - next_number;
        // The start number's record is already placed in front, so it is not counted again in a
        // gap. With start 2 and other states 0, 1 and 5, the gap before 5 covers 2, 3 and 4, less
        // the start, giving 2 empty records.
        if (start_number >= next_number && start_number < number) --gap;
        at += 3 * gap;
        offset[s] = uint32_t(at);
        at += 3 + 6 * uint64_t(kept[s]);
        next_number = uint64_t(number) + 1;
    }

    // The zeroes from calloc serve as the empty records of numbers that are no state.
    auto* table = static_cast<uint8_t*>(std::calloc(1, size));
    *out = table;
    *out_len = table ? size : 0;
    if (!table) return false;
    for (uint32_t s = 0; s < n; ++s) {
        uint8_t* record = table + offset[s];
        put16(record + 1, uint16_t(kept[s]));
        uint8_t* edge = record + 3;
        bool hash_to_accepting = false;
        for (uint32_t j = dfa.edge_begin[s]; j < dfa.edge_begin[s + 1]; ++j) {
            const DfaEdge& e = dfa.edges[j];
            int32_t word = word_of[e.token];
            if (word < 0) continue;
            put16(edge, uint16_t(word));
            // The offset is relative to this record and may be negative: a target at 9 from a
            // record at 15 stores -6 in two's complement.
            put32(edge + 2, uint32_t(int64_t(offset[e.state]) - int64_t(offset[s])));
            edge += 6;
            hash_to_accepting = word == kHashId && dfa.accepting[e.state];
        }
        // A state whose only kept edge is "#" leading to an accepting state is also flagged
        // accepting.
        if (dfa.accepting[s] || (kept[s] == 1 && hash_to_accepting)) record[0] = 1;
    }
    return true;
}
