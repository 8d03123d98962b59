#pragma once

// Counts the heap allocations the current thread makes while a scope is open.
// Linking AllocationCounter.cpp replaces the global allocation functions, so
// a program that uses it is a test program of its own.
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

private:
    long startCount;
    bool wasCounting;
};
} // namespace lumbrek_test
