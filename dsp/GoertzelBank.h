#pragma once

#include "dsp/SimdLevel.h"

namespace obrent::drovask {

// Goertzel recursion s = (coeff·s1 + x) − s2 over a whole frame, returning the
// final s1 and s2 of each probe.
void runGoertzel(const float* frame, int length, float coeff, float& s1, float& s2) noexcept;

// The same recursion for many probes at once. The probes are independent, so
// they run side by side in vector lanes; every lane performs exactly the float
// operations of runGoertzel, so each result equals it bit for bit.
void runGoertzelBank(const float* frame, int length, const float* coeffs, int count, float* s1, float* s2,
                     SimdLevel level = detectedSimdLevel()) noexcept;

} // namespace obrent::drovask
