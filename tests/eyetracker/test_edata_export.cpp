// What the scripts reach through libormix: edata_to_bson_buf, and
// bson_free to release its result, found through the library's handle (the
// latter comes from libbson, which libormix loads).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "edata_api.h"

TEST(EdataExport, ScriptsFindTheConverterAndItsRelease) {
    void* lib = dlopen(ORMIX_PROGRAM_DIR "/libormix.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto convert = (decltype(&edata_to_bson_buf))dlsym(lib, "edata_to_bson_buf");
    auto release = (void (*)(void*))dlsym(lib, "bson_free");
    auto c_free = (void (*)(void*))dlsym(lib, "free");
    ASSERT_NE(convert, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_NE(c_free, nullptr);
    // The internals of the codec stay hidden.
    EXPECT_EQ(dlsym(lib, "edata_to_bson_doc"), nullptr);
    EXPECT_EQ(dlsym(lib, "edata_buf_append"), nullptr);

    uint32_t len = 0;
    uint8_t* bytes = convert(nullptr, &len);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(len, 17u);
    EXPECT_EQ(memcmp(bytes + 5, "$data", 6), 0);
    release(bytes);
    dlclose(lib);
}
