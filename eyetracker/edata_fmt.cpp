/* The edata packer: one buffer per thread, refilled by each call of
 * edata_fmt and released when the thread ends. */
#include "edata_fmt.h"

#include <stdarg.h>

namespace {

// The calling thread's packer buffer; its destructor releases the chunks.
struct PackerBuf {
    EdataBuf buf = nullptr;
    ~PackerBuf() { edata_buf_free(&buf); }
};

thread_local PackerBuf packer;

// Appends the array element of item type c, or nothing for an unknown c.
void pack_array(EdataBuf* out, char c, va_list* args) {
    switch (c) {
    case 'i': {
        const int* items = va_arg(*args, const int*);
        edata_put_i32_array(out, items, va_arg(*args, unsigned));
        break;
    }
    case 'u': {
        const unsigned* items = va_arg(*args, const unsigned*);
        edata_put_u32_array(out, items, va_arg(*args, unsigned));
        break;
    }
    case 'f':
    case 'F': {
        const double* items = va_arg(*args, const double*);
        unsigned count = va_arg(*args, unsigned);
        if (c == 'f')
            edata_put_f16_array(out, items, count);
        else
            edata_put_f42_array(out, items, count);
        break;
    }
    case 's': {
        const char* const* texts = va_arg(*args, const char* const*);
        edata_put_str_array(out, texts, va_arg(*args, unsigned));
        break;
    }
    default:
        break;
    }
}

// Packs the format into out; false at a malformed format (after its warning).
bool pack(EdataBuf* out, const char* f, va_list* args) {
    for (; *f; f++) {
        switch (*f) {
        case 'i':
            edata_put_i32(out, va_arg(*args, int));
            break;
        case 'u':
            edata_put_u32(out, va_arg(*args, unsigned));
            break;
        case 'm':
            edata_put_mark(out, va_arg(*args, unsigned));
            break;
        case 'f':
            edata_put_f16(out, va_arg(*args, double));
            break;
        case 'F':
            edata_put_f42(out, va_arg(*args, double));
            break;
        case 'I':
            edata_put_i64(out, va_arg(*args, int64_t));
            break;
        case 'U':
            edata_put_u64(out, va_arg(*args, uint64_t));
            break;
        case 's':
            edata_put_str(out, va_arg(*args, const char*));
            break;
        case '*': {
            const void* bytes = va_arg(*args, const void*);
            edata_put_bytes(out, bytes, va_arg(*args, unsigned));
            break;
        }
        case '[':
            // The closing bracket is looked at only when the format goes on.
            if (f[1] == '\0' || f[2] != ']') {
                fprintf(stderr, "warning: ignoring malformed edata_fmt array: %c\n", f[1]);
                return false;
            }
            pack_array(out, f[1], args);
            f += 2;
            break;
        default:
            fprintf(stderr, "warning: skipped unknown efmt char: %c\n", *f);
            return false;
        }
    }
    return true;
}

} // namespace

EdataBuf* edata_fmt(const char* format, ...) {
    EdataBuf* out = &packer.buf;
    edata_buf_free(out);
    *out = edata_buf_new();
    va_list args;
    va_start(args, format);
    bool ok = pack(out, format, &args);
    va_end(args);
    if (!ok) edata_buf_free(out);
    return out;
}
