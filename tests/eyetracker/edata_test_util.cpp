/*
 * Builds and prints test data for the edata tests: hex text and hand-built BSON bytes go in, and
 * BSON documents and edata payloads come out as one-line texts that tests compare against
 * literals. The BSON printers walk documents with libbson iterators and recurse into containers.
 * The edata printer reads payloads with its own big-endian cursor, one element at a time, and
 * never calls the library under test to decode. Buf and view_bytes reach edata buffers only
 * through append, view, read and free.
 */
#include "edata_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace edata_test {

Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    // Digits are taken in pairs, and a last unpaired digit is dropped, so "abc" gives the single
    // byte 0xab.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back((uint8_t)std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

Bytes bson_element(uint8_t type, const std::string& key, const Bytes& value) {
    // The zeroed last byte of this sizing is the key's terminating zero, so the layout is type,
    // key, 0, value; type 0x10, key "a" and value 01000000 give 10 61 00 01 00 00 00.
    Bytes out(1 + key.size() + 1);
    out[0] = type;
    std::copy(key.begin(), key.end(), out.begin() + 1);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes bson_document(const std::vector<Bytes>& elements) {
    Bytes out(4);
    for (const Bytes& e : elements)
        out.insert(out.end(), e.begin(), e.end());
    out.push_back(0);
    // The length counts itself, the elements and the final zero, and is written little-endian once
    // everything is in place; with no elements the result is 05 00 00 00 00.
    for (int i = 0; i < 4; i++)
        out[i] = uint8_t(out.size() >> (8 * i));
    return out;
}

Bytes bson_nested(const Bytes& innermost, size_t depth) {
    // Each level adds its length field, type and key ahead and its final
    // zero behind: 8 bytes.
    Bytes out;
    out.reserve(innermost.size() + 8 * depth);
    for (size_t levels = depth; levels > 0; levels--) {
        // Outer levels are longer: a 5-byte innermost at depth 2 gives lengths 21 and then 13, and
        // depth 0 returns innermost unchanged.
        size_t len = innermost.size() + 8 * levels;
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(len >> (8 * i)));
        // Type 0x03 makes each deeper level, and finally innermost, the value of an
        // embedded-document element keyed "d", so innermost should itself be a whole document.
        out.insert(out.end(), {0x03, 'd', 0});
    }
    out.insert(out.end(), innermost.begin(), innermost.end());
    out.insert(out.end(), depth, 0);
    return out;
}

