#pragma once

// Counts the heap allocations the current thread makes while a scope is open.
// Linking AllocationCounter.cpp replaces the global allocation functions, so
// a program that uses it is a test program of its own.
#include <cstddef>

namespace lumbrek_test
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    // Allocations on this thread since the scope opened.
    long allocations() const noexcept;

    // The size of the largest of them, in bytes.
    std::size_t largestAllocation() const noexcept;

private:
    long startCount;
    std::size_t largestBefore;
    bool wasCounting;
};
} // namespace lumbrek_test
