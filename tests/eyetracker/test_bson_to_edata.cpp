// BSON requests to edata: plain values by their BSON type, the "$" names,
// the levels that decide "$data" and u32 arrays, every BSON type that
// fails, the round trips that hold and the asymmetries that stay.
#include <gtest/gtest.h>

#include <string>

#include "bson_to_edata.h"
#include "edata_test_util.h"
#include "edata_to_bson.h"

using namespace edata_test;

namespace {

// Pairs the converter's return code with the text of whatever edata it appended, so a row can
// check a failure and the output left before it.
struct Converted {
    int result;
    std::string edata;
};

// The output is rendered whatever bson_buf_to_edata returns, so a failing case still shows the
// items appended before it stopped.
Converted convert(const bson_t* doc) {
    Buf out;
    int r = bson_buf_to_edata(&out, doc);
    return {r, edata_text(out.bytes())};
}

// The document from from_json is a temporary that lives until the end of this full expression,
// which covers the whole conversion.
Converted convert_json(const std::string& json) {
    return convert(from_json(json).get());
}

// One table row: a JSON request, the expected edata as edata_text renders it (items separated by
// spaces), and the expected return code.
struct Case {
    const char* request;
    const char* edata;
    int result;
};

// EXPECT rather than ASSERT, so every row runs and each mismatch names its request instead of the
// first one hiding the rest.
void check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        Converted got = convert_json(c.request);
        EXPECT_EQ(got.edata, c.edata) << c.request;
        EXPECT_EQ(got.result, c.result) << c.request;
    }
}

// By type, -1 as int32 becomes u32:4294967295, and an int64 goes as u32 while it fits 32 bits:
// 4294967295 stays u32 but 4294967296 becomes u64. A binary of any subtype gives plain bytes.
TEST(BsonToEdata, PlainValuesByType) {
    const Case cases[] = {
        {R"({"$data": [1, "a", 2.5]})", "u32:1 str:'a' f42:2.5", 0},
        {R"({"$data": [-1, {"$numberLong": "-1"}]})", "u32:4294967295 u32:4294967295", 0},
        {R"({"$data": [{"$numberLong": "4294967295"}, {"$numberLong": "4294967296"}]})",
         "u32:4294967295 u64:4294967296", 0},
        {R"({"$data": [{"$binary": {"base64": "Cv8=", "subType": "00"}}]})", "bytes:0aff", 0},
        {R"({"$data": [{"$binary": {"base64": "", "subType": "80"}}]})", "bytes:", 0},
        {R"({"$data": [{"$binary": {"base64": "AQI=", "subType": "02"}}]})", "bytes:0102", 0},
        // A document's fields convert in order; their keys do not matter.
        {R"({"$data": [{"a": 1, "b": {"c": "x"}}]})", "u32:1 str:'x'", 0},
        {R"({"$data": [[1, 2], [], [3]]})", "u32[1,2] u32[] u32[3]", 0},
        // At level 0 an array is its items; from level 1 on a u32 array.
        {R"({"a": [1, 2]})", "u32:1 u32:2", 0},
        {R"({"a": [[1, 2]]})", "u32[1,2]", 0},
        {R"({"a": [1.5]})", "f42:1.5", 0},
        {R"({"$data": [[1.5]]})", "", -1},
        {R"({"x": 7, "$data": [8]})", "u32:7 u32:8", 0},
        {R"({})", "", 0},
        {R"({"$data": []})", "", 0},
        {R"({"$data": 5})", "", -1},
        // "$data" is the root key only at level 0; elsewhere it is skipped.
        {R"({"$data": [{"$data": [1]}, 2]})", "u32:2", 0},
    };
    check(cases, std::size(cases));
}

