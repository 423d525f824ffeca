// SPDX-License-Identifier: MIT
// Counting the heap allocations a piece of code makes on the calling thread. Linking AllocationCount.cpp
// replaces the global operator new of the whole test program, so only tests that need it link it.
#pragma once

class AllocationCount {
  public:
    AllocationCount();  // starts counting on this thread
    ~AllocationCount(); // stops
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    int Count() const;
};
