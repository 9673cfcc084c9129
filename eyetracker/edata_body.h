/* The body of a fixed-field mark, as the printer and the BSON conversion
 * read it (internal to the codec).
 *
 * Fields are read in order with the typed readers, each one attempted even
 * after an earlier one failed: a field that does not read counts as 0 or as
 * the empty text, and sets `failed`. A u32 field comes back as its bits in
 * an int32_t, the form both consumers hand on. Texts belong to the body and
 * are released with it; no mark has more than two. */
#ifndef ORMIX_EDATA_BODY_H
#define ORMIX_EDATA_BODY_H

#include <stdlib.h>

#include "edata.h"

struct EdataMarkBody {
    EdataBuf* buf;
    bool failed = false;
    char* texts[2] = {nullptr, nullptr};
    int ntexts = 0;

    explicit EdataMarkBody(EdataBuf* b) : buf(b) {}
    EdataMarkBody(const EdataMarkBody&) = delete;
    EdataMarkBody& operator=(const EdataMarkBody&) = delete;
    ~EdataMarkBody() {
        for (int i = 0; i < ntexts; i++)
            free(texts[i]);
    }

    int32_t u32() {
        uint32_t v = 0;
        failed |= edata_get_u32(buf, &v) != 0;
        return (int32_t)v;
    }
    double f16() {
        double v = 0;
        failed |= edata_get_f16(buf, &v) != 0;
        return v;
    }
    double f42() {
        double v = 0;
        failed |= edata_get_f42(buf, &v) != 0;
        return v;
    }
    // Valid while the body lives; never null.
    const char* str() {
        char* s = nullptr;
        failed |= edata_get_str(buf, &s) != 0;
        texts[ntexts++] = s;
        return s ? s : "";
    }
};

#endif
