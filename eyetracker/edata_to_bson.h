/* Conversion of an edata payload into a BSON document {"$data": [...]}.
 *
 * Scalars become BSON scalars (u32 and u64 as int32 and int64 with the same
 * bits; f16 and f42 as doubles; texts cut at their first zero byte; byte
 * blocks as generic binary). Arrays, lists, rows and marks become one-field
 * documents named for their kind ("$u32[]", "$list" with "id", "$point2d",
 * ...). Array keys are running decimal numbers from 0 in each array; a
 * column mark gives the one element after it the key n - 1.
 *
 * The conversion cannot fail: it returns a well-formed document holding
 * what could be converted. A read that fails ends the current array. Lists,
 * rows and column cells nest at most EDATA_BSON_MAX_DEPTH deep: deeper input,
 * or a document that would pass BSON's size limit, stops the conversion with
 * one line on stderr, and every level open is closed. Runs of rows are
 * converted in a loop, so a long table costs no stack. */
#ifndef ORMIX_EDATA_TO_BSON_H
#define ORMIX_EDATA_TO_BSON_H

#include <bson.h>

#include "edata.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { EDATA_BSON_MAX_DEPTH = 64 };

/* The state of one conversion, shared by all its nesting levels. */
typedef struct EdataBsonCursor {
    EdataBuf* view;         /* read-only view over the source payload */
    uint32_t elem_type;     /* EdataType of the current element */
    EdataValue* elem_value; /* its value, in this thread's value slot */
    int32_t elem_count;     /* bytes of a block, items of an array */
    uint32_t row_depth;     /* row levels open, 0 to 2 */
    uint32_t pending;       /* 1: the next call converts the current element again */
    uint32_t next_index;    /* running key of the next element in the current array */
    uint32_t depth;         /* nested lists, rows and column cells open */
    uint32_t stopped;       /* 1: nesting or size limit met; every level ends */
} EdataBsonCursor;

/* A new document {"$data": [...]} for the payload in *buf (null buf or
 * empty payload: an empty array), which is read through a view and left
 * unchanged. Never null; the caller owns it (bson_destroy). */
bson_t* edata_to_bson_doc(EdataBuf* buf);

/* Converts the next element into parent, an open array. 0: go on with the
 * next element at this level; nonzero: this level ends. */
int edata_element_to_bson(bson_t* parent, EdataBsonCursor* cursor);

#ifdef __cplusplus
}
#endif

#endif
