/* BSON request to edata. See bson_to_edata.h for the form and the levels.
 *
 * Levels are carried as 64-bit numbers so that no caller-given level can
 * overflow; the nesting depth is counted apart from the level, since the
 * items of a list or row keep their level but still nest one deeper.
 * Arrays for the array writers are checked whole before anything is
 * appended, then gathered into a temporary that is released after the write. */
#include "bson_to_edata.h"

#include <stdlib.h>
#include <string.h>

namespace {

int convert(EdataBuf* out, bson_iter_t* it, int64_t level, int depth);

bool is_int(bson_type_t t) {
    return t == BSON_TYPE_INT32 || t == BSON_TYPE_INT64;
}
bool is_number(bson_type_t t) {
    return is_int(t) || t == BSON_TYPE_DOUBLE;
}

// The value as a 64-bit integer: doubles truncated toward zero, those out
// of range (and NaN) as INT64_MIN, booleans as 0 or 1, other types as 0.
int64_t as_int64(const bson_iter_t* it) {
    if (bson_iter_type(it) != BSON_TYPE_DOUBLE) return bson_iter_as_int64(it);
    double d = bson_iter_double(it);
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return (int64_t)d;
}

// A key read as a decimal number: false when a number starts but is
// followed by anything; a key where no number starts reads as 0.
bool key_number(const char* key, uint32_t* n) {
    char* end = nullptr;
    int64_t v = bson_ascii_strtoll(key, &end, 10);
    *n = (uint32_t)v;
    return !end || *end == '\0';
}

// The remaining elements of it, each at level; -1 at the first failure or
// where the bytes stop iterating.
int convert_each(EdataBuf* out, bson_iter_t* it, int64_t level, int depth) {
    while (bson_iter_next(it))
        if (convert(out, it, level, depth)) return -1;
    return it->err_off ? -1 : 0;
}

// The fields or items of the document or array it is on, each at level.
int convert_children(EdataBuf* out, const bson_iter_t* it, int64_t level, int depth) {
    bson_iter_t child;
    if (depth >= BSON_EDATA_MAX_DEPTH || !bson_iter_recurse(it, &child)) return -1;
    return convert_each(out, &child, level, depth + 1);
}

// "$i32[]", "$u32[]", "$f16[]", "$f42[]", "$str[]": one array element of
// type from the items of the array or document it is on.
int convert_array(EdataBuf* out, const bson_iter_t* it, EdataType type) {
    bson_iter_t items;
    if (!bson_iter_recurse(it, &items)) return -1;
    bool (*accepts)(bson_type_t) = type == EDATA_STR_ARRAY
                                       ? [](bson_type_t t) { return t == BSON_TYPE_UTF8; }
                                   : type == EDATA_F16_ARRAY || type == EDATA_F42_ARRAY ? is_number
                                                                                        : is_int;
    uint32_t n = 0;
    bson_iter_t scan = items;
    while (bson_iter_next(&scan)) {
        if (!accepts(bson_iter_type(&scan))) return -1;
        n++;
    }
    if (scan.err_off) return -1;
    // Every item is at least 8 bytes of the document, so n * 8 cannot overflow.
    void* gathered = malloc((n ? n : 1) * (size_t)8);
    if (!gathered) return -1;
    for (uint32_t i = 0; bson_iter_next(&items); i++) {
        switch (type) {
        case EDATA_STR_ARRAY:
            ((const char**)gathered)[i] = bson_iter_utf8(&items, nullptr);
            break;
        case EDATA_F16_ARRAY:
        case EDATA_F42_ARRAY:
            ((double*)gathered)[i] = bson_iter_as_double(&items);
            break;
        default:
            ((uint32_t*)gathered)[i] = (uint32_t)bson_iter_as_int64(&items);
            break;
        }
    }
    switch (type) {
    case EDATA_I32_ARRAY:
        edata_put_i32_array(out, (const int32_t*)gathered, n);
        break;
    case EDATA_U32_ARRAY:
        edata_put_u32_array(out, (const uint32_t*)gathered, n);
        break;
    case EDATA_F16_ARRAY:
        edata_put_f16_array(out, (const double*)gathered, n);
        break;
    case EDATA_F42_ARRAY:
        edata_put_f42_array(out, (const double*)gathered, n);
        break;
    default:
        edata_put_str_array(out, (const char* const*)gathered, n);
        break;
    }
    free(gathered);
    return 0;
}

// "$list" and "$row": it is on the array; the element after it, the id,
// is stepped over.
int convert_group(EdataBuf* out, bson_iter_t* it, bool row, int64_t level, int depth) {
    if (bson_iter_type(it) != BSON_TYPE_ARRAY) return -1;
    bson_iter_t group = *it;
    if (!bson_iter_next(it) || !is_int(bson_iter_type(it))) return -1;
    uint32_t id = (uint32_t)bson_iter_as_int64(it) & 0xFFFF;
    edata_put_mark(out, id << 16 | (row ? EDATA_MARK_ROW : EDATA_MARK_LIST));
    if (!row) return convert_children(out, &group, level, depth);
    // A row: each item array is a column, keyed by its column number.
    bson_iter_t col;
    if (depth >= BSON_EDATA_MAX_DEPTH || !bson_iter_recurse(&group, &col)) return -1;
    while (bson_iter_next(&col)) {
        uint32_t n;
        if (bson_iter_type(&col) != BSON_TYPE_ARRAY || !key_number(bson_iter_key(&col), &n))
            return -1;
        edata_put_mark(out, EDATA_MARK_COL);
        edata_put_u32(out, n);
        if (convert_children(out, &col, level, depth + 1)) return -1;
    }
    return col.err_off ? -1 : 0;
}

// "$sttype" and "$stcol": id and name from the document, the rest fixed.
int convert_stmark(EdataBuf* out, const bson_iter_t* it, bool stcol) {
    bson_iter_t f;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &f)) return -1;
    uint32_t id = 0xFFFFFFFF;
    const char* name = "";
    while (bson_iter_next(&f)) {
        if (strcmp(bson_iter_key(&f), "id") == 0) {
            id = (uint32_t)as_int64(&f);
        } else if (strcmp(bson_iter_key(&f), "name") == 0) {
            if (bson_iter_type(&f) != BSON_TYPE_UTF8) return -1;
            name = bson_iter_utf8(&f, nullptr);
        }
    }
    if (f.err_off) return -1;
    edata_put_mark(out, stcol ? EDATA_MARK_STCOL : EDATA_MARK_STTYPE);
    edata_put_u32(out, id);
    edata_put_str(out, name);
    edata_put_str(out, "");
    edata_put_u32(out, 0);
    if (stcol) edata_put_u32(out, 0);
    return 0;
}

