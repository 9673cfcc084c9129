/* The part of the edata payload interface that the scripts call.
 *
 * An eye-tracker payload reaches the scripts as an EdataBuf: the address
 * of a variable that points at the first chunk of a chunked byte buffer
 * (a null variable is an empty payload). edata_to_bson_buf reads such a
 * payload, without consuming it, into a new BSON document. */
#ifndef ORMIX_EDATA_API_H
#define ORMIX_EDATA_API_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct EdataChunk;
/* A byte buffer: the head chunk, or null when the buffer is empty. */
typedef struct EdataChunk* EdataBuf;

/* Converts the payload in *buf into the bytes of a new BSON document
 * {"$data": [...]}, one value per element of the payload.
 *
 * Never returns null: a null buf, an empty payload or one that does not
 * read gives {"$data": []}; a payload that stops reading part-way gives
 * what was converted up to that point. The payload is read through a view
 * and is unchanged afterwards. When out_len is not null the document's
 * length in bytes is stored there. The bytes are allocated by libbson:
 * release them with the re-exported bson_free. That is libbson's: libormix
 * is linked with libbson-1.0.so.0 and defines no bson_free of its own, but a
 * lookup by name on its handle (dlsym, or ctypes.CDLL(None) in the scripts)
 * also searches the libraries it loaded and finds it there; a C program
 * links libbson-1.0 itself. Runs on the caller's thread;
 * the payload must not be changed or released during the call. */
ORMIX_EXPORT uint8_t* edata_to_bson_buf(EdataBuf* buf, uint32_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
