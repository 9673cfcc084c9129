// The edata codec: the writers byte for byte, round trips of every type
// (values at their bounds, elements across chunk boundaries), and what a
// failed read consumes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "edata.h"
#include "edata_test_util.h"

using namespace edata_test;

namespace {

// One writer call and the bytes it must produce: a type byte, a four-byte big-endian payload
// length, then the payload.
struct WriterCase {
    const char* name;
    std::function<void(EdataBuf*)> write;
    const char* bytes;
};

TEST(EdataWriters, BytesOfEachElement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* texts[] = {"a", "bc"};
    const uint32_t u32s[] = {1, 2, 0xFFFFFFFF};
    const double f16s[] = {1.5, -1.0};
    const double f42s[] = {0.5};
    // For text and block elements the length also covers the four-byte count, so "ab" gives 4 + 2
    // = 6. f16 stores the value times 65536 as a signed 32-bit number and drops the fraction: 1.5
    // gives 98304, which is 0x00018000, and 1.999999 gives 0x0001ffff. f42 scales by 2^42, so 1.0
    // is 0x0000040000000000, and 2^21 would need 2^63, which is past the signed range. A string
    // array's length 15 is the count's 4 plus (4 + 1) plus (4 + 2).
    const WriterCase cases[] = {
        {"u32 7", [](EdataBuf* b) { edata_put_u32(b, 7); }, "02 00000004 00000007"},
        {"i32 -1", [](EdataBuf* b) { edata_put_i32(b, -1); }, "01 00000004 ffffffff"},
        {"mark", [](EdataBuf* b) { edata_put_mark(b, EDATA_MARK_PAIR); }, "05 00000004 00022af8"},
        {"i64 min", [](EdataBuf* b) { edata_put_i64(b, INT64_MIN); },
         "06 00000008 8000000000000000"},
        {"u64 max", [](EdataBuf* b) { edata_put_u64(b, UINT64_MAX); },
         "07 00000008 ffffffffffffffff"},
        {"str ab", [](EdataBuf* b) { edata_put_str(b, "ab"); }, "14 00000006 00000002 6162"},
        {"bytes", [](EdataBuf* b) { edata_put_bytes(b, "\x0a\xff", 2); },
         "15 00000006 00000002 0aff"},
        {"bytes empty", [](EdataBuf* b) { edata_put_bytes(b, "", 0); }, "15 00000004 00000000"},
        {"f16 1.5", [](EdataBuf* b) { edata_put_f16(b, 1.5); }, "03 00000004 00018000"},
        {"f16 -1", [](EdataBuf* b) { edata_put_f16(b, -1.0); }, "03 00000004 ffff0000"},
        {"f16 truncates 1.999999", [](EdataBuf* b) { edata_put_f16(b, 1.999999); },
         "03 00000004 0001ffff"},
        {"f16 largest in range",
         [](EdataBuf* b) { edata_put_f16(b, (2147483648.0 - 0.5) / 65536); },
         "03 00000004 7fffffff"},
        {"f16 -32768 in range", [](EdataBuf* b) { edata_put_f16(b, -32768.0); },
         "03 00000004 80000000"},
        // Out of range and NaN store the most negative value: kept, peers rely on the format.
        {"f16 40000 overflows", [](EdataBuf* b) { edata_put_f16(b, 40000.0); },
         "03 00000004 80000000"},
        {"f16 NaN", [nan](EdataBuf* b) { edata_put_f16(b, nan); }, "03 00000004 80000000"},
        {"f16 -inf", [](EdataBuf* b) { edata_put_f16(b, -INFINITY); }, "03 00000004 80000000"},
        {"f42 1.0", [](EdataBuf* b) { edata_put_f42(b, 1.0); }, "04 00000008 0000040000000000"},
        {"f42 0.5", [](EdataBuf* b) { edata_put_f42(b, 0.5); }, "04 00000008 0000020000000000"},
        {"f42 2^21 overflows", [](EdataBuf* b) { edata_put_f42(b, 2097152.0); },
         "04 00000008 8000000000000000"},
        {"f42 NaN", [nan](EdataBuf* b) { edata_put_f42(b, nan); }, "04 00000008 8000000000000000"},
        {"i32 array empty", [](EdataBuf* b) { edata_put_i32_array(b, nullptr, 0); },
         "16 00000004 00000000"},
        {"u32 array", [&](EdataBuf* b) { edata_put_u32_array(b, u32s, 3); },
         "17 00000010 00000003 00000001 00000002 ffffffff"},
        {"f16 array", [&](EdataBuf* b) { edata_put_f16_array(b, f16s, 2); },
         "18 0000000c 00000002 00018000 ffff0000"},
        {"f42 array", [&](EdataBuf* b) { edata_put_f42_array(b, f42s, 1); },
         "19 0000000c 00000001 0000020000000000"},
        {"str array", [&](EdataBuf* b) { edata_put_str_array(b, texts, 2); },
         "1a 0000000f 00000002 00000001 61 00000002 6263"},
        {"str array empty", [](EdataBuf* b) { edata_put_str_array(b, nullptr, 0); },
         "1a 00000004 00000000"},
    };
    // Each case writes into a fresh buffer; comparing the hex strings makes a failure show both
    // byte runs.
    for (const WriterCase& c : cases) {
        Buf buf;
        c.write(&buf);
        EXPECT_EQ(hex_of(buf.bytes()), hex_of(hex(c.bytes))) << c.name;
    }
}

// A writer on a wrapped buffer adds nothing, so the four caller bytes stay the only ones
// available.
TEST(EdataWriters, BorrowedBufferDropsTheElement) {
    uint8_t mem[4] = {1, 2, 3, 4};
    EdataChunk storage;
    EdataBuf wrap = &storage;
    edata_buf_wrap(&wrap, mem, sizeof mem);
    edata_put_u32(&wrap, 7);
    EXPECT_EQ(wrap->available, 4u);
}

// One element of each type with values at their bounds: written, then read
// back by its typed reader and by edata_next, which must agree.
struct RoundTrip {
    const char* name;
    std::function<void(EdataBuf*)> write;
    std::function<void(EdataBuf*)> read_typed;
    // Receives what edata_next hands out, namely the type code, the value slot and the element
    // count, and frees any memory the value points to.
    std::function<void(uint32_t type, EdataValue*, int32_t count)> check_next;
};

// A scalar element holding value: put writes it, get reads it back, and
// edata_next hands it out in field.
template <typename T>
RoundTrip scalar(const char* name, EdataType type, T value, void (*put)(EdataBuf*, T),
                 int (*get)(EdataBuf*, T*), T EdataValue::*field) {
    // All three lambdas capture value by copy, so the returned RoundTrip stays usable after scalar
    // returns.
    return {name, [=](EdataBuf* b) { put(b, value); },
            [=](EdataBuf* b) {
                T v;
                ASSERT_EQ(get(b, &v), 0);
                EXPECT_EQ(v, value);
            },
            [=](uint32_t t, EdataValue* v, int32_t) {
                EXPECT_EQ(t, (uint32_t)type);
                EXPECT_EQ(v->*field, value);
            }};
}

// A numeric array element of the count items.
template <typename T>
RoundTrip array(const char* name, EdataType type, const T* items, uint32_t count,
                void (*put)(EdataBuf*, const T*, uint32_t), int (*get)(EdataBuf*, T**, int32_t*)) {
    // want copies the items so that they can be compared with the array the reader allocates; both
    // checks release that array with free.
    const std::vector<T> want(items, items + count);
    return {name, [=](EdataBuf* b) { put(b, items, count); },
            [=](EdataBuf* b) {
                T* p;
                int32_t n;
                ASSERT_EQ(get(b, &p, &n), 0);
                EXPECT_EQ(std::vector<T>(p, p + n), want);
                free(p);
            },
            [=](uint32_t t, EdataValue* v, int32_t n) {
                EXPECT_EQ(t, (uint32_t)type);
                T* p = (T*)v->p;
                EXPECT_EQ(std::vector<T>(p, p + n), want);
                free(p);
            }};
}

// The arrays are static because the lambdas keep their pointers after round_trips returns.
// 32767.9999847412109375 is 32768 - 1/65536, the largest f16, and 1/65536 is the smallest f16
// step; ldexp(1, -42) is the smallest f42 step, and -2097152 = -2^21 is the lowest f42. The
// 600-byte block is longer than a chunk.
std::vector<RoundTrip> round_trips() {
    static const int32_t i32s[] = {INT32_MIN, -1, 0, INT32_MAX};
    static const uint32_t u32s[] = {0, UINT32_MAX};
    static const double f16s[] = {-32768.0, 32767.9999847412109375, 1.0 / 65536};
    static const double f42s[] = {-2097152.0, std::ldexp(1.0, -42), 1234.5};
    static const char* texts[] = {"", "x", "a longer text with \xc3\xa9"};
    static const uint8_t block[600] = {0, 1, 2, 0xFF};
    return {
        scalar("i32", EDATA_I32, INT32_MIN, edata_put_i32, edata_get_i32, &EdataValue::i32),
        scalar("u32", EDATA_U32, UINT32_MAX, edata_put_u32, edata_get_u32, &EdataValue::u32),
        scalar("mark", EDATA_MARK, 0xFFFF0100u, edata_put_mark, edata_get_mark, &EdataValue::u32),
        scalar("f16", EDATA_F16, -0.5, edata_put_f16, edata_get_f16, &EdataValue::f),
        scalar("i64", EDATA_I64, INT64_MAX, edata_put_i64, edata_get_i64, &EdataValue::i64),
        scalar("u64", EDATA_U64, UINT64_MAX, edata_put_u64, edata_get_u64, &EdataValue::u64),
        scalar("f42", EDATA_F42, -2097152.0, edata_put_f42, edata_get_f42, &EdataValue::f),
        {"str", [](EdataBuf* b) { edata_put_str(b, texts[2]); },
         [](EdataBuf* b) {
             char* s;
             ASSERT_EQ(edata_get_str(b, &s), 0);
             EXPECT_STREQ(s, texts[2]);
             free(s);
         },
         [](uint32_t t, EdataValue* v, int32_t) {
             EXPECT_EQ(t, EDATA_STR);
             EXPECT_STREQ((char*)v->p, texts[2]);
             free(v->p);
         }},
        {"bytes of 600", [](EdataBuf* b) { edata_put_bytes(b, block, sizeof block); },
         [](EdataBuf* b) {
             uint8_t* p;
             int32_t n;
             ASSERT_EQ(edata_get_bytes(b, &p, &n), 0);
             ASSERT_EQ(n, 600);
             EXPECT_EQ(memcmp(p, block, 600), 0);
             free(p);
         },
         [](uint32_t t, EdataValue* v, int32_t n) {
             EXPECT_EQ(t, EDATA_BYTES);
             ASSERT_EQ(n, 600);
             EXPECT_EQ(memcmp(v->p, block, 600), 0);
             free(v->p);
         }},
        array("i32 array", EDATA_I32_ARRAY, i32s, 4, edata_put_i32_array, edata_get_i32_array),
        array("u32 array", EDATA_U32_ARRAY, u32s, 2, edata_put_u32_array, edata_get_u32_array),
        array("f16 array", EDATA_F16_ARRAY, f16s, 3, edata_put_f16_array, edata_get_f16_array),
        array("f42 array", EDATA_F42_ARRAY, f42s, 3, edata_put_f42_array, edata_get_f42_array),
        {"str array", [](EdataBuf* b) { edata_put_str_array(b, texts, 3); },
         [](EdataBuf* b) {
             char** p;
             int32_t n;
             ASSERT_EQ(edata_get_str_array(b, &p, &n), 0);
             ASSERT_EQ(n, 3);
             for (int i = 0; i < n; i++) {
                 EXPECT_STREQ(p[i], texts[i]);
                 free(p[i]);
             }
             free(p);
         },
         [](uint32_t t, EdataValue* v, int32_t n) {
             EXPECT_EQ(t, EDATA_STR_ARRAY);
             char** p = (char**)v->p;
             ASSERT_EQ(n, 3);
             for (int i = 0; i < n; i++) {
                 EXPECT_STREQ(p[i], texts[i]);
                 free(p[i]);
             }
             free(p);
         }},
    };
}

TEST(EdataCodec, RoundTripOfEveryTypeAcrossChunkBoundaries) {
    // The pad puts the element's type code, length or payload on either
    // side of the first chunk's end.
    for (size_t pad : {0, 500, 502, 503, 504}) {
        for (const RoundTrip& rt : round_trips()) {
            SCOPED_TRACE(std::string(rt.name) + ", pad " + std::to_string(pad));
            // Pad 500 leaves the type byte and three length bytes in the first chunk, 503 leaves
            // only the type byte there, and 504 starts the whole element in the second chunk.
            Buf buf{Bytes(pad)};
            rt.write(&buf);
            Bytes skip(pad);
            edata_buf_read(&buf, skip.data(), pad);
            // Copies the element's bytes before the typed read consumes them, so edata_next
            // decodes the very same element.
            Buf again(buf.bytes());
            rt.read_typed(&buf);
            EXPECT_EQ(buf.available(), 0u);

            // type, v and count start at values that edata_next has to overwrite.
            uint32_t type = 0;
            EdataValue* v = nullptr;
            int32_t count = -1;
            ASSERT_EQ(edata_next(&again, &type, &v, &count), 0);
            rt.check_next(type, v, count);
            EXPECT_EQ(again.available(), 0u);
        }
    }
}

// Zero-length elements read back successfully, and each reader still hands out a non-null
// allocation for the caller to free; an empty text reads back as "".
TEST(EdataCodec, ZeroLengthElementsAreValid) {
    Buf buf;
    edata_put_bytes(&buf, "", 0);
    edata_put_i32_array(&buf, nullptr, 0);
    edata_put_str_array(&buf, nullptr, 0);
    edata_put_str(&buf, "");
    uint8_t* bytes = nullptr;
    int32_t n = -1;
    ASSERT_EQ(edata_get_bytes(&buf, &bytes, &n), 0);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(n, 0);
    int32_t* items = nullptr;
    ASSERT_EQ(edata_get_i32_array(&buf, &items, &n), 0);
    EXPECT_NE(items, nullptr);
    EXPECT_EQ(n, 0);
    char** texts = nullptr;
    ASSERT_EQ(edata_get_str_array(&buf, &texts, &n), 0);
    EXPECT_NE(texts, nullptr);
    char* s = nullptr;
    ASSERT_EQ(edata_get_str(&buf, &s), 0);
    EXPECT_STREQ(s, "");
    free(bytes);
    free(items);
    free(texts);
    free(s);
}

// The count 3 takes "a", a zero byte and "b" as they are, and comparing 4 bytes also checks the
// terminator that the reader appends.
TEST(EdataCodec, TextKeepsItsZeroBytes) {
    Buf buf(hex("14 00000007 00000003 61 00 62"));
    char* s;
    ASSERT_EQ(edata_get_str(&buf, &s), 0);
    EXPECT_EQ(memcmp(s, "a\0b\0", 4), 0);
    free(s);
}

// A reader on a payload fails and consumes exactly `consumed` bytes; the
// value it would allocate (if any) is checked to be released by LSan.
struct FailCase {
    const char* name;
    std::string payload;
    std::function<int(EdataBuf*)> read;
    // The bytes the failed read must consume, measured as the payload size minus what remains.
    uint64_t consumed;
};

// These adapters give each reader the same int(EdataBuf*) shape; the ones that allocate pass
// whatever was handed out to free, which is a no-op when it is null.
int read_u32(EdataBuf* b) {
    uint32_t v;
    return edata_get_u32(b, &v);
}
int read_i32(EdataBuf* b) {
    int32_t v;
    return edata_get_i32(b, &v);
}
int read_u64(EdataBuf* b) {
    uint64_t v;
    return edata_get_u64(b, &v);
}
int read_f16(EdataBuf* b) {
    double v;
    return edata_get_f16(b, &v);
}
int read_str(EdataBuf* b) {
    char* s = nullptr;
    int r = edata_get_str(b, &s);
    free(s);
    return r;
}
int read_bytes(EdataBuf* b) {
    uint8_t* p = nullptr;
    int32_t n;
    int r = edata_get_bytes(b, &p, &n);
    free(p);
    return r;
}
int read_f42_array(EdataBuf* b) {
    double* p = nullptr;
    int32_t n;
    int r = edata_get_f42_array(b, &p, &n);
    free(p);
    return r;
}
int read_str_array(EdataBuf* b) {
    char** p = nullptr;
    int32_t n;
    int r = edata_get_str_array(b, &p, &n);
    EXPECT_EQ(p, nullptr); // nothing handed out on failure
    return r;
}

TEST(EdataCodec, FailedReadsConsumeWhatTheFormatSays) {
    // Consumption depends on where the reader stops. With another type, only the type byte is
    // taken. With a length other than 4, the type and the length are taken (5 bytes). Block and
    // text checks take the type, length and count (9 bytes). An f42 count of 2 needs 16 bytes, but
    // a length of 12 leaves only 8 after the count. A string array cut in its second string takes
    // 9 + 4 + 1 + 4 = 18 bytes; without the second length it stops at 14, leaving the three-byte
    // fragment.
    const FailCase cases[] = {
        {"empty", "", read_u32, 0},
        {"u32 one byte short", "02 00000004 000000", read_u32, 0},
        {"u64 one byte short", "07 00000008 00000000000000", read_u64, 0},
        {"another type", "01 00000004 00000007", read_u32, 1},
        // What a wrong type leaves: the next reader takes the length field's
        // first byte for a type code.
        {"after another type", "00000004 00000007 01 00000004 00000008", read_i32, 1},
        {"length not 4", "02 00000008 0000000000000007", read_u32, 5},
        {"f16 length not 4", "03 00000002 00000000", read_f16, 5},
        {"text longer than the data", "14 00000068 00000064" + std::string(40, '0'), read_str, 9},
        {"block longer than the data", "15 00000068 00000064 00", read_bytes, 9},
        // Counts above INT32_MAX are failures, never negative counts.
        {"block count above INT32_MAX", "15 00000004 80000000" + std::string(40, '0'), read_bytes,
         9},
        {"length above INT32_MAX", "15 80000000 00000001 00", read_bytes, 9},
        {"array count too large", "19 0000000c 00000002 0000020000000000", read_f42_array, 9},
        // The string array checks the count before allocating its pointers.
        {"string array count 2^32-1", "1a 00000008 ffffffff 00000000", read_str_array, 9},
        {"string array cut in its second string", "1a 0000000f 00000002 00000001 61 00000002 62",
         read_str_array, 18},
        {"string array without the second length", "1a 0000000f 00000002 00000001 61 000000",
         read_str_array, 14},
    };
    for (const FailCase& c : cases) {
        Bytes payload = hex(c.payload);
        Buf buf(payload);
        EXPECT_EQ(c.read(&buf), -1) << c.name;
        EXPECT_EQ(payload.size() - buf.available(), c.consumed) << c.name;
    }
    // A null buffer, and a null pointer to a buffer, both fail with -1.
    EdataBuf none = nullptr;
    EXPECT_EQ(read_u32(&none), -1);
    EXPECT_EQ(read_u32(nullptr), -1);
}

// A failed block read leaves n at the count the element gave, 0x64 = 100; a count above INT32_MAX
// leaves n at 0 rather than a negative number.
TEST(EdataCodec, CountsHoldWhatTheElementSaidOnFailure) {
    Buf short_block(hex("15 00000068 00000064 00"));
    uint8_t* p;
    int32_t n = -1;
    EXPECT_EQ(edata_get_bytes(&short_block, &p, &n), -1);
    EXPECT_EQ(n, 100);
    Buf huge(hex("16 00000004 80000000"));
    int32_t* items;
    EXPECT_EQ(edata_get_i32_array(&huge, &items, &n), -1);
    EXPECT_EQ(n, 0);
}

TEST(EdataNext, FailsOnShortDataAndUndefinedCodes) {
    // Three bytes are fewer than a type byte plus its length. v starts non-null so the test can
    // see edata_next reset it, and type stays 77 because it was never read.
    Buf three(hex("020000"));
    uint32_t type = 77;
    EdataValue* v = (EdataValue*)&type;
    int32_t count;
    EXPECT_EQ(edata_next(&three, &type, &v, &count), -1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(type, 77u);

    // Each code outside the defined set fails with type set to that code and v non-null, and
    // nothing is consumed: all 9 bytes remain.
    for (const char* code : {"00", "08", "09", "13", "1b", "ff"}) {
        Buf undefined(hex(std::string(code) + "00000004 00000007"));
        EXPECT_EQ(edata_next(&undefined, &type, &v, &count), -1) << code;
        EXPECT_EQ(type, hex(code)[0]);
        EXPECT_NE(v, nullptr);
        EXPECT_EQ(undefined.available(), 9u);
    }

    // A u32 element that gives length 5 fails after its type and length are taken, leaving its 5
    // payload bytes.
    Buf bad_length(hex("02 00000005 00000007 00"));
    EXPECT_EQ(edata_next(&bad_length, &type, &v, &count), -1);
    EXPECT_EQ(bad_length.available(), 5u);
}

// Each thread waits on ready until both threads have called edata_next before it checks its value,
// so a shared slot would already have been overwritten; the two slot addresses must also differ.
TEST(EdataNext, EachThreadHasItsOwnValueSlot) {
    std::atomic<int> ready{0};
    auto reader = [&](uint32_t value, EdataValue** seen) {
        Buf buf;
        edata_put_u32(&buf, value);
        uint32_t type;
        int32_t count;
        ASSERT_EQ(edata_next(&buf, &type, seen, &count), 0);
        ready++;
        while (ready < 2)
            std::this_thread::yield();
        EXPECT_EQ((*seen)->u32, value);
    };
    EdataValue *a = nullptr, *b = nullptr;
    std::thread ta(reader, 1u, &a), tb(reader, 2u, &b);
    ta.join();
    tb.join();
    EXPECT_NE(a, b);
}

} // namespace
