// The chunked byte buffer: chunk growth and release, all-or-nothing reads,
// big-endian values across chunk boundaries, views, wraps, moves and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>

#include "edata_buf.h"
#include "edata_test_util.h"

using namespace edata_test;

namespace {

// Builds n bytes holding 0, 1, 2 and so on, so a byte that is lost, doubled or out of order shows
// up in a comparison.
Bytes counting(size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), 0);
    return b;
}

// Counts chunks by following the next links from the head; the EdataBuf is the head chunk pointer
// itself, so a null buffer counts zero.
int chunks(const EdataBuf b) {
    int n = 0;
    for (const EdataChunk* c = b; c; c = c->next)
        n++;
    return n;
}

// 504 bytes fill exactly one chunk, as the first assertions show; the 505th byte opens a second
// chunk, which becomes the tail.
TEST(EdataBuf, AppendFillsChunksAndReadingReleasesThem) {
    Buf buf(counting(504));
    ASSERT_EQ(chunks(buf.b), 1);
    EXPECT_EQ(buf.b->write_pos, 504u);

    uint8_t one = 0xAB;
    edata_buf_append(&buf, &one, 1);
    ASSERT_EQ(chunks(buf.b), 2);
    EXPECT_EQ(buf.b->next->write_pos, 1u);
    EXPECT_EQ(buf.b->tail, buf.b->next);
    EXPECT_EQ(buf.available(), 505u);

    Bytes first(504);
    edata_buf_read(&buf, first.data(), first.size());
    EXPECT_EQ(first, counting(504));
    // The exhausted chunk stays until a read needs the next one.
    EXPECT_EQ(chunks(buf.b), 2);
    EXPECT_EQ(buf.b->read_pos, 504u);

    // Reading one more byte frees the drained head, so the second chunk becomes the head and is
    // its own tail.
    EXPECT_EQ(edata_buf_get_u8(&buf), 0xAB);
    ASSERT_EQ(chunks(buf.b), 1);
    EXPECT_EQ(buf.b->tail, buf.b);
    EXPECT_EQ(buf.available(), 0u);
}

// Asking for 10 bytes when only 9 are held copies none and consumes none, so dst keeps its 0xEE
// fill.
TEST(EdataBuf, ReadIsAllOrNothing) {
    Buf buf(counting(9));
    Bytes dst(10, 0xEE);
    edata_buf_read(&buf, dst.data(), 10);
    EXPECT_EQ(dst, Bytes(10, 0xEE));
    EXPECT_EQ(buf.available(), 9u);

    // A null buffer, by value or by pointer, is accepted: the zero-length read and the null read
    // leave dst as it was.
    EdataBuf empty = nullptr;
    edata_buf_read(&empty, dst.data(), 0);
    edata_buf_read(nullptr, dst.data(), 1);
    EXPECT_EQ(dst, Bytes(10, 0xEE));
}

TEST(EdataBuf, BigEndianValuesAcrossChunkBoundaries) {
    // Each value starts `offset` bytes before the end of the first chunk.
    for (unsigned offset : {1u, 2u, 3u, 504u}) {
        SCOPED_TRACE(offset);
        // With offset 1 the u32 has one byte in the first chunk and three in the second; offset
        // 504 means no padding at all.
        Buf buf{Bytes(504 - offset)};
        edata_buf_put_u32(&buf, 0x12345678);
        edata_buf_put_u64(&buf, 0x0102030405060708ull);
        edata_buf_put_u16(&buf, 0xBEEF);
        edata_buf_put_u8(&buf, 0x7F);
        Bytes skip(504 - offset);
        edata_buf_read(&buf, skip.data(), skip.size());
        // All 15 bytes come out most significant byte first, wherever the chunk boundary falls.
        EXPECT_EQ(hex_of(buf.bytes()), "123456780102030405060708beef7f");
        EXPECT_EQ(edata_buf_get_u32(&buf), 0x12345678u);
        EXPECT_EQ(edata_buf_get_u64(&buf), 0x0102030405060708ull);
        EXPECT_EQ(edata_buf_get_u16(&buf), 0xBEEF);
        EXPECT_EQ(edata_buf_get_u8(&buf), 0x7F);
    }
}

// Three bytes are too few for a u32 or a u64, so each returns 0 and leaves all three bytes, and
// the u16 that follows still reads the first two.
TEST(EdataBuf, GettersConsumeNothingWhenShort) {
    Buf buf(hex("01 02 03"));
    EXPECT_EQ(edata_buf_get_u32(&buf), 0u);
    EXPECT_EQ(edata_buf_get_u64(&buf), 0u);
    EXPECT_EQ(buf.available(), 3u);
    EXPECT_EQ(edata_buf_get_u16(&buf), 0x0102);
    EXPECT_EQ(edata_buf_get_u8(nullptr), 0);
}

// After the full first chunk is skipped, peek reads the byte in the second chunk; unlike get_u8,
// it neither consumes that byte nor releases the drained head.
TEST(EdataBuf, PeekLooksIntoTheNextChunk) {
    Buf buf{Bytes(504)};
    edata_buf_put_u8(&buf, 0x14);
    Bytes skip(504);
    edata_buf_read(&buf, skip.data(), skip.size());
    EXPECT_EQ(edata_buf_peek_u8(&buf), 0x14);
    EXPECT_EQ(buf.available(), 1u);
    EXPECT_EQ(chunks(buf.b), 2);

    EdataBuf empty = nullptr;
    EXPECT_EQ(edata_buf_peek_u8(&empty), 0);
    EXPECT_EQ(edata_buf_peek_u8(nullptr), 0);
}