std::string hex_of(const Bytes& bytes) {
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

Buf::Buf(const Bytes& bytes) {
    edata_buf_append(&b, bytes.data(), bytes.size());
}

Bytes view_bytes(const EdataBuf* handle) {
    EdataChunk storage;
    EdataBuf view = &storage;
    // view starts out pointing at local storage; if it is null afterwards, out is empty and
    // nothing is read.
    edata_buf_view(&view, handle);
    Bytes out(view ? view->available : 0);
    edata_buf_read(&view, out.data(), out.size());
    return out;
}

BsonPtr from_json(const std::string& json) {
    bson_error_t err;
    bson_t* doc = bson_new_from_json((const uint8_t*)json.data(), (ssize_t)json.size(), &err);
    // A parse error records a non-fatal failure and returns an empty document, so the test goes on
    // with a usable pointer.
    EXPECT_NE(doc, nullptr) << json << ": " << err.message;
    return BsonPtr(doc ? doc : bson_new());
}

namespace {

std::string number(double d) {
    char s[40];
    snprintf(s, sizeof s, "%.17g", d);
    std::string t = s;
    // %.17g keeps enough digits to read the same double back; a finite whole number gets ".0" so
    // it stays distinct from int32 text, e.g. 1.0 rather than 1, while nan and inf stay as
    // printed.
    if (std::isfinite(d) && t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

std::string value_text(const bson_iter_t* it);

std::string container_text(const bson_iter_t* it, bool array) {
    bson_iter_t child;
    bson_iter_recurse(it, &child);
    std::string s = array ? "[" : "{";
    for (uint32_t i = 0; bson_iter_next(&child); i++) {
        if (i) s += ",";
        std::string key = bson_iter_key(&child);
        if (!array)
            s += key + ":";
        else if (key != std::to_string(i))
            s += key + "=";
        s += value_text(&child);
    }
    return s + (array ? "]" : "}");
}

std::string value_text(const bson_iter_t* it) {
    switch (bson_iter_type(it)) {
    case BSON_TYPE_INT32:
        return std::to_string(bson_iter_int32(it));
    case BSON_TYPE_INT64:
        return std::to_string(bson_iter_int64(it)) + "L";
    case BSON_TYPE_DOUBLE:
        return number(bson_iter_double(it));
    case BSON_TYPE_UTF8: {
        uint32_t len;
        const char* s = bson_iter_utf8(it, &len);
        return "\"" + std::string(s, len) + "\"";
    }
    case BSON_TYPE_BINARY: {
        bson_subtype_t sub;
        uint32_t len;
        const uint8_t* data;
        bson_iter_binary(it, &sub, &len, &data);
        // The generic subtype prints bin(...), and any other subtype adds its number: subtype 4
        // with bytes 0a ff gives bin4(0aff).
        std::string tag = sub == BSON_SUBTYPE_BINARY ? "bin(" : "bin" + std::to_string(sub) + "(";
        return tag + hex_of(Bytes(data, data + len)) + ")";
    }
    case BSON_TYPE_BOOL:
        return bson_iter_bool(it) ? "true" : "false";
    case BSON_TYPE_NULL:
        return "null";
    case BSON_TYPE_DOCUMENT:
        return container_text(it, false);
    case BSON_TYPE_ARRAY:
        return container_text(it, true);
    default:
        return "?" + std::to_string(bson_iter_type(it));
    }
}

} // namespace

std::string bson_text(const bson_t* doc) {
    bson_iter_t it;
    if (!bson_iter_init(&it, doc)) return "<not iterable>";
    std::string s = "{";
    for (bool first = true; bson_iter_next(&it); first = false)
        s += (first ? "" : ",") + std::string(bson_iter_key(&it)) + ":" + value_text(&it);
    return s + "}";
}

std::string bson_text(const uint8_t* data, uint32_t len) {
    bson_t doc;
    // data is wrapped without copying; bytes that libbson rejects as a document give a marker text
    // instead.
    if (!bson_init_static(&doc, data, len)) return "<not a document>";
    return bson_text(&doc);
}

namespace {

// A cursor over b with big-endian reads that do not check bounds, so callers ask left first; left
// assumes pos never passes the end.
struct Reader {
    const Bytes& b;
    size_t pos;
    bool left(size_t n) const { return b.size() - pos >= n; }
    uint32_t peek32() const {
        return (uint32_t)b[pos] << 24 | (uint32_t)b[pos + 1] << 16 | (uint32_t)b[pos + 2] << 8 |
               b[pos + 3];
    }
    uint32_t u32() {
        uint32_t v = peek32();
        pos += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t hi = u32();
        return hi << 32 | u32();
    }
};

// One element's payload (after the type code and L) as text; false when it
// runs past the end.
bool payload_text(Reader& r, uint8_t type, std::string& s) {
    // Shared by the array types: a u32 count, then each item is checked for width bytes before
    // item reads it, and a short count or item fails the element.
    auto list = [&](const char* name, size_t width, auto item) {
        if (!r.left(4)) return false;
        uint32_t n = r.u32();
        s += name;
        s += "[";
        for (uint32_t i = 0; i < n; i++) {
            if (!r.left(width)) return false;
            s += (i ? "," : "") + item();
        }
        s += "]";
        return true;
    };
    auto text = [&]() {
        uint32_t n = r.u32();
        std::string t(r.b.begin() + (long)r.pos, r.b.begin() + (long)(r.pos + n));
        r.pos += n;
        return t;
    };
    switch (type) {
    case 1:
        s += "i32:" + std::to_string((int32_t)r.u32());
        return true;
    case 2:
        s += "u32:" + std::to_string(r.u32());
        return true;
    case 3:
        // Signed 16.16 fixed point: 0x00018000 is 98304 / 65536 = 1.5.
        s += "f16:" + number((int32_t)r.u32() / 65536.0);
        return true;
    case 4:
        // Signed 64-bit fixed point with 42 fraction bits: 2.5 is stored as 2.5 * 2^42.
        s += "f42:" + number(std::ldexp((double)(int64_t)r.u64(), -42));
        return true;
    case 5: {
        char m[16];
        // %#x adds 0x to nonzero values, so 0x20100 prints as mark:0x20100, and 16 chars hold the
        // longest, mark:0xffffffff.
        snprintf(m, sizeof m, "mark:%#x", r.u32());
        s += m;
        return true;
    }
    case 6:
        s += "i64:" + std::to_string((int64_t)r.u64());
        return true;
    case 7:
        s += "u64:" + std::to_string(r.u64());
        return true;
    case 20:
    case 21: {
        if (!r.left(4) || !r.left(4 + (size_t)r.peek32())) return false;
        std::string t = text();
        s += type == 20 ? "str:'" + t + "'" : "bytes:" + hex_of(Bytes(t.begin(), t.end()));
        return true;
    }
    case 22:
        return list("i32", 4, [&] { return std::to_string((int32_t)r.u32()); });
    case 23:
        return list("u32", 4, [&] { return std::to_string(r.u32()); });
    case 24:
        return list("f16", 4, [&] { return number((int32_t)r.u32() / 65536.0); });
    case 25:
        return list("f42", 8, [&] { return number(std::ldexp((double)(int64_t)r.u64(), -42)); });
    case 26:
        return list("str", 4, [&] {
            // An item whose length runs past the payload prints ? and reads nothing.
            if (!r.left(4 + (size_t)r.peek32())) return std::string("?");
            return "'" + text() + "'";
        });
    default:
        return false;
    }
}

} // namespace

std::string edata_text(const Bytes& payload) {
    Reader r{payload, 0};
    std::string s;
    while (r.pos < payload.size()) {
        size_t start = r.pos;
        std::string element;
        bool ok = r.left(5);
        if (ok) {
            uint8_t type = payload[r.pos++];
            uint32_t len = r.u32();
            size_t body = r.pos;
            // Types 1 to 7 have fixed widths (8 for 4, 6 and 7, else 4) and are checked here,
            // because payload_text reads them unchecked; the other types check their own lengths.
            size_t fixed = type <= 7 ? (type == 4 || type == 6 || type == 7 ? 8 : 4) : 0;
            ok = (fixed == 0 || r.left(fixed)) && payload_text(r, type, element);
            // A wrong L is flagged, but parsing goes on from where the payload really ended: 02
            // 00000005 00000007 gives u32:7!L.
            if (ok && r.pos - body != len) element += "!L";
        }
        if (!ok) {
            // Everything from the failed element's first byte to the end is dumped as hex, and
            // parsing stops; a lone byte 02 gives ?02.
            s += (s.empty() ? "?" : " ?") +
                 hex_of(Bytes(payload.begin() + (long)start, payload.end()));
            break;
        }
        s += (s.empty() ? "" : " ") + element;
    }
    return s;
}

} // namespace edata_test
