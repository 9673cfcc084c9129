/* edata to BSON. See edata_to_bson.h for the form.
 *
 * Grouping. A list mark takes every following element until a level ends.
 * Rows nest at most two deep: the first row mark of a run opens a table
 * (depth 1), the next opens a row inside it (depth 2), and every further row
 * mark closes the open row and opens the next beside it. A row mark met at
 * depth 2 is left pending and converted again by the next call, after the
 * row it ended has closed; after a row closes at depth 1 the same call goes
 * on with the next element of its parent, here by going round the loop in
 * edata_element_to_bson rather than by calling itself.
 *
 * Every value the readers hand out is released once it has been appended. */
#include "edata_to_bson.h"

#include <stdlib.h>

#include "edata_body.h"

namespace {

// A key: the decimal text of an array position.
struct Key {
    char buf[16];
    const char* text;
    int len;
    explicit Key(uint32_t k) : len((int)bson_uint32_to_string(k, &text, buf, sizeof buf)) {}
    Key(const Key&) = delete; // text may point into buf
};

void stop(EdataBsonCursor* cur, const char* why) {
    if (!cur->stopped) fprintf(stderr, "edata: %s; conversion stopped\n", why);
    cur->stopped = 1;
}

// Tracks appends: one that does not fit stops the conversion.
bool ok(EdataBsonCursor* cur, bool appended) {
    if (!appended) stop(cur, "document too large");
    return appended;
}

// One nesting level more; false (and the conversion stops) at the cap.
bool enter(EdataBsonCursor* cur) {
    if (cur->depth >= EDATA_BSON_MAX_DEPTH) {
        stop(cur, "payload nested deeper than 64 levels");
        return false;
    }
    cur->depth++;
    return true;
}

// Opens {name: [...]} or {name: {...}} under key in parent. On false
// nothing is open and the conversion has stopped.
bool open_kind(EdataBsonCursor* cur, bson_t* parent, const Key& key, const char* name, bool array,
               bson_t* doc, bson_t* inner) {
    if (!ok(cur, bson_append_document_begin(parent, key.text, key.len, doc))) return false;
    bool opened = array ? bson_append_array_begin(doc, name, -1, inner)
                        : bson_append_document_begin(doc, name, -1, inner);
    if (!ok(cur, opened)) {
        bson_append_document_end(parent, doc);
        return false;
    }
    return true;
}

void close_kind(EdataBsonCursor* cur, bson_t* parent, bson_t* doc, bson_t* inner, bool array) {
    ok(cur, array ? bson_append_array_end(doc, inner) : bson_append_document_end(doc, inner));
    ok(cur, bson_append_document_end(parent, doc));
}

template <typename T, typename Append>
void append_items(EdataBsonCursor* cur, bson_t* parent, const Key& key, const char* name,
                  const T* items, int32_t n, Append append) {
    bson_t doc, arr;
    if (!open_kind(cur, parent, key, name, true, &doc, &arr)) return;
    for (int32_t i = 0; i < n && !cur->stopped; i++) {
        Key ik((uint32_t)i);
        ok(cur, append(&arr, ik, items[i]));
    }
    close_kind(cur, parent, &doc, &arr, true);
}

// Appends a non-mark element under key and releases its value.
void append_value(EdataBsonCursor* cur, bson_t* parent, const Key& key) {
    const EdataValue* v = cur->elem_value;
    int32_t n = cur->elem_count;
    switch (cur->elem_type) {
    case EDATA_I32:
    case EDATA_U32:
        ok(cur, bson_append_int32(parent, key.text, key.len, v->i32));
        return;
    case EDATA_F16:
    case EDATA_F42:
        ok(cur, bson_append_double(parent, key.text, key.len, v->f));
        return;
    case EDATA_I64:
    case EDATA_U64:
        ok(cur, bson_append_int64(parent, key.text, key.len, v->i64));
        return;
    case EDATA_STR:
        ok(cur, bson_append_utf8(parent, key.text, key.len, (const char*)v->p, -1));
        break;
    case EDATA_BYTES:
        ok(cur, bson_append_binary(parent, key.text, key.len, BSON_SUBTYPE_BINARY,
                                   (const uint8_t*)v->p, (uint32_t)n));
        break;
    case EDATA_I32_ARRAY:
    case EDATA_U32_ARRAY:
        append_items(cur, parent, key, cur->elem_type == EDATA_I32_ARRAY ? "$i32[]" : "$u32[]",
                     (const int32_t*)v->p, n, [](bson_t* a, const Key& k, int32_t x) {
                         return bson_append_int32(a, k.text, k.len, x);
                     });
        break;
    case EDATA_F16_ARRAY:
    case EDATA_F42_ARRAY:
        append_items(cur, parent, key, cur->elem_type == EDATA_F16_ARRAY ? "$f16[]" : "$f42[]",
                     (const double*)v->p, n, [](bson_t* a, const Key& k, double x) {
                         return bson_append_double(a, k.text, k.len, x);
                     });
        break;
    case EDATA_STR_ARRAY: {
        char** texts = (char**)v->p;
        append_items(cur, parent, key, "$str[]", texts, n, [](bson_t* a, const Key& k, char* s) {
            return bson_append_utf8(a, k.text, k.len, s, -1);
        });
        for (int32_t i = 0; i < n; i++)
            free(texts[i]);
        break;
    }
    }
    free(v->p);
}

struct Field {
    const char* name;
    enum { INT, DOUBLE, TEXT } kind;
    int32_t i;
    double d;
    const char* s;
};

// Appends {name: {fields}} under key; the result is 0, or nonzero when
// `strict` and a field did not read.
int append_fixed(EdataBsonCursor* cur, bson_t* parent, const Key& key, const char* name,
                 const Field* fields, int n, bool failed, bool strict) {
    bson_t doc, inner;
    if (open_kind(cur, parent, key, name, false, &doc, &inner)) {
        for (int i = 0; i < n; i++) {
            const Field& f = fields[i];
            ok(cur, f.kind == Field::INT      ? bson_append_int32(&inner, f.name, -1, f.i)
                    : f.kind == Field::DOUBLE ? bson_append_double(&inner, f.name, -1, f.d)
                                              : bson_append_utf8(&inner, f.name, -1, f.s, -1));
        }
        close_kind(cur, parent, &doc, &inner, false);
    }
    return strict && failed ? -1 : 0;
}

// Marks with a fixed body; -2 when the word is none of them.
int convert_fixed_mark(EdataBsonCursor* cur, bson_t* parent, const Key& key, uint32_t word) {
    EdataMarkBody b(cur->view);
    switch (word) {
    case EDATA_MARK_POINT2D: {
        Field f[] = {{"x", Field::DOUBLE, 0, b.f42(), nullptr},
                     {"y", Field::DOUBLE, 0, b.f42(), nullptr}};
        return append_fixed(cur, parent, key, "$point2d", f, 2, b.failed, true);
    }
    case EDATA_MARK_POINT3D:
    case EDATA_MARK_POINT3D_F: {
        bool f16 = word == EDATA_MARK_POINT3D_F;
        double x = f16 ? b.f16() : b.f42();
        double y = f16 ? b.f16() : b.f42();
        double z = f16 ? b.f16() : b.f42();
        Field f[] = {{"x", Field::DOUBLE, 0, x, nullptr},
                     {"y", Field::DOUBLE, 0, y, nullptr},
                     {"z", Field::DOUBLE, 0, z, nullptr}};
        return append_fixed(cur, parent, key, f16 ? "$point3d_f" : "$point3d", f, 3, b.failed,
                            true);
    }
    case EDATA_MARK_KEYVAL: {
        Key k((uint32_t)b.u32());
        Field f[] = {{k.text, Field::TEXT, 0, 0, b.str()}};
        return append_fixed(cur, parent, key, "$keyval", f, 1, b.failed, false);
    }
    case EDATA_MARK_PAIR: {
        int32_t a = b.u32();
        Field f[] = {{"a", Field::INT, a, 0, nullptr}, {"b", Field::INT, b.u32(), 0, nullptr}};
        return append_fixed(cur, parent, key, "$pair", f, 2, b.failed, true);
    }
    case EDATA_MARK_STTYPE: {
        int32_t id = b.u32();
        const char* name = b.str();
        const char* unk1 = b.str();
        Field f[] = {{"id", Field::INT, id, 0, nullptr},
                     {"name", Field::TEXT, 0, 0, name},
                     {"unk1", Field::TEXT, 0, 0, unk1},
                     {"unk2", Field::INT, b.u32(), 0, nullptr}};
        return append_fixed(cur, parent, key, "$sttype", f, 4, b.failed, false);
    }
    case EDATA_MARK_STCOL: {
        int32_t col = b.u32();
        const char* name = b.str();
        const char* unk1 = b.str();
        int32_t unk2 = b.u32();
        Field f[] = {{"col", Field::INT, col, 0, nullptr},
                     {"name", Field::TEXT, 0, 0, name},
                     {"unk1", Field::TEXT, 0, 0, unk1},
                     {"unk2", Field::INT, unk2, 0, nullptr},
                     {"unk3", Field::INT, b.u32(), 0, nullptr}};
        return append_fixed(cur, parent, key, "$stcol", f, 5, b.failed, false);
    }
    case EDATA_MARK_EXT:
        return append_fixed(cur, parent, key, "$ext", nullptr, 0, false, false);
    default:
        return -2;
    }
}

// A list or row under key k: {"$list"|"$row": [elements], "id": id}, the
// elements converted until this level ends.
void convert_group(EdataBsonCursor* cur, bson_t* parent, const Key& key, uint32_t k,
                   const char* name, int32_t id) {
    if (!enter(cur)) return;
    bson_t doc, arr;
    if (open_kind(cur, parent, key, name, true, &doc, &arr)) {
        cur->next_index = 0;
        while (edata_element_to_bson(&arr, cur) == 0) {
        }
        ok(cur, bson_append_array_end(&doc, &arr));
        ok(cur, bson_append_int32(&doc, "id", 2, id));
        ok(cur, bson_append_document_end(parent, &doc));
    }
    cur->next_index = k + 1;
    cur->depth--;
}

} // namespace

