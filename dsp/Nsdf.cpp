#include "dsp/Nsdf.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define LUMBREK_NSDF_SSE 1
#endif

namespace obrent::drovask {

namespace {

constexpr int lagsPerPass = 8;

float nsdfValue(double r, double m) noexcept
{
    return m > 1e-12 ? float(2.0 * r / m) : 0.0f;
}

// Sums of lags firstLag .. firstLag+7 over the j every one of them covers.
void sumCommonRange(const double* x, const double* squares, int commonLength, int firstLag,
                    double* m, double* r) noexcept
{
#if LUMBREK_NSDF_SSE
    __m128d mv[lagsPerPass / 2];
    __m128d rv[lagsPerPass / 2];
    for (int v = 0; v < lagsPerPass / 2; ++v)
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
        for (int v = 0; v < lagsPerPass / 2; ++v)
        {
            mv[v] = _mm_add_pd(mv[v], _mm_add_pd(qj, _mm_loadu_pd(qs + 2 * v)));
            rv[v] = _mm_add_pd(rv[v], _mm_mul_pd(xj, _mm_loadu_pd(xs + 2 * v)));
        }
    }
    for (int v = 0; v < lagsPerPass / 2; ++v)
    {
        _mm_storeu_pd(m + 2 * v, mv[v]);
        _mm_storeu_pd(r + 2 * v, rv[v]);
    }
#else
    for (int k = 0; k < lagsPerPass; ++k)
    {
        m[k] = 0.0;
        r[k] = 0.0;
    }
    for (int j = 0; j < commonLength; ++j)
        for (int k = 0; k < lagsPerPass; ++k)
        {
            m[k] += squares[j] + squares[j + firstLag + k];
            r[k] += x[j] * x[j + firstLag + k];
        }
#endif
}

} // namespace

void computeNsdf(const double* x, const double* squares, int length, int minLag, int maxLag,
                 float* out) noexcept
{
    int tau = minLag;
    // Whole passes need their widest lag inside the frame.
    for (; tau <= maxLag && tau + lagsPerPass - 1 < length; tau += lagsPerPass)
    {
        double m[lagsPerPass];
        double r[lagsPerPass];
        const int commonLength = length - (tau + lagsPerPass - 1);
        sumCommonRange(x, squares, commonLength, tau, m, r);
        for (int k = 0; k < lagsPerPass && tau + k <= maxLag; ++k)
        {
            const int lag = tau + k;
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