int convert_keyval(EdataBuf* out, const bson_iter_t* it) {
    bson_iter_t f;
    uint32_t key;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &f) ||
        !bson_iter_next(&f) || !key_number(bson_iter_key(&f), &key) ||
        bson_iter_type(&f) != BSON_TYPE_UTF8)
        return -1;
    edata_put_mark(out, EDATA_MARK_KEYVAL);
    edata_put_u32(out, key);
    edata_put_str(out, bson_iter_utf8(&f, nullptr));
    return 0;
}

// "$point2d", "$point3d", "$point3d_f" (coordinates) and "$pair" (a, b):
// named fields of a document, 0 when absent, the last one counting.
int convert_fields(EdataBuf* out, const bson_iter_t* it, uint32_t mark) {
    bson_iter_t f;
    if (bson_iter_type(it) != BSON_TYPE_DOCUMENT || !bson_iter_recurse(it, &f)) return -1;
    const char* names = mark == EDATA_MARK_PAIR ? "ab" : "xyz";
    double d[3] = {0, 0, 0};
    int64_t v[2] = {0, 0};
    while (bson_iter_next(&f)) {
        const char* k = bson_iter_key(&f);
        const char* at = k[0] && !k[1] ? strchr(names, k[0]) : nullptr;
        if (!at) continue;
        if (mark == EDATA_MARK_PAIR)
            v[at - names] = as_int64(&f);
        else
            d[at - names] = bson_iter_as_double(&f);
    }
    if (f.err_off) return -1;
    edata_put_mark(out, mark);
    switch (mark) {
    case EDATA_MARK_PAIR:
        edata_put_u32(out, (uint32_t)v[0]);
        edata_put_u32(out, (uint32_t)v[1]);
        break;
    case EDATA_MARK_POINT2D:
        edata_put_f42(out, d[0]);
        edata_put_f42(out, d[1]);
        break;
    case EDATA_MARK_POINT3D:
        for (double c : d)
            edata_put_f42(out, c);
        break;
    default:
        for (double c : d)
            edata_put_f16(out, c);
        break;
    }
    return 0;
}

// Scalar hints: the element is appended whatever the value's type; 1 when
// the type is not the one the hint needs.
int convert_hint(EdataBuf* out, const bson_iter_t* it, char kind, int bits) {
    bson_type_t t = bson_iter_type(it);
    if (kind == 'f') {
        double d = bson_iter_as_double(it);
        if (bits == 16)
            edata_put_f16(out, d);
        else
            edata_put_f42(out, d);
        return is_number(t) ? 0 : 1;
    }
    int64_t v = as_int64(it);
    if (bits == 32) {
        if (kind == 'i')
            edata_put_i32(out, (int32_t)(uint32_t)v);
        else
            edata_put_u32(out, (uint32_t)v);
    } else {
        if (kind == 'i')
            edata_put_i64(out, v);
        else
            edata_put_u64(out, (uint64_t)v);
    }
    return is_int(t) ? 0 : 1;
}

