// Fuzz target: any bytes as an eye-tracker payload, converted to BSON and
// printed. The conversion must return a well-formed document, leave the
// payload as it was, and neither crash nor leak.
#include <bson.h>

#include <stdlib.h>

#include "edata_fmt.h"
#include "edata_to_bson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EdataBuf payload = nullptr;
    edata_buf_append(&payload, data, size);
    const uint64_t available = payload ? payload->available : 0;

    uint32_t len = 0;
    uint8_t* bytes = edata_to_bson_buf(&payload, &len);
    bson_t doc;
    if (!bytes || !bson_init_static(&doc, bytes, len) ||
        !bson_validate(&doc, BSON_VALIDATE_NONE, nullptr))
        abort();
    if ((payload ? payload->available : 0) != available) abort();
    bson_free(bytes);

    edata_dump(&payload);
    edata_buf_free(&payload);
    return 0;
}