// bson_iter_to_edata converts from the iterator's position at a level the caller gives. The same
// array "a" spreads into items at level 0 and is one u32 array at level 1. The string after it
// converts the same way either way.
TEST(BsonToEdata, RemainingElementsAtAGivenLevel) {
    BsonPtr doc = from_json(R"({"a": [1, 2], "b": "x"})");
    for (int32_t level : {0, 1}) {
        bson_iter_t it;
        // The iterator is initialised again on each pass because the previous pass consumed it.
        ASSERT_TRUE(bson_iter_init(&it, doc.get()));
        Buf out;
        EXPECT_EQ(bson_iter_to_edata(&out, &it, level), 0);
        EXPECT_EQ(edata_text(out.bytes()), level ? "u32[1,2] str:'x'" : "u32:1 u32:2 str:'x'");
    }
}

// A "$u32" hint keeps the low 32 bits: 4294967298 − 4294967296 = 2. In the failing rows the
// coerced value (truncated, 1 for true, 0.0 for a string, or the int64 minimum) is already in the
// output before -1 is returned, and the 7 after it is never reached.
TEST(BsonToEdata, ScalarHints) {
    const Case cases[] = {
        {R"({"$data": [{"$f16": 1.5}, {"$f42": -2}, {"$f16": {"$numberLong": "3"}}]})",
         "f16:1.5 f42:-2.0 f16:3.0", 0},
        {R"({"$data": [{"$i32": -1}, {"$u32": -1}, {"$i64": 5}, {"$u64": {"$numberLong": "-1"}}]})",
         "i32:-1 u32:4294967295 i64:5 u64:18446744073709551615", 0},
        {R"({"$data": [{"$u32": {"$numberLong": "4294967298"}}]})", "u32:2", 0},
        // The element is appended first, then the hint fails.
        {R"({"$data": [{"$i32": 2.9}, 7]})", "i32:2", -1},
        {R"({"$data": [{"$i32": true}]})", "i32:1", -1},
        {R"({"$data": [{"$f16": "x"}]})", "f16:0.0", -1},
        {R"({"$data": [{"$i64": 1e300}]})", "i64:-9223372036854775808", -1},
    };
    check(cases, std::size(cases));
    // Called directly at level 1 with a "$f16" key, the element converts to one f16. The raw 98304
    // in its bytes is 1.5 × 65536.
    Buf out;
    bson_t* doc = BCON_NEW("$f16", BCON_DOUBLE(1.5));
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init(&it, doc) && bson_iter_next(&it));
    EXPECT_EQ(bson_element_to_edata(&out, &it, 1), 0);
    EXPECT_EQ(hex_of(out.bytes()), "030000000400018000"); // raw 98304
    bson_iter_t str;
    // A bad "$u32" hint reached through bson_element_to_edata returns 1, not the -1 the document
    // converter gives. out is reused, so anything written here follows the f16 bytes and is not
    // checked.
    bson_t* bad = BCON_NEW("$u32", BCON_UTF8("x"));
    ASSERT_TRUE(bson_iter_init(&str, bad) && bson_iter_next(&str));
    EXPECT_EQ(bson_element_to_edata(&out, &str, 1), 1);
    bson_destroy(doc);
    bson_destroy(bad);
}

// Each item is cut to the array's type: 4294967297 as i32 gives 1. A document's values serve as
// items, so {"x":1,"y":2} gives u32[1,2]. A bad item drops the whole array but keeps earlier
// siblings such as u32:1.
TEST(BsonToEdata, ArraysOfOneType) {
    const Case cases[] = {
        {R"({"$data": [{"$i32[]": [1, -2, {"$numberLong": "4294967297"}]}]})", "i32[1,-2,1]", 0},
        {R"({"$data": [{"$u32[]": {"x": 1, "y": 2}}]})", "u32[1,2]", 0},
        {R"({"$data": [{"$f16[]": [0.5, 2]}, {"$f42[]": []}]})", "f16[0.5,2.0] f42[]", 0},
        {R"({"$data": [{"$str[]": ["a", "bc"]}]})", "str['a','bc']", 0},
        {R"({"$data": [1, {"$i32[]": [1, 2.5]}]})", "u32:1", -1},
        {R"({"$data": [{"$str[]": ["a", 1]}]})", "", -1},
        {R"({"$data": [{"$u32[]": 5}]})", "", -1},
    };
    check(cases, std::size(cases));
}