int edata_element_to_bson(bson_t* parent, EdataBsonCursor* cur) {
    for (;;) {
        if (cur->stopped) return -1;
        if (cur->pending) {
            cur->pending = 0;
        } else {
            int r = edata_next(cur->view, &cur->elem_type, &cur->elem_value, &cur->elem_count);
            if (r) return r;
        }
        uint32_t k = cur->next_index++;
        Key key(k);
        if (cur->elem_type != EDATA_MARK) {
            append_value(cur, parent, key);
            return 0;
        }
        uint32_t word = cur->elem_value->u32;
        switch (edata_mark_kind(word)) {
        case EDATA_MARK_LIST:
            convert_group(cur, parent, key, k, "$list", edata_mark_id(word));
            return 0;
        case EDATA_MARK_ROW:
            if (cur->row_depth == 2) {
                // Ends the innermost open row; this mark opens the next one.
                cur->row_depth = 1;
                cur->pending = 1;
                return -1;
            }
            cur->row_depth++;
            convert_group(cur, parent, key, k, "$row", edata_mark_id(word));
            if (cur->row_depth <= 1)
                continue; // the next element of this parent, as the row's own continuation
            cur->row_depth = 1;
            return 0;
        }
        if (word == EDATA_MARK_COL) {
            uint32_t n;
            int r = edata_get_u32(cur->view, &n);
            if (r) return r;
            if (!enter(cur)) return -1;
            cur->next_index = n - 1;
            r = edata_element_to_bson(parent, cur);
            cur->next_index = k;
            cur->depth--;
            return r;
        }
        int r = convert_fixed_mark(cur, parent, key, word);
        if (r == -2) {
            fprintf(stderr, "unknown mark=%#x\n", word);
            return 0;
        }
        return r;
    }
}

bson_t* edata_to_bson_doc(EdataBuf* buf) {
    EdataChunk storage;
    EdataBuf view = &storage;
    edata_buf_view(&view, buf);
    EdataBsonCursor cur = {};
    cur.view = &view;
    bson_t* doc = bson_new();
    bson_t data;
    bson_append_array_begin(doc, "$data", 5, &data);
    while (edata_element_to_bson(&data, &cur) == 0) {
    }
    bson_append_array_end(doc, &data);
    return doc;
}

uint8_t* edata_to_bson_buf(EdataBuf* buf, uint32_t* out_len) {
    bson_t* doc = edata_to_bson_doc(buf);
    uint32_t len = 0;
    uint8_t* bytes = bson_destroy_with_steal(doc, true, &len);
    if (out_len) *out_len = len;
    return bytes;
}
