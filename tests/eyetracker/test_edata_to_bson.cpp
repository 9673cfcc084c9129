// edata to BSON: one case per type and mark, the grouping of lists, rows and
// columns, the exact bytes of small documents, and the limits that keep
// hostile payloads from exhausting the stack or memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "edata_test_util.h"
#include "edata_to_bson.h"

using namespace edata_test;

namespace {

// Runs the converter on the buffer, renders the returned BSON bytes as compact text with bson_text
// and frees them with bson_free, so each case compares plain text rather than bytes.
std::string convert(EdataBuf* buf) {
    uint32_t len = 0;
    uint8_t* bytes = edata_to_bson_buf(buf, &len);
    std::string text = bson_text(bytes, len);
    bson_free(bytes);
    return text;
}

// Packs the id into the upper 16 bits above the list mark, e.g. list(3) is 3 << 16 |
// EDATA_MARK_LIST; list(0x8000) comes out as id -32768, so the converter reads those 16 bits as
// signed.
uint32_t list(int id) {
    return (uint32_t)id << 16 | EDATA_MARK_LIST;
}
// Same packing as list, with the row mark in the low bits.
uint32_t row(int id) {
    return (uint32_t)id << 16 | EDATA_MARK_ROW;
}

// One conversion case: build fills a fresh buffer, doc is the expected text, and err is the
// expected stderr, empty by default so every case without it must convert silently.
struct Case {
    const char* name;
    std::function<void(EdataBuf*)> build;
    const char* doc;
    const char* err = "";
};

TEST(EdataToBson, EveryTypeAndMark) {
    // Static storage lets the capture-less build lambdas below use these arrays directly.
    static const int32_t i32s[] = {1, -2};
    static const uint32_t u32s[] = {0xFFFFFFFF, 3};
    static const double fixed[] = {0.5, -1.0};
    static const char* texts[] = {"a", ""};
    const Case cases[] = {
        {"empty", [](EdataBuf*) {}, "{$data:[]}"},
        {"i32", [](EdataBuf* b) { edata_put_i32(b, -5); }, "{$data:[-5]}"},
        {"u32 keeps its bits", [](EdataBuf* b) { edata_put_u32(b, 0xFFFFFFFF); }, "{$data:[-1]}"},
        {"f16", [](EdataBuf* b) { edata_buf_append(b, hex("03 00000004 ffff0000").data(), 9); },
         "{$data:[-1.0]}"},
        {"f42", [](EdataBuf* b) { edata_put_f42(b, 1.0); }, "{$data:[1.0]}"},
        {"i64", [](EdataBuf* b) { edata_put_i64(b, -7); }, "{$data:[-7L]}"},
        {"u64 keeps its bits", [](EdataBuf* b) { edata_put_u64(b, 1ull << 63); },
         "{$data:[-9223372036854775808L]}"},
        {"str cut at its zero byte",
         [](EdataBuf* b) { edata_buf_append(b, hex("14 00000007 00000003 610062").data(), 12); },
         "{$data:[\"a\"]}"},
        // Device text is passed on as it came, valid UTF-8 or not.
        {"str that is not UTF-8", [](EdataBuf* b) { edata_put_str(b, "\xff\xfe"); },
         "{$data:[\"\xff\xfe\"]}"},
        {"bytes", [](EdataBuf* b) { edata_put_bytes(b, "\x0a\xff", 2); }, "{$data:[bin(0aff)]}"},
        {"bytes empty", [](EdataBuf* b) { edata_put_bytes(b, "", 0); }, "{$data:[bin()]}"},
        {"i32 array", [](EdataBuf* b) { edata_put_i32_array(b, i32s, 2); },
         "{$data:[{$i32[]:[1,-2]}]}"},
        {"u32 array", [](EdataBuf* b) { edata_put_u32_array(b, u32s, 2); },
         "{$data:[{$u32[]:[-1,3]}]}"},
        {"u32 array empty", [](EdataBuf* b) { edata_put_u32_array(b, nullptr, 0); },
         "{$data:[{$u32[]:[]}]}"},
        {"f16 array", [](EdataBuf* b) { edata_put_f16_array(b, fixed, 2); },
         "{$data:[{$f16[]:[0.5,-1.0]}]}"},
        {"f42 array", [](EdataBuf* b) { edata_put_f42_array(b, fixed, 1); },
         "{$data:[{$f42[]:[0.5]}]}"},
        {"str array", [](EdataBuf* b) { edata_put_str_array(b, texts, 2); },
         "{$data:[{$str[]:[\"a\",\"\"]}]}"},
        {"list takes everything after it",
         [](EdataBuf* b) {
             // A list mark takes every record after it up to the end, so 1 and 2 become its items
             // rather than its siblings.
             edata_put_mark(b, list(3));
             edata_put_u32(b, 1);
             edata_put_u32(b, 2);
         },
         "{$data:[{$list:[1,2],id:3}]}"},
        {"list id is signed", [](EdataBuf* b) { edata_put_mark(b, list(0x8000)); },
         "{$data:[{$list:[],id:-32768}]}"},
        {"lists nest",
         [](EdataBuf* b) {
             // The 1 before the first mark stays at the top level; list 6 lands inside list 5
             // because list 5 takes everything that follows it, including list 6.
             edata_put_u32(b, 1);
             edata_put_mark(b, list(5));
             edata_put_mark(b, list(6));
             edata_put_u32(b, 2);
         },
         "{$data:[1,{$list:[{$list:[2],id:6}],id:5}]}"},
        {"rows: a table of rows",
         [](EdataBuf* b) {
             // The first row mark opens the table (id 7); each later row mark starts a row inside
             // it beside the one before, so 11 and 12 belong to row 1 and 13 to row 2.
             edata_put_mark(b, row(7));
             edata_put_u32(b, 10);
             edata_put_mark(b, row(1));
             edata_put_u32(b, 11);
             edata_put_u32(b, 12);
             edata_put_mark(b, row(2));
             edata_put_u32(b, 13);
         },
         "{$data:[{$row:[10,{$row:[11,12],id:1},{$row:[13],id:2}],id:7}]}"},
        {"rows: a fourth row mark opens the next row beside",
         [](EdataBuf* b) {
             // Rows 1, 2 and 3 come out as siblings inside row 7; the two empty ones show that a
             // row mark directly after another still closes the earlier row.
             edata_put_mark(b, row(7));
             edata_put_u32(b, 10);
             edata_put_mark(b, row(1));
             edata_put_mark(b, row(2));
             edata_put_mark(b, row(3));
             edata_put_u32(b, 13);
         },
         "{$data:[{$row:[10,{$row:[],id:1},{$row:[],id:2},{$row:[13],id:3}],id:7}]}"},
        {"column gives the next element its key",
         [](EdataBuf* b) {
             // The u32 after the column mark is its number, and the next element is keyed one less
             // (3 gives key 2 for 5); the element after that, 6, shows key 0.
             edata_put_mark(b, EDATA_MARK_COL);
             edata_put_u32(b, 3);
             edata_put_u32(b, 5);
             edata_put_u32(b, 6);
         },
         "{$data:[2=5,0=6]}"},
        {"column 0 keys its element 2^32-1",
         [](EdataBuf* b) {
             // Column 0 minus one wraps around in 32 bits, so the string is keyed 4294967295.
             edata_put_mark(b, EDATA_MARK_COL);
             edata_put_u32(b, 0);
             edata_put_str(b, "v");
         },
         "{$data:[4294967295=\"v\"]}"},
        {"column without its number ends the array",
         [](EdataBuf* b) {
             // An i32 where the column's u32 belongs ends the whole array, so the 5 after it is
             // not read either.
             edata_put_mark(b, EDATA_MARK_COL);
             edata_put_i32(b, 3);
             edata_put_u32(b, 5);
         },
         "{$data:[]}"},
        {"point2d",
         [](EdataBuf* b) {
             // Two f42 records after the mark become x and y.
             edata_put_mark(b, EDATA_MARK_POINT2D);
             edata_put_f42(b, 1.5);
             edata_put_f42(b, -2.0);
         },
         "{$data:[{$point2d:{x:1.5,y:-2.0}}]}"},
        {"point2d cut short: zero, and the array ends",
         [](EdataBuf* b) {
             // A u32 where y belongs gives y 0.0 and ends the array, so neither 9 nor 10 appears.
             edata_put_mark(b, EDATA_MARK_POINT2D);
             edata_put_f42(b, 1.5);
             edata_put_u32(b, 9);
             edata_put_u32(b, 10);
         },
         "{$data:[{$point2d:{x:1.5,y:0.0}}]}"},
        {"point3d",
         [](EdataBuf* b) {
             edata_put_mark(b, EDATA_MARK_POINT3D);
             for (double v : {1.0, 2.0, 3.0})
                 edata_put_f42(b, v);
         },
         "{$data:[{$point3d:{x:1.0,y:2.0,z:3.0}}]}"},
        {"point3d_f",
         [](EdataBuf* b) {
             // The _f variant reads its three coordinates from f16 records instead of f42.
             edata_put_mark(b, EDATA_MARK_POINT3D_F);
             for (double v : {0.5, 0.25, -4.0})
                 edata_put_f16(b, v);
         },
         "{$data:[{$point3d_f:{x:0.5,y:0.25,z:-4.0}}]}"},
        {"keyval",
         [](EdataBuf* b) {
             // A u32 key followed by a string value.
             edata_put_mark(b, EDATA_MARK_KEYVAL);
             edata_put_u32(b, 1000);
             edata_put_str(b, "text");
         },
         "{$data:[{$keyval:{1000:\"text\"}}]}"},
        {"keyval cut short goes on",
         [](EdataBuf* b) {
             // A u32 where the string belongs leaves the value empty, and no separate 5 appears in
             // the expected output.
             edata_put_mark(b, EDATA_MARK_KEYVAL);
             edata_put_u32(b, 4);
             edata_put_u32(b, 5);
         },
         "{$data:[{$keyval:{4:\"\"}}]}"},
        {"pair",
         [](EdataBuf* b) {
             edata_put_mark(b, EDATA_MARK_PAIR);
             edata_put_u32(b, 1);
             edata_put_u32(b, 2);
         },
         "{$data:[{$pair:{a:1,b:2}}]}"},
        {"sttype",
         [](EdataBuf* b) {
             // The u32 0xFFFFFFFF in unk2 is shown as -1, keeping its bits as the plain u32 case
             // does.
             edata_put_mark(b, EDATA_MARK_STTYPE);
             edata_put_u32(b, 4);
             edata_put_str(b, "gaze");
             edata_put_str(b, "x");
             edata_put_u32(b, 0xFFFFFFFF);
         },
         "{$data:[{$sttype:{id:4,name:\"gaze\",unk1:\"x\",unk2:-1}}]}"},
        {"stcol with missing fields",
         [](EdataBuf* b) {
             // With only the column number present, the missing strings default to empty and the
             // missing numbers to 0.
             edata_put_mark(b, EDATA_MARK_STCOL);
             edata_put_u32(b, 2);
         },
         "{$data:[{$stcol:{col:2,name:\"\",unk1:\"\",unk2:0,unk3:0}}]}"},
        {"ext is empty and what follows is ordinary",
         [](EdataBuf* b) {
             // The ext mark yields an empty document and consumes nothing, so the 5 stays an
             // ordinary item.
             edata_put_mark(b, EDATA_MARK_EXT);
             edata_put_u32(b, 5);
         },
         "{$data:[{$ext:{}},5]}"},
        {"unknown mark takes its number",
         [](EdataBuf* b) {
             // A mark number the converter does not know is reported on stderr in hex (3 << 16 |
             // 3001 is 0x30bb9), and conversion continues.
             edata_put_mark(b, 3u << 16 | 3001);
             edata_put_u32(b, 5);
         },
         "{$data:[1=5]}", "unknown mark=0x30bb9\n"},
        {"unknown mark 0", [](EdataBuf* b) { edata_put_mark(b, 0); }, "{$data:[]}",
         "unknown mark=0\n"},
        // An undefined type code ends every level: nothing after it is read.
        {"undefined type inside a list",
         [](EdataBuf* b) {
             // The raw record appended after 1 carries a type code the converter does not define,
             // so the list closes with [1] and the u32 2 after it never appears.
             edata_put_mark(b, list(1));
             edata_put_u32(b, 1);
             edata_buf_append(b, hex("09 00000004 00000000").data(), 9);
             edata_put_u32(b, 2);
         },
         "{$data:[{$list:[1],id:1}]}"},
        {"text longer than the payload",
         [](EdataBuf* b) {
             // The appended string record states lengths far beyond the bytes that follow it, so
             // only the 1 before it survives.
             edata_put_u32(b, 1);
             edata_buf_append(b, hex("14 fffffff0 ffffffec 6162").data(), 11);
         },
         "{$data:[1]}"},
    };
    // Each case gets its own fresh buffer; stderr_of captures what the converter writes to stderr
    // while convert runs, and the case name labels any failure.
    for (const Case& c : cases) {
        Buf buf;
        c.build(&buf);
        std::string doc;
        EXPECT_EQ(stderr_of([&] { doc = convert(&buf); }), c.err) << c.name;
        EXPECT_EQ(doc, c.doc) << c.name;
    }
}

TEST(EdataToBson, ExactBytesOfSmallDocuments) {
    // A null handle, an empty buffer, and a four-byte buffer (shorter than the 9-byte smallest
    // record above) must all give these same 17 bytes.
    const std::string empty = hex_of(hex("11 00 00 00 04 24 64 61 74 61 00 05 00 00 00 00 00"));
    Buf none;
    Buf short4(hex("02000000"));
    EdataBuf* handles[] = {nullptr, &none, &short4};
    for (EdataBuf* h : handles) {
        uint32_t len = 0;
        uint8_t* bytes = edata_to_bson_buf(h, &len);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(hex_of(Bytes(bytes, bytes + len)), empty);
        EXPECT_EQ(len, 17u);
        bson_free(bytes);
    }

    // A single u32 7 grows the document to 24 bytes.
    Buf seven;
    edata_put_u32(&seven, 7);
    uint32_t len = 0;
    uint8_t* bytes = edata_to_bson_buf(&seven, &len);
    EXPECT_EQ(
        hex_of(Bytes(bytes, bytes + len)),
        hex_of(hex("18 00 00 00 04 24 64 61 74 61 00 0C 00 00 00 10 30 00 07 00 00 00 00 00")));
    bson_free(bytes);
    // A null length pointer must still produce a document.
    bytes = edata_to_bson_buf(&seven, nullptr);
    EXPECT_NE(bytes, nullptr);
    bson_free(bytes);
}

TEST(EdataToBson, SourceIsUnchangedAndConvertsAgainTheSame) {
    // Reading 500 bytes first moves the head chunk's read position to 500, so the records appended
    // after them start past consumed data.
    Buf buf{Bytes(500)};
    Bytes skip(500);
    edata_buf_read(&buf, skip.data(), skip.size());
    edata_put_mark(&buf, list(2));
    edata_put_str(&buf, "across a chunk boundary");
    edata_put_f42(&buf, 0.125);
    const EdataChunk* head = buf.b;
    const Bytes before = buf.bytes();

    std::string first = convert(&buf);
    EXPECT_EQ(first, "{$data:[{$list:[\"across a chunk boundary\",0.125],id:2}]}");
    // A second conversion giving the same text, together with the unchanged head, read position
    // and bytes checked below, shows that conversion only reads and never consumes the buffer.
    EXPECT_EQ(convert(&buf), first);
    EXPECT_EQ(buf.b, head);
    EXPECT_EQ(buf.b->read_pos, 500u);
    EXPECT_EQ(buf.bytes(), before);
}

TEST(EdataToBson, DocumentForCallersThatAddFields) {
    Buf buf;
    edata_put_u32(&buf, 1);
    // edata_to_bson_doc returns a bson_t that BsonPtr owns, and fields appended to it appear after
    // $data.
    BsonPtr doc(edata_to_bson_doc(&buf));
    EXPECT_TRUE(BSON_APPEND_BOOL(doc.get(), "success", true));
    EXPECT_EQ(bson_text(doc.get()), "{$data:[1],success:true}");
}

// A rendering counts as well formed here when it contains no '<' character.
bool well_formed(const std::string& text) {
    return text.find('<') == std::string::npos;
}

// n nested lists, the innermost holding u32 1, then u32 2 at the top.
void nested_lists(EdataBuf* b, int n) {
    for (int i = 0; i < n; i++)
        edata_put_mark(b, list(i));
    // The 1 sits in the innermost list, so finding "[1]" in the output proves every level was
    // converted.
    edata_put_u32(b, 1);
}

TEST(EdataToBson, NestingStopsAtItsLimitWithAWellFormedDocument) {
    Buf deep_enough;
    // Exactly EDATA_BSON_MAX_DEPTH levels must still convert fully, with nothing on stderr.
    nested_lists(&deep_enough, EDATA_BSON_MAX_DEPTH);
    std::string ok;
    EXPECT_EQ(stderr_of([&] { ok = convert(&deep_enough); }), "");
    EXPECT_NE(ok.find("[1]"), std::string::npos);

    struct Deep {
        const char* name;
        std::function<void(EdataBuf*)> build;
    } cases[] = {
        {"lists", [](EdataBuf* b) { nested_lists(b, EDATA_BSON_MAX_DEPTH + 1); }},
        {"lists, far deeper", [](EdataBuf* b) { nested_lists(b, 200000); }},
        {"column chains",
         [](EdataBuf* b) {
             // Each column mark followed by its number counts as one more nesting level, so this
             // chain exceeds the limit just as the lists do.
             for (int i = 0; i < 200000; i++) {
                 edata_put_mark(b, EDATA_MARK_COL);
                 edata_put_u32(b, 1);
             }
             edata_put_u32(b, 1);
         }},
        {"rows between lists",
         [](EdataBuf* b) {
             // Alternating row and list marks nest, each list inside the row before it, so this
             // also runs far past the limit.
             for (int i = 0; i < 100000; i++) {
                 edata_put_mark(b, row(1));
                 edata_put_mark(b, list(2));
             }
         }},
    };
    for (const Deep& c : cases) {
        Buf buf;
        c.build(&buf);
        std::string doc;
        // Every over-deep input must report the 64-level limit once, still produce a well-formed
        // document, and drop the innermost 1.
        EXPECT_EQ(stderr_of([&] { doc = convert(&buf); }),
                  "edata: payload nested deeper than 64 levels; conversion stopped\n")
            << c.name;
        EXPECT_TRUE(well_formed(doc)) << c.name;
        EXPECT_EQ(doc.find("[1]"), std::string::npos) << c.name;
    }
}

TEST(EdataToBson, LongTablesCostNoStack) {
    // Every row after the first is converted after the one before it
    // closed: a loop, not a call per row.
    const int rows = 300000;
    Buf buf;
    // Row 0 opens the table; each row(1) after it becomes a sibling row holding one u32, so the
    // table ends up with exactly `rows` items.
    edata_put_mark(&buf, row(0));
    for (int i = 0; i < rows; i++) {
        edata_put_mark(&buf, row(1));
        edata_put_u32(&buf, (uint32_t)i);
    }
    BsonPtr doc(edata_to_bson_doc(&buf));
    bson_iter_t it, table;
    ASSERT_TRUE(bson_iter_init(&it, doc.get()));
    // The path reaches the array of the first top-level item's $row, which holds the rows of the
    // table.
    ASSERT_TRUE(bson_iter_find_descendant(&it, "$data.0.$row", &table));
    bson_iter_t item;
    ASSERT_TRUE(bson_iter_recurse(&table, &item));
    int n = 0;
    // bson_iter_next walks only the direct items of the table, so n counts rows, not the values
    // inside them.
    while (bson_iter_next(&item))
        n++;
    EXPECT_EQ(n, rows);
}

} // namespace