// The list mark carries the id's low 16 bits above 0x100: id 2 gives 0x20100, id -1 gives
// 0xffff0100, and 65538 (0x10002) wraps to 0x20100. With duplicate keys the last value wins ("b",
// y 0.5), and id 2.5 is cut to 2. A row emits one mark holding its id, then for each column a
// column mark, the column's index and its cells.
TEST(BsonToEdata, ListsRowsAndMarks) {
    const Case cases[] = {
        {R"({"$data": [{"$list": [7, 8], "id": 2}]})", "mark:0x20100 u32:7 u32:8", 0},
        {R"({"$data": [{"$list": [], "id": -1}]})", "mark:0xffff0100", 0},
        {R"({"$data": [{"$list": [], "id": 65538}]})", "mark:0x20100", 0},
        // The id is taken with the list: the document goes on after it.
        {R"({"$data": [{"$list": [1], "other": 3, "z": 4}]})", "mark:0x30100 u32:1 u32:4", 0},
        // Items of a list keep the list's level: arrays are u32 arrays.
        {R"({"$data": [{"$list": [[1]], "id": 0}]})", "mark:0x100 u32[1]", 0},
        {R"({"$data": [{"$list": [1]}]})", "", -1},
        {R"({"$data": [{"$list": [1], "id": 1.0}]})", "", -1},
        {R"({"$data": [{"$list": {"a": 1}, "id": 1}]})", "", -1},
        {R"({"$data": [{"$list": [1, true], "id": 1}]})", "mark:0x10100 u32:1", -1},
        {R"({"$data": [{"$row": [[5], [6, 7]], "id": 1}]})",
         "mark:0x10bb8 mark:0x20bb9 u32:0 u32:5 mark:0x20bb9 u32:1 u32:6 u32:7", 0},
        {R"({"$data": [{"$row": [[5], 6], "id": 1}]})", "mark:0x10bb8 mark:0x20bb9 u32:0 u32:5",
         -1},
        {R"({"$data": [{"$stcol": {"id": 4, "name": "n"}}]})",
         "mark:0x51388 u32:4 str:'n' str:'' u32:0 u32:0", 0},
        {R"({"$data": [{"$sttype": {}}]})", "mark:0x41389 u32:4294967295 str:'' str:'' u32:0", 0},
        {R"({"$data": [{"$sttype": {"name": "a", "name": "b", "id": 2.5}}]})",
         "mark:0x41389 u32:2 str:'b' str:'' u32:0", 0},
        {R"({"$data": [{"$sttype": {"name": 1}}]})", "", -1},
        {R"({"$data": [{"$stcol": [1]}]})", "", -1},
        {R"({"$data": [{"$keyval": {"7": "x", "8": 1}}]})", "mark:0x22710 u32:7 str:'x'", 0},
        {R"({"$data": [{"$keyval": {}}]})", "", -1},
        {R"({"$data": [{"$keyval": {"7": 1}}]})", "", -1},
        {R"({"$data": [{"$point2d": {"x": 1, "y": 2.5, "y": 0.5, "z": 9}}]})",
         "mark:0x21f40 f42:1.0 f42:0.5", 0},
        {R"({"$data": [{"$point3d": {"z": 3}}]})", "mark:0x31f41 f42:0.0 f42:0.0 f42:3.0", 0},
        {R"({"$data": [{"$point3d_f": {"x": 0.5, "y": -1, "z": 2}}]})",
         "mark:0x31f42 f16:0.5 f16:-1.0 f16:2.0", 0},
        {R"({"$data": [{"$point2d": 1}]})", "", -1},
        {R"({"$data": [{"$pair": {"a": -1, "b": {"$numberLong": "4294967297"}}}]})",
         "mark:0x22af8 u32:4294967295 u32:1", 0},
        {R"({"$data": [{"$pair": {}}]})", "mark:0x22af8 u32:0 u32:0", 0},
        {R"({"$data": [{"$ext": {}}, {"$other": true}]})", "", 0},
    };
    check(cases, std::size(cases));
}

