/* Per-thread arena: bump allocation in pooled 2 MiB chunks (see arena.h). */
#include "arena.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// The pool and its mutex are never destroyed: script threads may still be
// compiling while the process exits, after static destructors have run.
struct ChunkPool {
    std::mutex mutex;
    std::vector<char*> free_chunks; // guarded by mutex; used as a stack
};

ChunkPool& chunk_pool() {
    static ChunkPool* pool = new ChunkPool;
    return *pool;
}

thread_local uint64_t fail_countdown = 0; // see arena_fail_after

std::vector<Arena*>& arena_stack() {
    thread_local std::vector<Arena*> stack;
    return stack;
}

char* take_chunk() {
    ChunkPool& pool = chunk_pool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.free_chunks.empty()) {
            char* chunk = pool.free_chunks.back();
            pool.free_chunks.pop_back();
            return chunk;
        }
    }
    char* chunk = static_cast<char*>(std::malloc(kArenaChunkSize));
    if (!chunk) throw std::bad_alloc();
    return chunk;
}

} // namespace

void Arena::push() {
    auto* arena = new Arena;
    try {
        arena_stack().push_back(arena);
    } catch (...) {
        delete arena;
        throw;
    }
}

Arena* Arena::current() {
    auto& stack = arena_stack();
    return stack.empty() ? nullptr : stack.back();
}

void* Arena::allocate(uint64_t n) {
    Arena* a = current();
    if (!a) throw std::bad_alloc();
    if (fail_countdown != 0 && --fail_countdown == 0) throw std::bad_alloc();
    if (n > kArenaChunkSize) {
        a->large_blocks.reserve(a->large_blocks.size() + 1);
        void* block = std::calloc(1, n);
        if (!block) throw std::bad_alloc();
        a->large_blocks.push_back(block);
        return block;
    }
    uint64_t rounded = (n + kArenaAlign - 1) & ~(kArenaAlign - 1);
    if (!a->chunks.empty() && a->used + n <= kArenaChunkSize) {
        char* p = a->chunks.back() + a->used;
        a->used += rounded;
        return p;
    }
    a->chunks.reserve(a->chunks.size() + 1);
    char* chunk = take_chunk();
    a->chunks.push_back(chunk);
    a->used = rounded;
    return chunk;
}

void Arena::release() {
    auto& stack = arena_stack();
    assert(!stack.empty() && "Arena::release without an arena");
    if (stack.empty()) return;
    Arena* a = stack.back();
    ChunkPool& pool = chunk_pool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (char* chunk : a->chunks) {
            try {
                pool.free_chunks.push_back(chunk);
            } catch (const std::bad_alloc&) {
                std::free(chunk); // the pool's own list cannot grow: hand it back
            }
        }
    }
    for (void* block : a->large_blocks)
        std::free(block);
    delete a;
    stack.pop_back();
}

void arena_fail_after(uint64_t n) {
    fail_countdown = n;
}
