// The packer edata_fmt and the printer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "edata_fmt.h"
#include "edata_test_util.h"

using namespace edata_test;
using namespace std::string_literals;

namespace {

// One edata_fmt call, the bytes it must pack and the exact stderr text it must print.
struct PackCase {
    const char* name;
    std::function<EdataBuf*()> pack;
    const char* bytes;
    std::string warning;
};

TEST(EdataFmt, PacksEachFormatCharacter) {
    static const unsigned u3[] = {1, 2, 3};
    static const int i2[] = {-1, 5};
    static const double d1[] = {0.5};
    static const char* s2[] = {"a", "bc"};
    const PackCase cases[] = {
        {"i u", [] { return edata_fmt("iu", -1, 2u); }, "01 00000004 ffffffff 02 00000004 00000002",
         ""},
        {"[u]", [] { return edata_fmt("[u]", u3, 3u); },
         "17 00000010 00000003 00000001 00000002 00000003", ""},
        {"f F", [] { return edata_fmt("fF", 0.5, 0.5); },
         "03 00000004 00008000 04 00000008 0000020000000000", ""},
        {"m I U", [] { return edata_fmt("mIU", 0x20100u, (int64_t)-2, (uint64_t)3); },
         "05 00000004 00020100 06 00000008 fffffffffffffffe 07 00000008 0000000000000003", ""},
        {"s *", [] { return edata_fmt("s*", "ab", "\x0a\xff", 2u); },
         "14 00000006 00000002 6162 15 00000006 00000002 0aff", ""},
        {"[i] [f] [F] [s]",
         [] { return edata_fmt("[i][f][F][s]", i2, 2u, d1, 1u, d1, 1u, s2, 2u); },
         "16 0000000c 00000002 ffffffff 00000005 18 00000008 00000001 00008000"
         " 19 0000000c 00000001 0000020000000000 1a 0000000f 00000002 00000001 61 00000002 6263",
         ""},
        {"empty format", [] { return edata_fmt(""); }, "", ""},
        {"[x] consumes nothing", [] { return edata_fmt("[x]u", 9u); }, "02 00000004 00000009", ""},
        {"unclosed array drops what was packed", [] { return edata_fmt("i[u", 1); }, "",
         "warning: ignoring malformed edata_fmt array: u\n"},
        // The format ends right after "[": nothing past its terminator is read.
        {"[ at the end", [] { return edata_fmt("i[", 1); }, "",
         "warning: ignoring malformed edata_fmt array: \0\n"s},
        {"unknown character drops what was packed", [] { return edata_fmt("iq", 1); }, "",
         "warning: skipped unknown efmt char: q\n"},
    };
    // stderr_of captures what the packer prints; edata_fmt returns a buffer for every case,
    // malformed formats included.
    for (const PackCase& c : cases) {
        EdataBuf* out = nullptr;
        std::string err = stderr_of([&] { out = c.pack(); });
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(hex_of(view_bytes(out)), hex_of(hex(c.bytes))) << c.name;
        EXPECT_EQ(err, c.warning) << c.name;
    }
}

// Each call on a thread returns that thread's single buffer, emptied and refilled, so first and
// second are the same pointer and hold only the i32 2.
TEST(EdataFmt, OneBufferPerThreadRefilledByEachCall) {
    EdataBuf* first = edata_fmt("u", 1u);
    EdataBuf* second = edata_fmt("i", 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hex_of(view_bytes(first)), "010000000400000002");

    EdataBuf* other = nullptr;
    // Another thread gets a buffer of its own, and filling it leaves this thread's bytes as they
    // were.
    std::thread t([&] {
        other = edata_fmt("u", 3u);
        EXPECT_EQ(hex_of(view_bytes(other)), "020000000400000003");
    });
    t.join();
    EXPECT_NE(other, first);
    EXPECT_EQ(hex_of(view_bytes(first)), "010000000400000002");

    // Moving the bytes out leaves the packer's buffer empty, not freed.
    Buf taken;
    edata_buf_move_all(&taken, first);
    EXPECT_EQ(taken.available(), 9u);
    EXPECT_EQ(view_bytes(first).size(), 0u);
}

struct PrintCase {
    const char* name;
    const char* payload;
    const char* lines;
    // What edata_print_next returns: 0 after a line printed in full and -1 on failure.
    int result;
    uint64_t left; // bytes not consumed
};

TEST(EdataPrinter, OneLinePerElement) {
    // Some marks take the elements after them as their body: pair and point2d take two, point3d
    // three, keyval a u32 and a text, sttype four and stcol five. A missing body element prints as
    // 0 or "", and the call returns -1 for a missing pair or point value but 0 for keyval's
    // missing text. The column mark takes only its u32, leaving the 9-byte i32 after it.
    const PrintCase cases[] = {
        {"u32", "02 00000004 000000ff", "u32=0xff\n", 0, 0},
        {"u32 0", "02 00000004 00000000", "u32=0\n", 0, 0},
        {"i32", "01 00000004 fffffffe", "i32=-2\n", 0, 0},
        {"f16", "03 00000004 00018000", "f16=1.500000\n", 0, 0},
        {"f42", "04 00000008 fffffc0000000000", "f42=-1.000000\n", 0, 0},
        {"i64", "06 00000008 8000000000000000", "i64=-9223372036854775808\n", 0, 0},
        {"u64", "07 00000008 00000000000000ff", "u64=0xff\n", 0, 0},
        {"str", "14 00000006 00000002 6162", "str=\"ab\"\n", 0, 0},
        {"bytes", "15 00000006 00000002 0aff", "bytes[2]=0aff\n", 0, 0},
        {"empty i32 array", "16 00000004 00000000", "i32arr=[]\n", 0, 0},
        {"u32 array", "17 0000000c 00000002 ffffffff 00000001", "u32arr=[4294967295, 1]\n", 0, 0},
        {"f16 array", "18 00000008 00000001 00008000", "fixarr=[0.500000]\n", 0, 0},
        {"str array", "1a 0000000f 00000002 00000001 61 00000002 6263",
         "strarr=[\n  0=\"a\",\n  1=\"bc\",\n]\n", 0, 0},
        {"list mark", "05 00000004 00030100", "list=3\n", 0, 0},
        {"row mark", "05 00000004 ffff0bb8", "row=-1\n", 0, 0},
        {"column: the cell prints on its own",
         "05 00000004 00020bb9 02 00000004 00000005 01 00000004 00000007", "col=5\n", 0, 9},
        {"point2d",
         "05 00000004 00021f40 04 00000008 0000040000000000 04 00000008 0000020000000000",
         "point2d={1.000000, 0.500000}\n", 0, 0},
        {"point2d cut short", "05 00000004 00021f40 04 00000008 0000040000000000",
         "point2d={1.000000, 0.000000}\n", -1, 0},
        {"point3d_f",
         "05 00000004 00031f42 03 00000004 00010000 03 00000004 00020000 03 00000004 00030000",
         "point3d={1.000000, 2.000000, 3.000000}\n", 0, 0},
        {"keyval", "05 00000004 00022710 02 00000004 000003e8 14 00000005 00000001 76",
         "kv=1000:\"v\"\n", 0, 0},
        {"keyval without its text", "05 00000004 00022710 02 00000004 000003e8", "kv=1000:\"\"\n",
         0, 0},
        {"pair", "05 00000004 00022af8 02 00000004 00000001 02 00000004 00000002", "pair={1, 2}\n",
         0, 0},
        {"pair cut short", "05 00000004 00022af8 02 00000004 00000001", "pair={1, 0}\n", -1, 0},
        {"sttype",
         "05 00000004 00041389 02 00000004 00000004 14 00000005 00000001 6e 14 00000004 00000000"
         " 02 00000004 00000009",
         "sttype={id=4 name=\"n\" \"\" 9}\n", 0, 0},
        {"stcol",
         "05 00000004 00051388 02 00000004 00000001 14 00000004 00000000 14 00000004 00000000"
         " 02 00000004 00000002 02 00000004 00000003",
         "stcol={col=1 name=\"\" \"\" 2 3}\n", 0, 0},
        {"ext", "05 00000004 00042328", "ext\n", 0, 0},
        {"unknown mark", "05 00000004 00001234", "unknown mark=0x1234\n", 0, 0},
        {"undefined type", "09 00000004 00000001", "", -1, 9},
        {"end of data", "", "", -1, 0},
    };
    // r starts at 99 so that a call which never assigns it is caught.
    for (const PrintCase& c : cases) {
        Buf buf(hex(c.payload));
        int r = 99;
        EXPECT_EQ(stderr_of([&] { r = edata_print_next(&buf); }), c.lines) << c.name;
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(buf.available(), c.left) << c.name;
    }
}

// edata_dump prints the elements in turn and returns -1 once none is left; the buffer keeps its
// bytes, so 27 remain available.
TEST(EdataPrinter, DumpPrintsEveryElementWithoutConsuming) {
    Buf empty;
    int r = 0;
    EXPECT_EQ(stderr_of([&] { r = edata_dump(&empty.b); }), "");
    EXPECT_EQ(r, -1);

    Buf three(hex("02 00000004 00000001 02 00000004 00000002 02 00000004 00000003"));
    EXPECT_EQ(stderr_of([&] { r = edata_dump(&three.b); }), "u32=0x1\nu32=0x2\nu32=0x3\n");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(three.available(), 27u);

    // The dump stops at a pair mark whose body does not read.
    Buf cut(
        hex("05 00000004 00022af8 02 00000004 00000001 01 00000004 00000007 02 00000004 00000009"));
    // The pair's second body element is an i32 where a u32 is read, so it prints as 0, and the u32
    // 9 after it is never printed.
    EXPECT_EQ(stderr_of([&] { r = edata_dump(&cut.b); }), "pair={1, 0}\n");
}

} // namespace
