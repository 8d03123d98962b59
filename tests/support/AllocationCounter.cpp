/*
 * Replaces the global allocation and deallocation functions so that every allocation made while
 * the calling thread has counting on adds to that thread's count and largest size.
 * ScopedAllocationCount turns counting on for its lifetime and records the count at opening, so
 * allocations() is the difference. On closing it restores the earlier counting flag and keeps the
 * larger of the outer and inner largest sizes, which lets nested scopes work together. Aligned and
 * unaligned blocks both come from the C allocator, so every delete form frees them with std::free.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Only the thread under test counts; framework threads (timers) allocate on
// their own schedule.
thread_local bool counting = false;
thread_local long allocationCount = 0;
thread_local std::size_t largestSize = 0;

void count (std::size_t size) noexcept
{
    if (! counting)
        return;
    ++allocationCount;
    if (size > largestSize)
        largestSize = size;
}

void* allocate (std::size_t size)
{
    count (size);
    // A zero-byte request asks for one byte, because malloc(0) may return null, which would be
    // taken as failure.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    count (size);
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 64 rounds to
    // 128, and 0 becomes one alignment.
    const auto rounded = (size + align - 1) / align * align;
    if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed allocation throws bad_alloc, which the nothrow forms turn into nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace lumbrek_test
{
ScopedAllocationCount::ScopedAllocationCount() noexcept
    : startCount (allocationCount), largestBefore (largestSize), wasCounting (counting)
{
    counting = true;
    // Cleared so this scope reports only its own largest allocation.
    largestSize = 0;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = wasCounting;
    if (largestBefore > largestSize)
        largestSize = largestBefore;
}

long ScopedAllocationCount::allocations() const noexcept { return allocationCount - startCount; }

std::size_t ScopedAllocationCount::largestAllocation() const noexcept { return largestSize; }
} // namespace lumbrek_test
