#pragma once

#include "dsp/SimdLevel.h"

namespace obrent::drovask {

// Normalised square difference function of a frame for lags minLag..maxLag
// (all below length): out[tau] = float(2r / m) with, summed in double over
// j = 0 .. length-tau-1 in ascending order,
//   m = sum(x[j]^2 + x[j+tau]^2),  r = sum(x[j] * x[j+tau]),
// and 0 where m <= 1e-12. squares[j] must hold x[j] * x[j]. Neighbouring lags
// run side by side; each keeps its own sequence of additions, so the values
// equal those of one lag at a time bit for bit, at every SIMD level.
void computeNsdf(const double* x, const double* squares, int length, int minLag, int maxLag, float* out,
                 SimdLevel level = detectedSimdLevel()) noexcept;

} // namespace obrent::drovask
