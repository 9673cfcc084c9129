/* Chunked byte buffer. See edata_buf.h for the model.
 *
 * Reading steps from one chunk to the next only when it needs a byte of the
 * next chunk, so a chunk read to its very end lingers at the head until the
 * next read. For an owned buffer stepping releases the passed chunk and the
 * successor becomes the head, taking over `available` and `tail`; for a
 * borrowed one the caller's header takes over the successor's position and
 * nothing is released.
 *
 * When a chunk cannot be allocated, the bytes that do not fit are dropped and
 * `available` counts only what was stored. */
#include "edata_buf.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

uint64_t available(const EdataBuf* buf) {
    return buf && *buf ? (*buf)->available : 0;
}

// Makes the successor of the exhausted head chunk the place to read from.
void step_to_next(EdataBuf* buf) {
    EdataChunk* head = *buf;
    EdataChunk* next = head->next;
    if (head->borrowed) {
        head->write_pos = next->write_pos;
        head->data = next->data;
        head->next = next->next;
        head->read_pos = 0;
        return;
    }
    next->available = head->available;
    next->tail = head->tail;
    free(head);
    *buf = next;
}

// Consumes n bytes into dst. Requires: n <= available(buf).
void consume(EdataBuf* buf, uint8_t* dst, uint64_t n) {
    (*buf)->available -= n;
    while (n > 0) {
        if ((*buf)->read_pos == (*buf)->write_pos) step_to_next(buf);
        EdataChunk* head = *buf;
        uint32_t piece = (uint32_t)std::min<uint64_t>(head->write_pos - head->read_pos, n);
        memcpy(dst, head->data + head->read_pos, piece);
        head->read_pos += piece;
        dst += piece;
        n -= piece;
    }
}

uint64_t get_be(EdataBuf* buf, unsigned width) {
    if (available(buf) < width) return 0;
    uint8_t bytes[8];
    consume(buf, bytes, width);
    uint64_t v = 0;
    for (unsigned i = 0; i < width; i++)
        v = v << 8 | bytes[i];
    return v;
}

void put_be(EdataBuf* buf, uint64_t v, unsigned width) {
    uint8_t bytes[8];
    for (unsigned i = 0; i < width; i++)
        bytes[i] = (uint8_t)(v >> (8 * (width - 1 - i)));
    edata_buf_append(buf, bytes, width);
}

} // namespace

EdataChunk* edata_buf_new(void) {
    EdataChunk* c = (EdataChunk*)calloc(1, sizeof(EdataChunk) + EDATA_CHUNK_DATA);
    if (!c) return nullptr;
    c->capacity = EDATA_CHUNK_DATA;
    c->tail = c;
    c->data = (uint8_t*)(c + 1);
    return c;
}

void edata_buf_free(EdataBuf* buf) {
    if (!buf || !*buf || (*buf)->borrowed) return;
    EdataChunk* c = *buf;
    while (c) {
        EdataChunk* next = c->next;
        free(c);
        c = next;
    }
    *buf = nullptr;
}

void edata_buf_append(EdataBuf* buf, const void* src, uint64_t n) {
    if (!buf) return;
    if (!*buf && !(*buf = edata_buf_new())) return;
    EdataChunk* head = *buf;
    if (head->borrowed) return;
    const uint8_t* from = (const uint8_t*)src;
    EdataChunk* tail = head->tail;
    while (n > 0) {
        if (tail->write_pos == tail->capacity) {
            EdataChunk* c = edata_buf_new();
            if (!c) return;
            tail->next = c;
            head->tail = c;
            tail = c;
        }
        uint32_t piece = (uint32_t)std::min<uint64_t>(tail->capacity - tail->write_pos, n);
        memcpy(tail->data + tail->write_pos, from, piece);
        tail->write_pos += piece;
        head->available += piece;
        from += piece;
        n -= piece;
    }
}

void edata_buf_read(EdataBuf* buf, void* dst, uint64_t n) {
    if (n == 0 || n > available(buf)) return;
    consume(buf, (uint8_t*)dst, n);
}

EdataBuf* edata_buf_view(EdataBuf* dst, const EdataBuf* src) {
    if (!dst) return dst;
    if (!src || !*src) {
        *dst = nullptr;
        return dst;
    }
    if (*dst) {
        **dst = **src;
        (*dst)->borrowed = 1;
    }
    return dst;
}

