/* noise_new when memory runs out: every allocation the detector makes with
 * its own hands is failed in turn, and each time noise_new returns null
 * without leaking what it had already made (the sanitizer build checks the
 * leaks). The allocation functions are replaced (alloc_failure), so this
 * test has a program of its own. */
#include "noise_api.h"
#include "noise_detector.h"

#include <gtest/gtest.h>

#include "alloc_failure.h"

namespace {

TEST(NoiseNew, EachFailedAllocationGivesNull) {
    const long before = alloc_failure::count();
    NoiseDetector* whole = noise_new(nullptr);
    const long allocations = alloc_failure::count() - before;
    ASSERT_NE(whole, nullptr);
    noise_free(whole);
    ASSERT_GE(allocations, 8); // the record and its seven arrays

    const float block[512] = {};
    for (long i = 0; i < allocations; ++i) {
        SCOPED_TRACE(i);
        alloc_failure::arm(i);
        NoiseDetector* failed = noise_new(nullptr);
        const bool refused = alloc_failure::disarm();
        EXPECT_TRUE(refused);
        EXPECT_EQ(failed, nullptr);
    }
    NoiseDetector* again = noise_new(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(noise_process(again, block), 0);
    noise_free(again);
}

} // namespace
