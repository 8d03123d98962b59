#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

// Caps the process's address space at what it has mapped now plus a margin,
// while the object lives, so that code which allocates without end fails in
// seconds instead of first taking the machine's memory. The limit is
// relative because every mapping counts, used or not: AddressSanitizer maps
// terabytes of shadow at start-up, and the margin is what the code under test
// may add on top. Only the soft limit moves, so it can be put back.
namespace lumbrek_test
{
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (std::uint64_t marginBytes)
    {
        const auto mapped = mappedBytes();
        if (mapped == 0 || getrlimit (RLIMIT_AS, &previous) != 0)
            return;

        auto limited = previous;
        limited.rlim_cur = std::min<rlim_t> (previous.rlim_cur, mapped + marginBytes);
        active = setrlimit (RLIMIT_AS, &limited) == 0;
    }

    ~ScopedAddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &previous);
    }

    ScopedAddressSpaceLimit (const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator= (const ScopedAddressSpaceLimit&) = delete;

    bool isActive() const noexcept { return active; }

    // The process's mapped bytes (VmSize), or 0 when they cannot be read.
    static std::uint64_t mappedBytes()
    {
        std::ifstream statm ("/proc/self/statm");
        std::uint64_t pages = 0;
        if (! (statm >> pages))
            return 0;
        return pages * static_cast<std::uint64_t> (sysconf (_SC_PAGESIZE));
    }

private:
    rlimit previous {};
    bool active = false;
};
} // namespace lumbrek_test
