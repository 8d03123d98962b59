#pragma once

// For the sources of the lane-parallel kernels only: whether this compiler
// and target can build AVX kernels, and the attribute that compiles one
// function for AVX while the rest of the library stays at the baseline.
#include "dsp/SimdLevel.h"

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
