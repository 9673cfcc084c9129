/* The per-thread arena: bump allocation, chunk reuse across threads, nested
 * arenas. */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "arena.h"

namespace {

// Turns pointers into integers so their distance can be subtracted.
uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Each one-byte request takes a 16-byte slot, so a starts exactly at the chunk, b is 16 bytes
// later and used reaches 32.
TEST(Arena, SmallBlocksAreBumpedSixteenBytesApartFromTheChunkStart) {
    ArenaScope scope;
    void* a = Arena::allocate(1);
    void* b = Arena::allocate(1);
    Arena* arena = Arena::current();
    ASSERT_EQ(arena->chunks.size(), 1u);
    EXPECT_EQ(a, arena->chunks[0]);
    EXPECT_EQ(addr(b) - addr(a), 16u);
    EXPECT_EQ(arena->used, 32u);
}

TEST(Arena, ZeroBytesReturnTheBumpPositionAndTakeNothing) {
    ArenaScope scope;
    char* a = static_cast<char*>(Arena::allocate(40));
    void* z = Arena::allocate(0);
    // A 40-byte request rounds up to 48. A zero-byte request returns the next free position
    // without moving it.
    EXPECT_EQ(z, a + 48);
    EXPECT_EQ(Arena::current()->used, 48u);
}

TEST(Arena, AWholeChunkComesFromAChunkAndOneByteMoreIsALargeBlock) {
    ArenaScope scope;
    Arena* arena = Arena::current();
    // The current chunk is untouched: the whole block fits in it.
    Arena::allocate(0);
    void* whole = Arena::allocate(kArenaChunkSize);
    ASSERT_EQ(arena->chunks.size(), 1u);
    EXPECT_EQ(whole, arena->chunks[0]);
    // The chunk is full now: the next whole chunk takes a fresh one.
    void* second = Arena::allocate(kArenaChunkSize);
    ASSERT_EQ(arena->chunks.size(), 2u);
    EXPECT_EQ(second, arena->chunks[1]);

    uint64_t used = arena->used;
    // A request above kArenaChunkSize goes to large_blocks. It leaves used and the chunk count
    // alone, and it comes back zeroed at both ends.
    auto* large = static_cast<unsigned char*>(Arena::allocate(kArenaChunkSize + 1));
    EXPECT_EQ(arena->used, used);
    EXPECT_EQ(arena->chunks.size(), 2u);
    ASSERT_EQ(arena->large_blocks.size(), 1u);
    EXPECT_EQ(arena->large_blocks[0], large);
    EXPECT_EQ(large[0], 0);
    EXPECT_EQ(large[kArenaChunkSize], 0);
}

TEST(Arena, AReleasedArenaHandsItsLastChunkToTheNextCallOnAnyThread) {
    char* chunks[3];
    {
        ArenaScope scope;
        for (char*& c : chunks)
            c = static_cast<char*>(Arena::allocate(kArenaChunkSize));
        ASSERT_EQ(Arena::current()->chunks.size(), 3u);
    }
    void* first = nullptr;
    void* second = nullptr;
    std::thread other([&] {
        ArenaScope scope;
        first = Arena::allocate(1);
        second = Arena::allocate(kArenaChunkSize);
    });
    other.join();
    // The released chunks are kept. The other thread's first byte lands at the start of the last
    // one, chunks[2]. Because that chunk now has a byte in use, the following whole-chunk request
    // takes chunks[1].
    EXPECT_EQ(first, chunks[2]);
    EXPECT_EQ(second, chunks[1]);
}

TEST(Arena, NestedArenasLeaveTheOuterOneAsItWas) {
    ArenaScope outer;
    Arena* outer_arena = Arena::current();
    Arena::allocate(100);
    uint64_t used = outer_arena->used;
    {
        ArenaScope inner;
        // The inner scope installs its own arena. Once it closes, current goes back to the outer
        // arena, and the inner 1000 bytes do not change the outer arena's used count.
        EXPECT_NE(Arena::current(), outer_arena);
        Arena::allocate(1000);
    }
    EXPECT_EQ(Arena::current(), outer_arena);
    EXPECT_EQ(outer_arena->used, used);
}

TEST(Arena, AllocatingWithoutAnArenaThrows) {
    // Outside any ArenaScope there is no current arena. Both direct allocation and ArenaVector
    // growth then throw std::bad_alloc.
    ASSERT_EQ(Arena::current(), nullptr);
    EXPECT_THROW(Arena::allocate(8), std::bad_alloc);
    ArenaVector<int> v;
    EXPECT_THROW(v.push_back(1), std::bad_alloc);
}

} // namespace
