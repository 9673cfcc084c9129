/* Whether a BSON document can be walked to its end, before anything reads
 * it as a request.
 *
 * libbson checks a document's outer frame when it takes the bytes (length
 * field, final zero byte) and each element only as an iterator steps onto
 * it; an iterator that meets a broken element just stops, as at the end.
 * A conversion that reads such a document would take the part before the
 * break for the whole. This walk steps over every element of the document
 * and of every document, array and code scope inside it, at any depth,
 * and tells whether each of them ends where its frame says.
 *
 * The walk keeps the documents still to be stepped over in a list of its
 * own, not on the native stack: a few on the stack, more on the heap (at
 * most one entry per 7 bytes of the document, as the documents listed never
 * overlap). */
#ifndef ORMIX_BSON_WALK_H
#define ORMIX_BSON_WALK_H

#include <bson.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    BSON_WALK_WHOLE,     /* every element steps over to the document's end */
    BSON_WALK_BROKEN,    /* a length past its document's end, a string or
                            nested document without its terminating zero, an
                            element of unknown type, a bad boolean... */
    BSON_WALK_NO_MEMORY, /* no memory for the list of documents to walk */
} BsonWalk;

/* Walks doc, which bson_init_static (or any other way of making a bson_t)
 * has accepted; reads it only. */
BsonWalk bson_walk(const bson_t* doc);

#ifdef __cplusplus
}
#endif

#endif
