/* Per-thread bump arena of the automaton compiler.
 *
 * Every container the compiler builds takes its memory from the arena of the
 * call it belongs to. Allocation bumps a pointer inside a 2 MiB chunk;
 * freeing a block does nothing; the whole arena goes back at once when the
 * call ends. Chunks then return to a process-wide pool and serve later calls
 * on any thread; they are never given back to the system, so steady use makes
 * no system allocation. Blocks larger than a chunk get a zero-filled
 * allocation of their own (calloc: untouched pages stay lazy).
 *
 * The arenas of one thread form a stack: a compile reached again on the same
 * thread (script code run while the outer call reads its input) works in an
 * arena of its own above the outer one.
 *
 * Lock: chunk_pool_mutex guards the pool and is held only while chunk
 * addresses move; a new chunk is obtained from the system outside it. */
#ifndef ORMIX_GRAMMAR_ARENA_H
#define ORMIX_GRAMMAR_ARENA_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

constexpr uint64_t kArenaChunkSize = 2097152; // bytes
constexpr uint64_t kArenaAlign = 16;          // bytes

struct Arena {
    std::vector<char*> chunks;       // in order of use; the last is current
    std::vector<void*> large_blocks; // blocks over one chunk, each its own calloc
    uint64_t used = 0;               // bytes taken from the current chunk

    // Pushes an empty arena on the calling thread's stack.
    static void push();
    // n bytes aligned to 16 from the thread's top arena. Throws std::bad_alloc
    // when the thread has no arena or memory runs out.
    static void* allocate(uint64_t n);
    // Gives the top arena's chunks to the pool, frees its large blocks and pops
    // it. Requires: the thread has an arena.
    static void release();
    // The thread's top arena, or null.
    static Arena* current();
};

// Fault injection for tests: the n-th allocation from now on on the calling
// thread throws std::bad_alloc, as if memory had run out (0: never).
void arena_fail_after(uint64_t n);

class ArenaScope {
  public:
    ArenaScope() { Arena::push(); }
    ~ArenaScope() { Arena::release(); }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;
};

// Standard allocator over the thread's top arena; deallocate does nothing.
template <class T> struct ArenaAllocator {
    using value_type = T;
    ArenaAllocator() noexcept = default;
    template <class U> ArenaAllocator(const ArenaAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(Arena::allocate(n * sizeof(T)));
    }
    void deallocate(T*, size_t) noexcept {}
    template <class U> bool operator==(const ArenaAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const ArenaAllocator<U>&) const noexcept { return false; }
};

template <class T> using ArenaVector = std::vector<T, ArenaAllocator<T>>;
using ArenaString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;

#endif
