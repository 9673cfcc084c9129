// Allocation-failure injection for the tests of what a call does without
// memory. A test program that links the alloc_failure library has the global
// allocation functions replaced by ones that count the calling thread's
// allocations and can be told to fail its Nth: the throwing forms then throw
// std::bad_alloc, the nothrow forms give null. Such a program links nothing
// else that replaces them.
#pragma once

#include <cstddef>

namespace alloc_failure {

// Makes the calling thread's nth allocation from now on fail (0: the next).
void arm(long n);
// Makes every allocation of `bytes` or more on the calling thread fail from
// now on; smaller ones go on (what runs out first when memory is short).
void arm_size(size_t bytes);
// Ends either; true when an allocation failed since arm or arm_size.
bool disarm();
// How many allocations the calling thread has asked for so far.
long count();

} // namespace alloc_failure
