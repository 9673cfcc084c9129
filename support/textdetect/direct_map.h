// mmap and munmap straight to the kernel, for test and benchmark programs
// that replace the C library's own entry points to count or fail mappings.
#ifndef ORMIX_SUPPORT_DIRECT_MAP_H
#define ORMIX_SUPPORT_DIRECT_MAP_H

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

inline void* direct_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    const long r = syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
    if (r < 0 && r > -4096) {
        errno = int(-r);
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(r);
}

inline int direct_munmap(void* addr, size_t length) {
    const long r = syscall(SYS_munmap, addr, length);
    if (r < 0) {
        errno = int(-r);
        return -1;
    }
    return 0;
}

#endif
