/* The edata printer: one line on stderr per element, for diagnosis.
 *
 * A mark's body is read with the typed readers, each field attempted even
 * after an earlier one failed; a field that did not read prints as 0 or as
 * an empty text. */
#include "edata_fmt.h"

#include <inttypes.h>
#include <stdlib.h>

#include "edata_body.h"

namespace {

// Prints a mark and its body; the result is 0, or -1 after a point or pair
// mark whose body did not read.
int print_mark(EdataBuf* buf, uint32_t word) {
    // Row and list marks carry no body, so they print only the id taken from the mark word and
    // return before any body field is read.
    if (edata_mark_kind(word) == EDATA_MARK_ROW) {
        fprintf(stderr, "row=%d\n", edata_mark_id(word));
        return 0;
    }
    if (edata_mark_kind(word) == EDATA_MARK_LIST) {
        fprintf(stderr, "list=%d\n", edata_mark_id(word));
        return 0;
    }
    EdataMarkBody b(buf);
    // The switch compares the whole word, so only exact mark words match a case. Any other word
    // prints as unknown and reads no body.
    switch (word) {
    case EDATA_MARK_COL:
        // Col, keyval, sttype and stcol return 0 even when a field did not read, so a dump goes on
        // past them.
        fprintf(stderr, "col=%d\n", b.u32());
        return 0;
    case EDATA_MARK_POINT2D: {
        double x = b.f42(), y = b.f42();
        fprintf(stderr, "point2d={%f, %f}\n", x, y);
        return b.failed ? -1 : 0;
    }
    case EDATA_MARK_POINT3D:
    case EDATA_MARK_POINT3D_F: {
        bool f16 = word == EDATA_MARK_POINT3D_F;
        double x = f16 ? b.f16() : b.f42();
        double y = f16 ? b.f16() : b.f42();
        double z = f16 ? b.f16() : b.f42();
        fprintf(stderr, "point3d={%f, %f, %f}\n", x, y, z);
        return b.failed ? -1 : 0;
    }
    case EDATA_MARK_KEYVAL: {
        // Reading a u32 into int32_t means a key above INT32_MAX prints negative: 0x80000000
        // prints as -2147483648.
        int32_t key = b.u32();
        const char* value = b.str();
        fprintf(stderr, "kv=%d:\"%s\"\n", key, value);
        return 0;
    }
    case EDATA_MARK_PAIR: {
        int32_t a = b.u32(), c = b.u32();
        fprintf(stderr, "pair={%d, %d}\n", a, c);
        return b.failed ? -1 : 0;
    }
    case EDATA_MARK_STTYPE: {
        int32_t id = b.u32();
        const char* name = b.str();
        const char* s = b.str();
        int32_t u = b.u32();
        fprintf(stderr, "sttype={id=%d name=\"%s\" \"%s\" %d}\n", id, name, s, u);
        return 0;
    }
    case EDATA_MARK_STCOL: {
        int32_t col = b.u32();
        const char* name = b.str();
        const char* s = b.str();
        int32_t u = b.u32(), w = b.u32();
        fprintf(stderr, "stcol={col=%d name=\"%s\" \"%s\" %d %d}\n", col, name, s, u, w);
        return 0;
    }
    case EDATA_MARK_EXT:
        fputs("ext\n", stderr);
        return 0;
    default:
        fprintf(stderr, "unknown mark=%#x\n", word);
        return 0;
    }
}

// Prints head, the items separated by ", ", then "]": items {1, 2} with "%d" give "i32arr=[1, 2]",
// and zero items give just "i32arr=[]".
template <typename T>
void print_items(const char* head, const T* items, int32_t n, const char* fmt) {
    fputs(head, stderr);
    for (int32_t i = 0; i < n; i++) {
        if (i) fputs(", ", stderr);
        fprintf(stderr, fmt, items[i]);
    }
    fputs("]\n", stderr);
}

} // namespace

int edata_print_next(EdataBuf* buf) {
    uint32_t type;
    EdataValue* v;
    // n starts at 0 because edata_next fills the count only for counted types.
    int32_t n = 0;
    int r = edata_next(buf, &type, &v, &n);
    // On failure nothing was allocated, so there is nothing to print or free.
    if (r) return r;
    switch (type) {
    case EDATA_I32:
        fprintf(stderr, "i32=%d\n", v->i32);
        break;
    case EDATA_U32:
        fprintf(stderr, "u32=%#x\n", v->u32);
        break;
    case EDATA_F16:
        fprintf(stderr, "f16=%f\n", v->f);
        break;
    case EDATA_F42:
        fprintf(stderr, "f42=%f\n", v->f);
        break;
    case EDATA_I64:
        fprintf(stderr, "i64=%" PRId64 "\n", v->i64);
        break;
    case EDATA_U64:
        fprintf(stderr, "u64=%#" PRIx64 "\n", v->u64);
        break;
    case EDATA_MARK:
        // A mark's value is a plain word with no storage, so returning here skips the release
        // below without leaking.
        return print_mark(buf, v->u32);
    case EDATA_STR:
        fprintf(stderr, "str=\"%s\"\n", (const char*)v->p);
        break;
    case EDATA_BYTES: {
        const uint8_t* bytes = (const uint8_t*)v->p;
        fprintf(stderr, "bytes[%d]=", n);
        for (int32_t i = 0; i < n; i++)
            fprintf(stderr, "%02x", bytes[i]);
        fputc('\n', stderr);
        break;
    }
    case EDATA_I32_ARRAY:
        print_items("i32arr=[", (const int32_t*)v->p, n, "%d");
        break;
    case EDATA_U32_ARRAY:
        print_items("u32arr=[", (const uint32_t*)v->p, n, "%u");
        break;
    case EDATA_F16_ARRAY:
    case EDATA_F42_ARRAY:
        print_items("fixarr=[", (const double*)v->p, n, "%f");
        break;
    case EDATA_STR_ARRAY: {
        char** texts = (char**)v->p;
        fputs("strarr=[\n", stderr);
        for (int32_t i = 0; i < n; i++) {
            fprintf(stderr, "  %d=\"%s\",\n", i, texts[i]);
            // Each string is freed once printed; the pointer array itself is freed below.
            free(texts[i]);
        }
        fputs("]\n", stderr);
        break;
    }
    }
    // This test depends on every pointer-valued type having a code at or above EDATA_STR, and
    // every scalar type a code below it.
    if (type >= EDATA_STR) free(v->p);
    return 0;
}

int edata_dump(const EdataBuf* buf) {
    EdataChunk storage;
    // The view reads through local storage, so printing leaves the caller's buffer unconsumed, as
    // the const parameter promises.
    EdataBuf view = &storage;
    edata_buf_view(&view, buf);
    int r;
    // Stops at the first nonzero result. A malformed element mid-buffer also gives -1, so it looks
    // the same as reaching the end.
    while ((r = edata_print_next(&view)) == 0) {
    }
    return r;
}
