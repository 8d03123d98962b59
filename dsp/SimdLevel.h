#pragma once

namespace obrent::drovask {

// Widest vector unit the lane-parallel kernels may use. Every level runs the
// same IEEE operations per lane, so the level changes speed, never results.
enum class SimdLevel
{
    baseline, // SSE2 on x86-64, plain scalar lanes elsewhere
    avx,      // 256-bit lanes, chosen at run time when the CPU and OS support them
};

SimdLevel detectedSimdLevel() noexcept;

} // namespace obrent::drovask

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LUMBREK_HAS_AVX_KERNELS 1
#define LUMBREK_TARGET_AVX __attribute__((target("avx")))
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_AMD64))
#define LUMBREK_HAS_AVX_KERNELS 1
#define LUMBREK_TARGET_AVX // MSVC emits AVX intrinsics without /arch:AVX
#else
#define LUMBREK_HAS_AVX_KERNELS 0
#define LUMBREK_TARGET_AVX
#endif
