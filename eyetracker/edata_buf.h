/* Chunked byte buffer: a first-in first-out queue of bytes.
 *
 * The bytes live in a singly linked list of chunks of EDATA_CHUNK_DATA
 * bytes. Writers append at the tail, readers consume from the head, and a
 * chunk that reading has passed is released when a later read needs the
 * chunk after it, so a long-running stream keeps only its unread bytes.
 * Appending never moves stored bytes. Multi-byte values are big-endian.
 *
 * A buffer is an EdataBuf variable (see edata_api.h); every operation takes
 * its address, the "handle", because reading may replace the head chunk
 * and freeing sets the variable to null. Besides owned buffers there are
 * two borrowed forms, both living in an EdataChunk header that the caller
 * provides and points the destination variable at beforehand:
 *   - a view: a read cursor over another buffer that consumes nothing of
 *     it and sees exactly the bytes available when it was made; the
 *     source must not be read, moved from or freed while the view is used;
 *   - a wrap: a read-only buffer over the caller's memory, read in place.
 * Freeing a borrowed buffer does nothing; appending to one drops the bytes.
 *
 * No operation reports an error and none takes a lock: a buffer and its
 * views are used by one thread at a time. */
#ifndef ORMIX_EDATA_BUF_H
#define ORMIX_EDATA_BUF_H

#include <stdint.h>
#include <stdio.h>

#include "edata_api.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { EDATA_CHUNK_DATA = 504 }; /* bytes of data in an owned chunk */

typedef struct EdataChunk {
    uint64_t available;      /* unread bytes of the whole buffer; head chunk only */
    uint32_t read_pos;       /* offset of the next byte to read in data */
    uint32_t write_pos;      /* offset one past the last byte written in data */
    uint32_t capacity;       /* bytes of data: EDATA_CHUNK_DATA, or a wrap's length */
    uint8_t borrowed;        /* 1 for views and wraps */
    struct EdataChunk* next; /* following chunk, or null */
    struct EdataChunk* tail; /* last chunk of the buffer; head chunk only */
    uint8_t* data;           /* the chunk's own area after this header, or wrapped memory */
} EdataChunk;

/* A new owned, empty head chunk for the caller to store in a variable. */
EdataChunk* edata_buf_new(void);
/* Releases every chunk of an owned buffer and nulls the variable; does
 * nothing to a null or borrowed buffer. */
void edata_buf_free(EdataBuf* buf);

/* Appends n bytes; a null variable first gets its head chunk. */
void edata_buf_append(EdataBuf* buf, const void* src, uint64_t n);
/* Reads exactly n bytes into dst, or nothing at all when fewer are available. */
void edata_buf_read(EdataBuf* buf, void* dst, uint64_t n);

/* Makes *dst (already pointing at caller storage) a view of *src; a null
 * *src makes *dst null. Returns dst. */
EdataBuf* edata_buf_view(EdataBuf* dst, const EdataBuf* src);
/* Makes *dst (already pointing at caller storage) a wrap of len bytes at
 * mem. Null memory, len 0, or len of 2^32 or more make *dst null. Returns dst. */
EdataBuf* edata_buf_wrap(EdataBuf* dst, const void* mem, uint64_t len);

/* Consumes up to n bytes of *src, never more than it holds, and appends
 * them to *dst. Nothing happens when src or *src is null. */
void edata_buf_move(EdataBuf* dst, EdataBuf* src, uint64_t n);
/* Moves every available byte of *src to *dst. */
void edata_buf_move_all(EdataBuf* dst, EdataBuf* src);

/* The next unread byte without consuming it; 0 when there is none. */
uint8_t edata_buf_peek_u8(const EdataBuf* buf);
/* Consume and return a big-endian value when enough bytes are available;
 * otherwise consume nothing and return 0. */
uint8_t edata_buf_get_u8(EdataBuf* buf);
uint16_t edata_buf_get_u16(EdataBuf* buf);
uint32_t edata_buf_get_u32(EdataBuf* buf);
uint64_t edata_buf_get_u64(EdataBuf* buf);
/* Append a value big-endian. */
void edata_buf_put_u8(EdataBuf* buf, uint8_t v);
void edata_buf_put_u16(EdataBuf* buf, uint16_t v);
void edata_buf_put_u32(EdataBuf* buf, uint32_t v);
void edata_buf_put_u64(EdataBuf* buf, uint64_t v);

/* Appends the rest of an open stream; returns the bytes appended. */
uint64_t edata_buf_load(EdataBuf* buf, FILE* in);
/* Writes the available bytes without consuming them; returns the bytes written. */
uint64_t edata_buf_save(const EdataBuf* buf, FILE* out);
/* Load or save a whole file: 0, or -1 when it cannot be opened or the
 * stream reports an error. */
int edata_buf_load_file(EdataBuf* buf, const char* path);
int edata_buf_save_file(const EdataBuf* buf, const char* path);
/* Prints the available bytes to stderr as lowercase hex and a newline;
 * prints nothing for an empty buffer. Consumes nothing. */
void edata_buf_hexdump(const EdataBuf* buf);

#ifdef __cplusplus
}
#endif

#endif