EdataBuf* edata_buf_wrap(EdataBuf* dst, const void* mem, uint64_t len) {
    if (!dst) return dst;
    // The positions are 32-bit: a longer wrap would lose its length.
    if (!mem || len == 0 || len > UINT32_MAX) {
        *dst = nullptr;
        return dst;
    }
    if (*dst) {
        EdataChunk* h = *dst;
        memset(h, 0, sizeof *h);
        h->available = len;
        h->write_pos = h->capacity = (uint32_t)len;
        h->data = (uint8_t*)mem;
        h->borrowed = 1;
    }
    return dst;
}

void edata_buf_move(EdataBuf* dst, EdataBuf* src, uint64_t n) {
    if (!dst || !src || !*src) return;
    n = std::min(n, (*src)->available);
    uint8_t step[EDATA_CHUNK_DATA];
    while (n > 0) {
        uint32_t piece = (uint32_t)std::min<uint64_t>(n, sizeof step);
        consume(src, step, piece);
        edata_buf_append(dst, step, piece);
        n -= piece;
    }
}

void edata_buf_move_all(EdataBuf* dst, EdataBuf* src) {
    edata_buf_move(dst, src, available(src));
}

uint8_t edata_buf_peek_u8(const EdataBuf* buf) {
    if (available(buf) == 0) return 0;
    const EdataChunk* head = *buf;
    if (head->read_pos < head->write_pos) return head->data[head->read_pos];
    return head->next->data[0];
}

uint8_t edata_buf_get_u8(EdataBuf* buf) {
    return (uint8_t)get_be(buf, 1);
}
uint16_t edata_buf_get_u16(EdataBuf* buf) {
    return (uint16_t)get_be(buf, 2);
}
uint32_t edata_buf_get_u32(EdataBuf* buf) {
    return (uint32_t)get_be(buf, 4);
}
uint64_t edata_buf_get_u64(EdataBuf* buf) {
    return get_be(buf, 8);
}

void edata_buf_put_u8(EdataBuf* buf, uint8_t v) {
    put_be(buf, v, 1);
}
void edata_buf_put_u16(EdataBuf* buf, uint16_t v) {
    put_be(buf, v, 2);
}
void edata_buf_put_u32(EdataBuf* buf, uint32_t v) {
    put_be(buf, v, 4);
}
void edata_buf_put_u64(EdataBuf* buf, uint64_t v) {
    put_be(buf, v, 8);
}

uint64_t edata_buf_load(EdataBuf* buf, FILE* in) {
    uint8_t step[EDATA_CHUNK_DATA];
    uint64_t total = 0;
    while (!feof(in) && !ferror(in)) {
        size_t got = fread(step, 1, sizeof step, in);
        if (got == 0) break;
        edata_buf_append(buf, step, got);
        total += got;
    }
    return total;
}

uint64_t edata_buf_save(const EdataBuf* buf, FILE* out) {
    EdataChunk storage;
    EdataBuf view = &storage;
    edata_buf_view(&view, buf);
    uint8_t step[EDATA_CHUNK_DATA];
    uint64_t total = 0;
    while (available(&view) > 0 && !ferror(out)) {
        uint32_t piece = (uint32_t)std::min<uint64_t>(available(&view), sizeof step);
        consume(&view, step, piece);
        size_t written = fwrite(step, 1, piece, out);
        total += written;
        if (written == 0) break;
    }
    return total;
}

int edata_buf_load_file(EdataBuf* buf, const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    edata_buf_load(buf, f);
    bool failed = ferror(f);
    fclose(f);
    return failed ? -1 : 0;
}

int edata_buf_save_file(const EdataBuf* buf, const char* path) {
    FILE* f = fopen(path, "w");
    if (!f) return -1;
    edata_buf_save(buf, f);
    bool failed = ferror(f);
    // Buffered bytes are only written by the close: its failure is a failed save.
    failed |= fclose(f) != 0;
    return failed ? -1 : 0;
}

void edata_buf_hexdump(const EdataBuf* buf) {
    if (available(buf) == 0) return;
    EdataChunk storage;
    EdataBuf view = &storage;
    edata_buf_view(&view, buf);
    uint8_t step[EDATA_CHUNK_DATA];
    while (available(&view) > 0) {
        uint32_t piece = (uint32_t)std::min<uint64_t>(available(&view), sizeof step);
        consume(&view, step, piece);
        for (uint32_t i = 0; i < piece; i++)
            fprintf(stderr, "%02x", step[i]);
    }
    fputc('\n', stderr);
}