// A failing key leaves no output at all, because the $keyval mark is appended only after its key
// has been read.
TEST(BsonToEdata, KeysReadAsNumbers) {
    // The first key of "$keyval" and the keys of "$row" items, as libbson's
    // strtoll reads them: a key where no number starts is 0; one where a
    // number is followed by anything fails.
    const struct {
        const char* key;
        const char* number; // nullptr: the element fails
    } keys[] = {
        {"7", "7"},          {" 7", "7"},     {"+5", "5"},       {"-1", "4294967295"},
        {"07", "7"},         {"", "0"},       {"abc", "0"},      {"-", "0"},
        {"7a", nullptr},     {"1 ", nullptr}, {"0x10", nullptr}, {"99999999999999999999", nullptr},
        {"4294967296", "0"},
    };
    // The document is built by hand so that keys JSON makes awkward, such as the empty one, reach
    // the converter byte for byte.
    for (const auto& k : keys) {
        bson_t doc, data, item, kv;
        bson_init(&doc);
        BSON_APPEND_ARRAY_BEGIN(&doc, "$data", &data);
        BSON_APPEND_DOCUMENT_BEGIN(&data, "0", &item);
        BSON_APPEND_DOCUMENT_BEGIN(&item, "$keyval", &kv);
        BSON_APPEND_UTF8(&kv, k.key, "v");
        bson_append_document_end(&item, &kv);
        bson_append_document_end(&data, &item);
        bson_append_array_end(&doc, &data);
        Converted got = convert(&doc);
        // "4294967296" parses but keeps only its low 32 bits, 0. "99999999999999999999" overflows
        // the parse and fails like a key with trailing text.
        if (k.number) {
            EXPECT_EQ(got.result, 0) << "'" << k.key << "'";
            EXPECT_EQ(got.edata, "mark:0x22710 u32:" + std::string(k.number) + " str:'v'")
                << "'" << k.key << "'";
        } else {
            EXPECT_EQ(got.result, -1) << "'" << k.key << "'";
            EXPECT_EQ(got.edata, "") << "'" << k.key << "'";
        }
        bson_destroy(&doc);
    }

    // The row's column keys are read as numbers. "12" gives a column mark and 12 with no cells,
    // since the column is empty, and "3z" then fails. The output stops there, and each call to
    // convert runs on its own.
    bson_t doc, rows, col;
    bson_init(&doc);
    BSON_APPEND_ARRAY_BEGIN(&doc, "$row", &rows);
    BSON_APPEND_ARRAY_BEGIN(&rows, "12", &col);
    bson_append_array_end(&rows, &col);
    BSON_APPEND_ARRAY_BEGIN(&rows, "3z", &col);
    bson_append_array_end(&rows, &col);
    bson_append_array_end(&doc, &rows);
    BSON_APPEND_INT32(&doc, "id", 1);
    EXPECT_EQ(convert(&doc).edata, "mark:0x10bb8 mark:0x20bb9 u32:12");
    EXPECT_EQ(convert(&doc).result, -1);
    bson_destroy(&doc);
}

// Each unsupported value sits between two good elements, at the top and inside "$data". The output
// always stops after u32:1, so "c": 2 and anything later never convert.
TEST(BsonToEdata, UnsupportedTypesFailAndKeepWhatCameBefore) {
    const char* values[] = {
        "true",
        "null",
        R"({"$date": 0})",
        R"({"$oid": "0123456789abcdef01234567"})",
        R"({"$regularExpression": {"pattern": "a", "options": ""}})",
        R"({"$timestamp": {"t": 1, "i": 2}})",
        R"({"$numberDecimal": "1"})",
        R"({"$symbol": "s"})",
        R"({"$code": "c"})",
        R"({"$code": "c", "$scope": {}})",
        R"({"$minKey": 1})",
        R"({"$maxKey": 1})",
        R"({"$undefined": true})",
        R"({"$dbPointer": {"$ref": "r", "$id": {"$oid": "0123456789abcdef01234567"}}})",
    };
    for (const char* v : values) {
        Converted top = convert_json(std::string(R"({"a": 1, "b": )") + v + R"(, "c": 2})");
        EXPECT_EQ(top.result, -1) << v;
        EXPECT_EQ(top.edata, "u32:1") << v;
        Converted item = convert_json(std::string(R"({"$data": [1, )") + v + "]}");
        EXPECT_EQ(item.result, -1) << v;
        EXPECT_EQ(item.edata, "u32:1") << v;
    }
}

