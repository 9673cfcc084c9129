// Fuzz target: any bytes as a BSON request, walked whole as eye_cmd does
// before sending, converted to edata and back to BSON. The walk must agree
// with a plain recursive walk and never pass a document that libbson's own
// validator rejects for its structure; both conversion directions must hold
// up and the result must be well-formed.
//
// The input's length field and final byte are set to make a document that
// libbson accepts, so that mutations that change the length still reach the
// walk and the conversion instead of being turned away at the door. (The
// recursive walk and the validator recurse natively; inputs are at most
// 8192 bytes, so their depth stays small.)
#include <bson.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bson_to_edata.h"
#include "bson_walk.h"
#include "edata_to_bson.h"

namespace {

// The walk done the plain way. Also notes whether every key is valid
// UTF-8: libbson's validator demands that on top of the structure, the
// walk does not (keys are compared as bytes).
struct Plain {
    bool whole = true;
    bool keys_utf8 = true;
};

void plain_walk(const uint8_t* data, uint32_t len, Plain* p) {
    bson_iter_t it;
    if (!bson_iter_init_from_data(&it, data, len)) {
        p->whole = false;
        return;
    }
    while (p->whole && bson_iter_next(&it)) {
        const char* key = bson_iter_key(&it);
        if (!bson_utf8_validate(key, strlen(key), false)) p->keys_utf8 = false;
        const uint8_t* inner = nullptr;
        uint32_t inner_len = 0, code_len = 0;
        if (BSON_ITER_HOLDS_DOCUMENT(&it))
            bson_iter_document(&it, &inner_len, &inner);
        else if (BSON_ITER_HOLDS_ARRAY(&it))
            bson_iter_array(&it, &inner_len, &inner);
        else if (BSON_ITER_HOLDS_CODEWSCOPE(&it))
            bson_iter_codewscope(&it, &code_len, &inner_len, &inner);
        if (inner) plain_walk(inner, inner_len, p);
    }
    if (it.err_off) p->whole = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > INT32_MAX) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t len = (uint32_t)size;
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)(len >> (8 * i));
    bytes[size - 1] = 0;
    bson_t request;
    if (!bson_init_static(&request, bytes.data(), size)) abort();
    Plain plain;
    plain_walk(bytes.data(), len, &plain);
    BsonWalk walk = bson_walk(&request);
    if (walk != (plain.whole ? BSON_WALK_WHOLE : BSON_WALK_BROKEN)) abort();
    if (walk == BSON_WALK_WHOLE && plain.keys_utf8 &&
        !bson_validate(&request, BSON_VALIDATE_NONE, nullptr))
        abort();

    EdataBuf payload = nullptr;
    bson_buf_to_edata(&payload, &request);
    uint32_t out_len = 0;
    uint8_t* out = edata_to_bson_buf(&payload, &out_len);
    bson_t doc;
    if (!out || !bson_init_static(&doc, out, out_len) ||
        !bson_validate(&doc, BSON_VALIDATE_NONE, nullptr))
        abort();
    bson_free(out);
    edata_buf_free(&payload);
    return 0;
}
