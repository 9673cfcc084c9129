// Helpers shared by the edata tests: hex, buffers that free themselves,
// and compact texts of BSON documents and edata payloads, written
// independently of the code under test so the tests can compare against
// readable expectations.
#pragma once

#include <bson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "edata.h"

namespace edata_test {

using Bytes = std::vector<uint8_t>;

// "02 00000004 ff" -> bytes; spaces are ignored.
Bytes hex(const std::string& text);
std::string hex_of(const Bytes& bytes);

// BSON by hand, for documents libbson would not make: one element (type
// byte, key, value bytes as given), and a document of elements with its
// length field and final zero byte set.
Bytes bson_element(uint8_t type, const std::string& key, const Bytes& value);
Bytes bson_document(const std::vector<Bytes>& elements);
// {"d": {"d": ... innermost}}: depth documents around innermost's bytes.
Bytes bson_nested(const Bytes& innermost, size_t depth);

// The unread bytes of a buffer, through a view: nothing is consumed.
Bytes view_bytes(const EdataBuf* handle);

// An owned buffer, released at the end of the scope.
struct Buf {
    EdataBuf b = nullptr;
    Buf() = default;
    explicit Buf(const Bytes& bytes);
    Buf(const Buf&) = delete;
    ~Buf() { edata_buf_free(&b); }
    EdataBuf* operator&() { return &b; }
    uint64_t available() const { return b ? b->available : 0; }
    Bytes bytes() const { return view_bytes(&b); }
};

// An owned document, destroyed at the end of the scope.
class BsonPtr {
  public:
    explicit BsonPtr(bson_t* doc) : doc_(doc) {}
    BsonPtr(BsonPtr&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }
    BsonPtr(const BsonPtr&) = delete;
    ~BsonPtr() {
        if (doc_) bson_destroy(doc_);
    }
    bson_t* get() const { return doc_; }

  private:
    bson_t* doc_;
};

// A document from (extended) JSON; fails the test on a parse error.
BsonPtr from_json(const std::string& json);

// A compact text of a document: {key:value,...}; arrays [v,...] with
// "key=v" for an item whose key is not its position; int32 7, int64 7L,
// double 1.5 or 1.0, string "ab", binary bin(0aff) (bin<subtype>(...)
// unless generic), documents and arrays nested.
std::string bson_text(const bson_t* doc);
std::string bson_text(const uint8_t* data, uint32_t len);

// A compact text of an edata payload: elements separated by spaces, as
// u32:7 i32:-1 f16:1.5 f42:2.5 mark:0x20100 i64:-1 u64:5 str:'ab'
// bytes:0aff u32[1,2] i32[] f16[1.5] f42[] str['a','bc']; "!L" after an
// element whose length field does not match its payload, "?<hex>" for
// bytes that do not form an element.
std::string edata_text(const Bytes& payload);

// The text of everything written to stderr while fn runs.
template <typename Fn> std::string stderr_of(Fn fn);

} // namespace edata_test

#include <gtest/gtest.h>

template <typename Fn> std::string edata_test::stderr_of(Fn fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}
