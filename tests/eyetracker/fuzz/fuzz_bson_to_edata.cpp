// Fuzz target: any bytes as a BSON request, walked whole as eye_cmd does
// before sending, converted to edata and back to BSON. The walk must hold
// up and never pass a document that libbson's own validator rejects; both
// directions must hold up and the result must be well-formed.
//
// The input's length field and final byte are set to make a document that
// libbson accepts, so that mutations that change the length still reach the
// walk and the conversion instead of being turned away at the door. (The
// validator recurses natively; inputs are at most 8192 bytes, so its depth
// stays small.)
#include <bson.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bson_to_edata.h"
#include "bson_walk.h"
#include "edata_to_bson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > INT32_MAX) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t len = (uint32_t)size;
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)(len >> (8 * i));
    bytes[size - 1] = 0;
    bson_t request;
    if (!bson_init_static(&request, bytes.data(), size)) abort();
    if (bson_walk(&request) == BSON_WALK_WHOLE &&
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
