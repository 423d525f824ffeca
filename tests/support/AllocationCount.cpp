// SPDX-License-Identifier: MIT
// The replaced operator new lives alone in this file, so that no caller sees it inlined beside free().
#include "tests/support/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local int t_count = 0;

} // namespace

void* operator new(std::size_t size) {
    if (t_counting)
        ++t_count;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

AllocationCount::AllocationCount() {
    t_count = 0;
    t_counting = true;
}

AllocationCount::~AllocationCount() {
    t_counting = false;
}

int AllocationCount::Count() const {
    return t_count;
}
