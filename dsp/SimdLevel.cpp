/*
 * Decides once, while the program initialises, whether the AVX kernels may run. CPUID leaf 1 must
 * report both AVX and OS register saving, and XCR0 must show that the OS saves both the SSE and
 * the AVX register state. Where the compiler cannot build AVX kernels, the result is always
 * baseline. detectedSimdLevel only returns the stored answer.
 */
#include "dsp/SimdLevel.h"
#include "dsp/SimdKernels.h"

#if LUMBREK_HAS_AVX_KERNELS
#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace obrent::drovask {

namespace {

SimdLevel probeSimdLevel() noexcept
{
#if LUMBREK_HAS_AVX_KERNELS
    unsigned ecx = 0;
#if defined(_MSC_VER)
    int info[4] = {};
    __cpuid(info, 1);
    ecx = unsigned(info[2]);
#else
    unsigned eax = 0, ebx = 0, edx = 0;
    // __get_cpuid returns 0 when leaf 1 is not available, and then the baseline level is used.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return SimdLevel::baseline;
#endif
    const bool osSavesRegisters = (ecx & (1u << 27)) != 0;
    const bool cpuHasAvx = (ecx & (1u << 28)) != 0;
    if (!osSavesRegisters || !cpuHasAvx)
        return SimdLevel::baseline;
    // The OS must also preserve the upper halves of the ymm registers.
#if defined(_MSC_VER)
    const unsigned long long enabled = _xgetbv(0);
#else
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const unsigned long long enabled = (static_cast<unsigned long long>(hi) << 32) | lo;
#endif
    // Bits 1 and 2 of XCR0 are the SSE and AVX state; both must be set.
    return (enabled & 0x6u) == 0x6u ? SimdLevel::avx : SimdLevel::baseline;
#else
    return SimdLevel::baseline;
#endif
}

// Probed once per process; every later query reads this value instead of running CPUID again.
const SimdLevel simdLevelOfThisMachine = probeSimdLevel();

} // namespace

SimdLevel detectedSimdLevel() noexcept
{
    return simdLevelOfThisMachine;
}

} // namespace obrent::drovask
