/* Conversion of a BSON request document into edata elements.
 *
 * The request form: the root key "$data", whose array holds the values to
 * send (other top-level elements are converted too, in order); the "$"
 * names of the edata-to-BSON form for arrays, lists, rows and marks; the
 * scalar hints "$f16", "$f42", "$i32", "$u32", "$i64", "$u64" (one-field
 * documents fixing the edata type of a number); and plain BSON values, which
 * take an edata type by their BSON type (double: f42; string: str; int32:
 * u32; int64: u64 above 4294967295, else u32 of its low bits; binary:
 * bytes; documents and arrays: their fields in order). Other BSON types
 * fail; unknown "$" keys are skipped.
 *
 * Levels: top-level elements are at level 0, the items of "$data" at level
 * 1, the fields of a document or array at its level + 1, and the items of a
 * "$list" or "$row" at the level of the list or row. "$data" is the root key
 * only at level 0; an array under a key without "$" is a u32 array from
 * level 1 on.
 *
 * The conversion appends to out and never empties it: on failure the
 * elements converted before stay. Documents and arrays nest at most
 * BSON_EDATA_MAX_DEPTH deep; deeper ones fail. A document whose bytes stop
 * iterating part-way fails at that point. No message is printed. */
#ifndef ORMIX_BSON_TO_EDATA_H
#define ORMIX_BSON_TO_EDATA_H

#include <bson.h>

#include "edata.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BSON_EDATA_MAX_DEPTH = 64 };

/* Converts every top-level element of doc: 0, or -1 at the first failure
 * (or when doc cannot be iterated, with nothing appended). */
int bson_buf_to_edata(EdataBuf* out, const bson_t* doc);

/* Converts each remaining element of iter at level: 0, or -1 at the first
 * failure. */
int bson_iter_to_edata(EdataBuf* out, bson_iter_t* iter, int32_t level);

/* Converts the element iter is on (and, for "$list" and "$row", the id
 * element after it, which it steps over). 0 on success, -1 on failure, 1
 * for a scalar hint whose value has another type (appended all the same). */
int bson_element_to_edata(EdataBuf* out, bson_iter_t* iter, int32_t level);

#ifdef __cplusplus
}
#endif

#endif
