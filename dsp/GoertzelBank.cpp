/*
 * Runs the Goertzel recurrence for many coefficients over one frame and returns each probe's final
 * two states. runGoertzel does this for a single probe. runGoertzelBank splits the probes into
 * passes of up to seven vectors. A vector has 4 lanes on the baseline path (SSE2, or plain scalar
 * code without SSE2) and 8 with AVX. Each pass broadcasts one frame sample per step to every lane,
 * so all probes in a pass read the frame once.
 */
#include "dsp/GoertzelBank.h"
#include "dsp/SimdKernels.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define LUMBREK_GOERTZEL_SSE 1
#endif
#if LUMBREK_HAS_AVX_KERNELS
#include <immintrin.h>
#endif

namespace obrent::drovask {

// s1 ends as the last state and s2 as the one before; a length of 0 leaves both at 0. The
// operation order (multiply, add the sample, subtract) is the same in every pass below.
void runGoertzel(const float* frame, int length, float coeff, float& s1, float& s2) noexcept
{
    float a = 0.0f;
    float b = 0.0f;
    for (int j = 0; j < length; ++j)
    {
        const float s = (coeff * a + frame[j]) - b;
        b = a;
        a = s;
    }
    s1 = a;
    s2 = b;
}

namespace {

// Each step depends on the one before (multiply, add, subtract), so one pass
// keeps this many independent vectors in flight to hide that latency; more
// would no longer fit the 16 vector registers.
constexpr int maxVectorsPerPass = 7;
constexpr int baselineLanes = 4;
constexpr int avxLanes = 8;
// Sized for the widest path: 56 probes, which also holds the baseline's 28.
constexpr int maxProbesPerPass = avxLanes * maxVectorsPerPass;

using PassFunction = void (*)(const float*, int, const float*, float*, float*) noexcept;

#if LUMBREK_GOERTZEL_SSE

template <int Vectors>
void baselinePass(const float* frame, int length, const float* coeffs, float* s1Out, float* s2Out) noexcept
{
    __m128 s1[Vectors];
    __m128 s2[Vectors];
    for (int v = 0; v < Vectors; ++v)
    {
        s1[v] = _mm_setzero_ps();
        s2[v] = _mm_setzero_ps();
    }
    for (int j = 0; j < length; ++j)
    {
        const __m128 x = _mm_set1_ps(frame[j]);
        for (int v = 0; v < Vectors; ++v)
        {
            // Unaligned loads and stores, since the lane arrays in runGoertzelBank are plain float
            // arrays.
            const __m128 c = _mm_loadu_ps(coeffs + baselineLanes * v);
            const __m128 s = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(c, s1[v]), x), s2[v]);
            s2[v] = s1[v];
            s1[v] = s;
        }
    }
    for (int v = 0; v < Vectors; ++v)
    {
        _mm_storeu_ps(s1Out + baselineLanes * v, s1[v]);
        _mm_storeu_ps(s2Out + baselineLanes * v, s2[v]);
    }
}

#else

// Scalar fallback with the same lane layout, so the same pass table serves both builds.
template <int Vectors>
void baselinePass(const float* frame, int length, const float* coeffs, float* s1Out, float* s2Out) noexcept
{
    constexpr int lanes = baselineLanes * Vectors;
    float s1[lanes] = {};
    float s2[lanes] = {};
    for (int j = 0; j < length; ++j)
    {
        const float x = frame[j];
        for (int l = 0; l < lanes; ++l)
        {
            const float s = (coeffs[l] * s1[l] + x) - s2[l];
            s2[l] = s1[l];
            s1[l] = s;
        }
    }
    for (int l = 0; l < lanes; ++l)
    {
        s1Out[l] = s1[l];
        s2Out[l] = s2[l];
    }
}

#endif

// Indexed by the number of vectors; entry 0 is never called, because a pass always has at least
// one probe.
constexpr PassFunction baselinePasses[maxVectorsPerPass + 1] = {
    nullptr,          baselinePass<1>, baselinePass<2>, baselinePass<3>,
    baselinePass<4>,  baselinePass<5>, baselinePass<6>, baselinePass<7>,
};

#if LUMBREK_HAS_AVX_KERNELS

template <int Vectors>
LUMBREK_TARGET_AVX void avxPass(const float* frame, int length, const float* coeffs, float* s1Out,
                                float* s2Out) noexcept
{
    __m256 s1[Vectors];
    __m256 s2[Vectors];
    for (int v = 0; v < Vectors; ++v)
    {
        s1[v] = _mm256_setzero_ps();
        s2[v] = _mm256_setzero_ps();
    }
    for (int j = 0; j < length; ++j)
    {
        const __m256 x = _mm256_set1_ps(frame[j]);
        for (int v = 0; v < Vectors; ++v)
        {
            const __m256 c = _mm256_loadu_ps(coeffs + avxLanes * v);
            const __m256 s = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c, s1[v]), x), s2[v]);
            s2[v] = s1[v];
            s1[v] = s;
        }
    }
    for (int v = 0; v < Vectors; ++v)
    {
        _mm256_storeu_ps(s1Out + avxLanes * v, s1[v]);
        _mm256_storeu_ps(s2Out + avxLanes * v, s2[v]);
    }
    // Clears the upper register halves before returning to code that may use SSE instructions.
    _mm256_zeroupper();
}

constexpr PassFunction avxPasses[maxVectorsPerPass + 1] = {
    nullptr, avxPass<1>, avxPass<2>, avxPass<3>, avxPass<4>, avxPass<5>, avxPass<6>, avxPass<7>,
};

#endif

} // namespace

void runGoertzelBank(const float* frame, int length, const float* coeffs, int count, float* s1, float* s2,
                     SimdLevel level) noexcept
{
    const PassFunction* passes = baselinePasses;
    int lanes = baselineLanes;
#if LUMBREK_HAS_AVX_KERNELS
    // level only takes effect when AVX kernels are compiled in; otherwise the baseline passes run
    // whatever is asked.
    if (level == SimdLevel::avx)
    {
        passes = avxPasses;
        lanes = avxLanes;
    }
#else
    (void) level;
#endif
    const int probesPerPass = lanes * maxVectorsPerPass;

    for (int first = 0; first < count; first += probesPerPass)
    {
        // With 30 probes on the baseline path, a first pass of 28 (7 vectors) is followed by a
        // pass of 2 (1 vector, 2 dropped lanes); with AVX it is one pass of 4 vectors, 32 lanes
        // and 2 dropped. A count of 0 runs no pass.
        const int probes = count - first < probesPerPass ? count - first : probesPerPass;
        const int vectors = (probes + lanes - 1) / lanes;

        // Unused lanes of the last vector run on coefficient 0 and are dropped.
        float laneCoeffs[maxProbesPerPass];
        float laneS1[maxProbesPerPass];
        float laneS2[maxProbesPerPass];
        for (int i = 0; i < vectors * lanes; ++i)
            laneCoeffs[i] = i < probes ? coeffs[first + i] : 0.0f;

        // Writes vectors·lanes results to the scratch arrays, but only the first probes of them
        // are copied out.
        passes[vectors](frame, length, laneCoeffs, laneS1, laneS2);

        for (int i = 0; i < probes; ++i)
        {
            s1[first + i] = laneS1[i];
            s2[first + i] = laneS2[i];
        }
    }
}

} // namespace obrent::drovask