// {"a": {"a": ... {"a": 1} ...}} with `levels` documents under the top.
Bytes nested_documents(int levels) {
    // BSON bytes are built by hand because documents this deep cannot come from JSON text.
    Bytes b;
    // Appends v as four little-endian bytes, the byte order BSON uses for lengths and int32
    // values.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    // 12 bytes: the length (4), the type byte, the key "a" with its zero (2), the int32 (4) and
    // the final zero. Each enclosing document adds 8: its own length, type byte, key and final
    // zero. With levels = 1 the outer length is 20 and the inner one 12.
    const uint32_t innermost = 4 + 1 + 2 + 4 + 1; // {"a": int32}
    for (int i = 0; i <= levels; i++) {
        put32(innermost + 8 * (uint32_t)(levels - i));
        if (i < levels) {
            b.insert(b.end(), {0x03, 'a', 0});
        } else {
            b.insert(b.end(), {0x10, 'a', 0});
            put32(1);
        }
    }
    // One closing zero for each of the levels + 1 documents, all written after the innermost
    // int32.
    b.insert(b.end(), (size_t)levels + 1, 0);
    return b;
}

// Exactly BSON_EDATA_MAX_DEPTH documents below the top still converts. One more fails with nothing
// appended, and 300000 levels fail the same way.
TEST(BsonToEdata, NestingIsBounded) {
    const struct {
        int levels;
        const char* edata;
        int result;
    } cases[] = {
        {BSON_EDATA_MAX_DEPTH, "u32:1", 0},
        {BSON_EDATA_MAX_DEPTH + 1, "", -1},
        {300000, "", -1},
    };
    for (const auto& c : cases) {
        Bytes bytes = nested_documents(c.levels);
        bson_t doc;
        // The bson_t borrows bytes, which must outlive every use of doc in this pass.
        ASSERT_TRUE(bson_init_static(&doc, bytes.data(), bytes.size())) << c.levels;
        Converted got = convert(&doc);
        EXPECT_EQ(got.edata, c.edata) << c.levels;
        EXPECT_EQ(got.result, c.result) << c.levels;
    }
}

// Counting back from the end: the outer zero and the array's zero (2), the int32 value (4), the
// key "1" with its zero (2), then the second item's type byte, at size − 9.
TEST(BsonToEdata, DamagedDocumentsFailWhereTheyStopReading) {
    BsonPtr doc = from_json(R"({"$data": [1, 2]})");
    Bytes bytes(bson_get_data(doc.get()), bson_get_data(doc.get()) + doc.get()->len);
    // The second item's type code becomes one BSON does not define.
    bytes[bytes.size() - 2 - 4 - 2 - 1] = 0xEE;
    bson_t damaged;
    ASSERT_TRUE(bson_init_static(&damaged, bytes.data(), bytes.size()));
    Converted got = convert(&damaged);
    EXPECT_EQ(got.edata, "u32:1");
    EXPECT_EQ(got.result, -1);

    Buf out;
    // A null document fails at once.
    EXPECT_EQ(bson_buf_to_edata(&out, nullptr), -1);
}

// A conversion must succeed before its edata is turned back into BSON. BsonPtr frees the rebuilt
// document once its text has been taken.
std::string round_trip(const std::string& json) {
    Buf edata;
    EXPECT_EQ(bson_buf_to_edata(&edata, from_json(json).get()), 0) << json;
    BsonPtr back(edata_to_bson_doc(&edata));
    return bson_text(back.get());
}

