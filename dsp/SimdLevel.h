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
