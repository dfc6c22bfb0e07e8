// Counts the allocations of the test program that includes it (once, in one file of the
// program): a test takes allocation_count() before and after what must not allocate.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace ploskvin::testing {
inline std::size_t allocations = 0;
inline std::size_t allocation_count() { return allocations; }
}  // namespace ploskvin::testing

void* operator new(std::size_t size) {
    ++ploskvin::testing::allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