// Each result is compared with the same JSON parsed and printed, so both sides use bson_text's
// formatting. Values such as 1048575.75 are exact multiples of 2^-42 and come back unchanged.
TEST(BsonToEdata, RoundTripsThatHold) {
    const char* docs[] = {
        R"({"$data": [5, -7, 2147483647, -2147483648]})",
        R"({"$data": [1.5, -0.25, 1048575.75]})",
        R"({"$data": ["text", ""]})",
        R"({"$data": [{"$binary": {"base64": "Cv8A", "subType": "00"}}]})",
        R"({"$data": [{"$i32[]": [1, -2]}, {"$u32[]": []}, {"$f16[]": [0.5]}, {"$f42[]": [0.125, -3.0]}]})",
        R"({"$data": [{"$str[]": ["a", "bc", ""]}]})",
        R"({"$data": [{"$list": [1, "x", {"$list": [], "id": 32767}], "id": -32768}]})",
        R"({"$data": [{"$point2d": {"x": 0.5, "y": -1.25}}, {"$point3d": {"x": 1.0, "y": 2.0, "z": 3.0}}]})",
        R"({"$data": [{"$point3d_f": {"x": 0.5, "y": -1.0, "z": 2.0}}, {"$pair": {"a": 1, "b": -2}}]})",
        R"({"$data": [{"$keyval": {"1000": "v"}}]})",
        R"({"$data": [{"$numberLong": "8589934592"}, {"$numberLong": "9223372036854775807"}]})",
    };
    for (const char* json : docs)
        EXPECT_EQ(round_trip(json), bson_text(from_json(json).get())) << json;
}

// Traced: -8589934591 = -2 × 2^32 + 1, which keeps 1. 3000000000 − 2^32 = -1294967296. For the
// row, the first column's index 0 comes back as 0 − 1, wrapped to 4294967295.
TEST(BsonToEdata, AsymmetriesThatStay) {
    // Each of these is how the format works; peers and scripts may rely on it.
    const struct {
        const char* why;
        const char* request;
        const char* comes_back;
    } cases[] = {
        {"int64 that fits 32 bits travels as u32 and returns as int32",
         R"({"$data": [{"$numberLong": "5"}]})", "{$data:[5]}"},
        {"negative int64 keeps only its low 32 bits",
         R"({"$data": [{"$numberLong": "-8589934591"}]})", "{$data:[1]}"},
        {"u32 of 2^31 or more returns negative", R"({"$data": [{"$u32": 3000000000}]})",
         "{$data:[-1294967296]}"},
        {"double that is no multiple of 2^-42 is truncated", R"({"$data": [0.1]})",
         "{$data:[0.099999999999909051]}"},
        {"binary subtypes return as generic binary",
         R"({"$data": [{"$binary": {"base64": "AQ==", "subType": "04"}}]})", "{$data:[bin(01)]}"},
        {"$ext is not sent", R"({"$data": [{"$ext": {}}]})", "{$data:[]}"},
        {"$sttype sends only id and name",
         R"({"$data": [{"$sttype": {"id": 1, "name": "n", "unk1": "u", "unk2": 5}}]})",
         "{$data:[{$sttype:{id:1,name:\"n\",unk1:\"\",unk2:0}}]}"},
        {"$stcol takes its column from id", R"({"$data": [{"$stcol": {"col": 3, "id": 4}}]})",
         "{$data:[{$stcol:{col:4,name:\"\",unk1:\"\",unk2:0,unk3:0}}]}"},
        // A row is sent as numbered columns of any length, but read back as
        // one cell under n - 1 per column mark, the rest under running keys.
        {"$row columns", R"({"$data": [{"$row": [[5], [6, 7]], "id": 1}]})",
         "{$data:[{$row:[4294967295=5,0=6,0=7],id:1}]}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_trip(c.request), c.comes_back) << c.why;
}

} // namespace
