#pragma once

#include <cmath>

namespace obrent::drovask {

// π and 2π, in the precision each computation is written in.
template <typename T>
inline constexpr T pi = T(3.141592653589793);
template <typename T>
inline constexpr T twoPi = T(6.283185307179586);

// Nearest integer, halves away from zero (std::lround's rule).
inline int roundHalfAway(float x) noexcept { return int(std::lround(x)); }
inline int roundHalfAway(double x) noexcept { return int(std::lround(x)); }

inline float clamp01(float x) noexcept
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

inline float maxOf(float a, float b) noexcept { return a < b ? b : a; }

} // namespace obrent::drovask
