/*
 * Computes the normalised square difference function lag by lag, grouping neighbouring lags into
 * passes so that 8 lags (SSE or scalar) or 16 lags (AVX) share one sweep over the frame.
 * computeNsdf picks the kernel from the SIMD level and runs it over the samples every lag of the
 * pass covers. It then extends each lag's double sums over that lag's own remaining samples, in
 * the same ascending order, before writing out[lag]. Lags left near maxLag, or whose pass would
 * reach past the frame, are summed one at a time from zero.
 */
#include "dsp/Nsdf.h"
#include "dsp/SimdKernels.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define LUMBREK_NSDF_SSE 1
#endif
#if LUMBREK_HAS_AVX_KERNELS
#include <immintrin.h>
#endif

namespace obrent::drovask {

namespace {

// Lags summed side by side in one pass over the frame.
constexpr int baselineLags = 8;
// Also sizes the scratch arrays m and r in computeNsdf, so they hold a pass of either kernel.
constexpr int avxLags = 16;

float nsdfValue(double r, double m) noexcept
{
    // Near-zero energy gives 0 instead of a huge or undefined ratio; for example r = 0.5 and m = 2
    // give 0.5.
    return m > 1e-12 ? float(2.0 * r / m) : 0.0f;
}

// Sums of lags firstLag .. firstLag+7 over the j that all of them cover.
void sumCommonRangeBaseline(const double* x, const double* squares, int commonLength, int firstLag,
                            double* m, double* r) noexcept
{
#if LUMBREK_NSDF_SSE
    // Each __m128d holds two neighbouring lags, so four vectors cover the eight lags.
    constexpr int vectors = baselineLags / 2;
    __m128d mv[vectors];
    __m128d rv[vectors];
    for (int v = 0; v < vectors; ++v)
    {
        mv[v] = _mm_setzero_pd();
        rv[v] = _mm_setzero_pd();
    }
    for (int j = 0; j < commonLength; ++j)
    {
        const __m128d xj = _mm_set1_pd(x[j]);
        const __m128d qj = _mm_set1_pd(squares[j]);
        const double* xs = x + j + firstLag;
        const double* qs = squares + j + firstLag;
        for (int v = 0; v < vectors; ++v)
        {
            // Every lane adds the same (squares[j] + squares[j+lag]) and x[j]·x[j+lag] terms in
            // the same order as the scalar branch, which keeps the sums identical bit for bit.
            mv[v] = _mm_add_pd(mv[v], _mm_add_pd(qj, _mm_loadu_pd(qs + 2 * v)));
            rv[v] = _mm_add_pd(rv[v], _mm_mul_pd(xj, _mm_loadu_pd(xs + 2 * v)));
        }
    }
    for (int v = 0; v < vectors; ++v)
    {
        _mm_storeu_pd(m + 2 * v, mv[v]);
        _mm_storeu_pd(r + 2 * v, rv[v]);
    }
#else
    for (int k = 0; k < baselineLags; ++k)
    {
        m[k] = 0.0;
        r[k] = 0.0;
    }
    for (int j = 0; j < commonLength; ++j)
        for (int k = 0; k < baselineLags; ++k)
        {
            m[k] += squares[j] + squares[j + firstLag + k];
            r[k] += x[j] * x[j + firstLag + k];
        }
#endif
}

#if LUMBREK_HAS_AVX_KERNELS
// Compiled for AVX on its own; computeNsdf calls it only when level is avx.
LUMBREK_TARGET_AVX
void sumCommonRangeAvx(const double* x, const double* squares, int commonLength, int firstLag,
                       double* m, double* r) noexcept
{
    constexpr int vectors = avxLags / 4;
    __m256d mv[vectors];
    __m256d rv[vectors];
    for (int v = 0; v < vectors; ++v)
    {
        mv[v] = _mm256_setzero_pd();
        rv[v] = _mm256_setzero_pd();
    }
    for (int j = 0; j < commonLength; ++j)
    {
        const __m256d xj = _mm256_set1_pd(x[j]);
        const __m256d qj = _mm256_set1_pd(squares[j]);
        const double* xs = x + j + firstLag;
        const double* qs = squares + j + firstLag;
        for (int v = 0; v < vectors; ++v)
        {
            mv[v] = _mm256_add_pd(mv[v], _mm256_add_pd(qj, _mm256_loadu_pd(qs + 4 * v)));
            rv[v] = _mm256_add_pd(rv[v], _mm256_mul_pd(xj, _mm256_loadu_pd(xs + 4 * v)));
        }
    }
    for (int v = 0; v < vectors; ++v)
    {
        _mm256_storeu_pd(m + 4 * v, mv[v]);
        _mm256_storeu_pd(r + 4 * v, rv[v]);
    }
    // Avoids the SSE/AVX transition penalty in callers that are not compiled for AVX.
    _mm256_zeroupper();
}
#endif

} // namespace

void computeNsdf(const double* x, const double* squares, int length, int minLag, int maxLag, float* out,
                 SimdLevel level) noexcept
{
    auto sumCommonRange = sumCommonRangeBaseline;
    int lagsPerPass = baselineLags;
#if LUMBREK_HAS_AVX_KERNELS
    if (level == SimdLevel::avx)
    {
        sumCommonRange = sumCommonRangeAvx;
        lagsPerPass = avxLags;
    }
#else
    (void) level;
#endif

    // tau is shared by both loops, so the single-lag loop resumes at the first lag that no whole
    // pass took.
    int tau = minLag;
    // Whole passes need their widest lag inside the frame.
    for (; tau <= maxLag && tau + lagsPerPass - 1 < length; tau += lagsPerPass)
    {
        double m[avxLags];
        double r[avxLags];
        // With length 1024, tau 10 and 16 lags, the widest lag is 25 and commonLength is 999:
        // every lag of the pass has a partner for j below 999.
        const int commonLength = length - (tau + lagsPerPass - 1);
        sumCommonRange(x, squares, commonLength, tau, m, r);
        // Each lag finishes its own tail, continuing the same ascending sum.
        for (int k = 0; k < lagsPerPass && tau + k <= maxLag; ++k)
        {
            const int lag = tau + k;
            // For lag 10 in that example, j runs on from 999 to 1013, the last j whose partner
            // lies in the frame.
            for (int j = commonLength; j < length - lag; ++j)
            {
                m[k] += squares[j] + squares[j + lag];
                r[k] += x[j] * x[j + lag];
            }
            out[lag] = nsdfValue(r[k], m[k]);
        }
    }
    for (; tau <= maxLag; ++tau)
    {
        double m = 0.0;
        double r = 0.0;
        for (int j = 0; j < length - tau; ++j)
        {
            m += squares[j] + squares[j + tau];
            r += x[j] * x[j + tau];
        }
        out[tau] = nsdfValue(r, m);
    }
}

} // namespace obrent::drovask
