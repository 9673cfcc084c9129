// The walk of a whole BSON document: every kind of element steps over, a
// break is found wherever it lies (code scopes and great depths included),
// and nesting and width cost no native stack.
#include <gtest/gtest.h>

#include <string>

#include "bson_walk.h"
#include "edata_test_util.h"

using namespace edata_test;

namespace {

BsonWalk walk(const Bytes& bytes) {
    bson_t doc;
    if (!bson_init_static(&doc, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "outer frame refused: " << hex_of(bytes);
        return BSON_WALK_BROKEN;
    }
    return bson_walk(&doc);
}

BsonWalk walk_json(const std::string& json) {
    auto doc = from_json(json);
    return bson_walk(doc.get());
}

TEST(BsonWalk, EveryKindOfElementStepsOver) {
    const char* docs[] = {
        "{}",
        R"({"a": 1.5, "b": "x", "c": {"d": [1, {"e": []}]}, "f": {"$binary": {"base64": "AQI=",
            "subType": "02"}}})",
        R"({"a": true, "b": null, "c": {"$date": 5}, "d": {"$oid": "0123456789abcdef01234567"},
            "e": {"$regularExpression": {"pattern": "x", "options": "i"}},
            "f": {"$timestamp": {"t": 1, "i": 2}}, "g": {"$numberDecimal": "1.5"},
            "h": {"$minKey": 1}, "i": {"$maxKey": 1}, "j": {"$numberLong": "7"},
            "k": {"$symbol": "s"}, "l": {"$undefined": true}})",
        R"j({"a": {"$code": "f()"}, "b": {"$code": "g()", "$scope": {"x": [1, {"y": 2}]}}})j",
    };
    for (const char* json : docs)
        EXPECT_EQ(walk_json(json), BSON_WALK_WHOLE) << json;
}

TEST(BsonWalk, ABreakIsFoundWhereverItLies) {
    const Bytes unended = hex("0c000000 10 6100 01000000 01"); // {"a": 1} without its final zero
    // A code with scope: total length, the code string, then the scope.
    auto code_with_scope = [](const Bytes& scope) {
        Bytes value(4);
        Bytes code = hex("02000000 7800"); // "x"
        value.insert(value.end(), code.begin(), code.end());
        value.insert(value.end(), scope.begin(), scope.end());
        for (int i = 0; i < 4; i++)
            value[i] = uint8_t(value.size() >> (8 * i));
        return bson_element(0x0f, "c", value);
    };
    const struct {
        const char* name;
        Bytes bytes;
        BsonWalk walk;
    } cases[] = {
        {"a valid code scope",
         bson_document({code_with_scope(hex("0c000000 10 6100 01000000 00"))}), BSON_WALK_WHOLE},
        {"a code scope without its final zero", bson_document({code_with_scope(unended)}),
         BSON_WALK_BROKEN},
        {"an array item without its final zero",
         bson_document(
             {bson_element(0x04, "a", bson_document({bson_element(0x03, "0", unended)}))}),
         BSON_WALK_BROKEN},
        {"a boolean neither 0 nor 1", bson_document({bson_element(0x08, "b", hex("02"))}),
         BSON_WALK_BROKEN},
        {"a sub-document shorter than any document",
         bson_document({bson_element(0x03, "d", hex("03000000 00"))}), BSON_WALK_BROKEN},
        // Far past any native recursion the stack would hold.
        {"100000 documents deep", bson_nested(hex("0c000000 10 6100 01000000 00"), 100000),
         BSON_WALK_WHOLE},
        {"a break 100000 documents deep", bson_nested(unended, 100000), BSON_WALK_BROKEN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.bytes), c.walk) << c.name;
}

TEST(BsonWalk, WideDocumentsAndBreaksAmongManySiblings) {
    // More documents waiting at once than the walk keeps in place.
    std::vector<Bytes> items;
    for (int i = 0; i < 1000; i++)
        items.push_back(bson_element(0x03, std::to_string(i), hex("05000000 00")));
    EXPECT_EQ(walk(bson_document({bson_element(0x04, "a", bson_document(items))})),
              BSON_WALK_WHOLE);
    // One broken sibling among them, first, in the middle or last.
    for (size_t at : {size_t(0), size_t(500), size_t(999)}) {
        std::vector<Bytes> broken = items;
        broken[at] = bson_element(0x03, std::to_string(at), hex("05000000 01"));
        EXPECT_EQ(walk(bson_document({bson_element(0x04, "a", bson_document(broken))})),
                  BSON_WALK_BROKEN)
            << at;
    }
}

} // namespace