// An element under a key beginning with "$", other than the root "$data".
int convert_dollar(EdataBuf* out, bson_iter_t* it, const char* key, int64_t level, int depth) {
    static const struct {
        const char* key;
        char kind;
        int bits;
    } hints[] = {{"$f16", 'f', 16}, {"$f42", 'f', 42}, {"$i32", 'i', 32},
                 {"$u32", 'u', 32}, {"$i64", 'i', 64}, {"$u64", 'u', 64}};
    for (const auto& h : hints)
        if (strcmp(key, h.key) == 0) return convert_hint(out, it, h.kind, h.bits);
    static const struct {
        const char* key;
        EdataType type;
    } arrays[] = {{"$i32[]", EDATA_I32_ARRAY},
                  {"$u32[]", EDATA_U32_ARRAY},
                  {"$f16[]", EDATA_F16_ARRAY},
                  {"$f42[]", EDATA_F42_ARRAY},
                  {"$str[]", EDATA_STR_ARRAY}};
    for (const auto& a : arrays)
        if (strcmp(key, a.key) == 0) return convert_array(out, it, a.type);
    static const struct {
        const char* key;
        uint32_t mark;
    } fields[] = {{"$point2d", EDATA_MARK_POINT2D},
                  {"$point3d", EDATA_MARK_POINT3D},
                  {"$point3d_f", EDATA_MARK_POINT3D_F},
                  {"$pair", EDATA_MARK_PAIR}};
    for (const auto& f : fields)
        if (strcmp(key, f.key) == 0) return convert_fields(out, it, f.mark);
    if (strcmp(key, "$list") == 0 || strcmp(key, "$row") == 0)
        return convert_group(out, it, key[1] == 'r', level, depth);
    if (strcmp(key, "$sttype") == 0 || strcmp(key, "$stcol") == 0)
        return convert_stmark(out, it, key[3] == 'c');
    if (strcmp(key, "$keyval") == 0) return convert_keyval(out, it);
    return 0; // "$ext", and every "$" key this form does not name
}

int convert(EdataBuf* out, bson_iter_t* it, int64_t level, int depth) {
    const char* key = bson_iter_key(it);
    bson_type_t t = bson_iter_type(it);
    if (key[0] == '$') {
        if (level == 0 && strcmp(key, "$data") == 0)
            return t == BSON_TYPE_ARRAY ? convert_children(out, it, 1, depth) : -1;
        return convert_dollar(out, it, key, level, depth);
    }
    switch (t) {
    case BSON_TYPE_DOUBLE:
        edata_put_f42(out, bson_iter_double(it));
        return 0;
    case BSON_TYPE_UTF8:
        edata_put_str(out, bson_iter_utf8(it, nullptr));
        return 0;
    case BSON_TYPE_DOCUMENT:
        return convert_children(out, it, level + 1, depth);
    case BSON_TYPE_ARRAY:
        if (level >= 1) return convert_array(out, it, EDATA_U32_ARRAY);
        return convert_children(out, it, level + 1, depth);
    case BSON_TYPE_BINARY: {
        bson_subtype_t subtype;
        uint32_t len;
        const uint8_t* bytes;
        bson_iter_binary(it, &subtype, &len, &bytes);
        edata_put_bytes(out, bytes, len);
        return 0;
    }
    case BSON_TYPE_INT32:
        edata_put_u32(out, (uint32_t)bson_iter_int32(it));
        return 0;
    case BSON_TYPE_INT64: {
        int64_t v = bson_iter_int64(it);
        if (v > 4294967295)
            edata_put_u64(out, (uint64_t)v);
        else
            edata_put_u32(out, (uint32_t)v);
        return 0;
    }
    default:
        return -1;
    }
}

} // namespace

int bson_buf_to_edata(EdataBuf* out, const bson_t* doc) {
    bson_iter_t it;
    if (!doc || !bson_iter_init(&it, doc)) return -1;
    return convert_each(out, &it, 0, 0);
}

int bson_iter_to_edata(EdataBuf* out, bson_iter_t* iter, int32_t level) {
    return convert_each(out, iter, level, 0);
}

int bson_element_to_edata(EdataBuf* out, bson_iter_t* iter, int32_t level) {
    return convert(out, iter, level, 0);
}