// 700 bytes span two chunks, and 10 are read first so that the view starts in the middle of a
// chunk.
TEST(EdataBuf, ViewReadsWithoutConsumingTheSource) {
    Buf src(counting(700));
    Bytes skip(10);
    edata_buf_read(&src, skip.data(), skip.size());
    EdataChunk* head = src.b;

    // The view keeps its chunk header in caller storage; freeing it resets view to that storage
    // and leaves every source chunk and read position as it was.
    EdataChunk storage;
    EdataBuf view = &storage;
    edata_buf_view(&view, &src.b);
    edata_buf_put_u8(&src, 1); // appended after the view was made: not seen
    Bytes seen(690);
    edata_buf_read(&view, seen.data(), seen.size());
    const Bytes all = counting(700);
    EXPECT_EQ(seen, Bytes(all.begin() + 10, all.end()));
    EXPECT_EQ(view->available, 0u);

    edata_buf_free(&view);
    EXPECT_EQ(view, &storage);
    EXPECT_EQ(src.b, head);
    EXPECT_EQ(src.b->read_pos, 10u);
    EXPECT_EQ(src.available(), 691u);
    EXPECT_EQ(chunks(src.b), 2);
}

// A wrap reads the caller's bytes in place; writes to it are dropped, so available stays at 3.
TEST(EdataBuf, WrapReadsCallerMemoryInPlace) {
    const Bytes mem = hex("0a0b0c");
    EdataChunk storage;
    EdataBuf wrap = &storage;
    edata_buf_wrap(&wrap, mem.data(), mem.size());
    edata_buf_put_u8(&wrap, 0xFF); // borrowed: dropped
    EXPECT_EQ(wrap->available, 3u);
    EXPECT_EQ(edata_buf_get_u16(&wrap), 0x0a0b);
    EXPECT_EQ(edata_buf_get_u8(&wrap), 0x0c);

    struct Case {
        const void* mem;
        uint64_t len;
    } nulls[] = {{nullptr, 3}, {mem.data(), 0}, {mem.data(), 1ull << 32}};
    for (const Case& c : nulls) {
        EdataBuf w = &storage;
        edata_buf_wrap(&w, c.mem, c.len);
        EXPECT_EQ(w, nullptr) << c.len;
        uint8_t b = 0x55;
        edata_buf_read(&w, &b, 1);
        EXPECT_EQ(b, 0x55);
    }
}

// Moving 1000 bytes takes the whole first chunk of 504 and 496 bytes of the second, which keeps
// its last 8 bytes.
TEST(EdataBuf, MoveStepsThroughAndReleasesPassedChunks) {
    const Bytes all = counting(1200);
    Buf src(all);
    Buf dst;
    edata_buf_move(&dst, &src, 1000);
    EXPECT_EQ(dst.bytes(), Bytes(all.begin(), all.begin() + 1000));
    EXPECT_EQ(src.bytes(), Bytes(all.begin() + 1000, all.end()));
    // Of the chunks 504, 504 and 192 only the first was passed.
    EXPECT_EQ(chunks(src.b), 2);
}

TEST(EdataBuf, MoveNeverTakesMoreThanTheSourceHolds) {
    Buf src(counting(30));
    Buf dst;
    // A request for UINT64_MAX bytes is clamped to the 30 bytes held.
    edata_buf_move(&dst, &src, UINT64_MAX);
    EXPECT_EQ(dst.bytes(), counting(30));
    EXPECT_EQ(src.available(), 0u);

    // A null source, by value or by pointer, moves nothing.
    EdataBuf none = nullptr;
    edata_buf_move(&dst, &none, 5);
    edata_buf_move(&dst, nullptr, 5);
    edata_buf_move_all(&dst, &none);
    EXPECT_EQ(dst.available(), 30u);
}

TEST(EdataBuf, SaveAndLoadFiles) {
    std::string path = testing::TempDir() + "edata_buf_file.bin";
    Buf buf(counting(600));
    // Saving writes the bytes without consuming them.
    ASSERT_EQ(edata_buf_save_file(&buf.b, path.c_str()), 0);
    EXPECT_EQ(buf.available(), 600u);

    Buf back;
    ASSERT_EQ(edata_buf_load_file(&back, path.c_str()), 0);
    EXPECT_EQ(back.bytes(), counting(600));
    std::remove(path.c_str());

    // A file that does not exist, or a directory that does not exist, makes load and save return
    // -1.
    EXPECT_EQ(edata_buf_load_file(&back, (testing::TempDir() + "no/such/file").c_str()), -1);
    EXPECT_EQ(edata_buf_save_file(&buf.b, (testing::TempDir() + "no/such/dir/f").c_str()), -1);
}

TEST(EdataBuf, SaveReportsTheBytesWritten) {
    Buf buf(counting(600));
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    // save returns the number of bytes written, and load from the rewound file returns the number
    // of bytes read.
    EXPECT_EQ(edata_buf_save(&buf.b, f), 600u);
    rewind(f);
    Buf back;
    EXPECT_EQ(edata_buf_load(&back, f), 600u);
    fclose(f);
    EXPECT_EQ(back.bytes(), counting(600));
}

TEST(EdataBuf, HexDump) {
    Buf empty;
    // An empty buffer prints nothing; otherwise the bytes print as lowercase hex on one line
    // ending in a newline, and nothing is consumed.
    EXPECT_EQ(stderr_of([&] { edata_buf_hexdump(&empty); }), "");
    Buf two(hex("0aff"));
    EXPECT_EQ(stderr_of([&] { edata_buf_hexdump(&two); }), "0aff\n");
    EXPECT_EQ(two.available(), 2u);
}

} // namespace
