#include "dsp/GoertzelBank.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define LUMBREK_GOERTZEL_SSE 1
#endif

namespace obrent::drovask {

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

// Up to this many probes share one pass over the frame: enough independent
// chains to hide the latency of the multiply-add-subtract recursion.
constexpr int lanesPerVector = 4;
constexpr int maxVectorsPerPass = 6;
constexpr int maxProbesPerPass = lanesPerVector * maxVectorsPerPass;

#if LUMBREK_GOERTZEL_SSE

template <int Vectors>
void runPass(const float* frame, int length, const float* coeffs, float* s1Out, float* s2Out) noexcept
{
    __m128 c[Vectors];
    __m128 s1[Vectors];
    __m128 s2[Vectors];
    for (int v = 0; v < Vectors; ++v)
    {
        c[v] = _mm_loadu_ps(coeffs + lanesPerVector * v);
        s1[v] = _mm_setzero_ps();
        s2[v] = _mm_setzero_ps();
    }
    for (int j = 0; j < length; ++j)
    {
        const __m128 x = _mm_set1_ps(frame[j]);
        for (int v = 0; v < Vectors; ++v)
        {
            const __m128 s = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(c[v], s1[v]), x), s2[v]);
            s2[v] = s1[v];
            s1[v] = s;
        }
    }
    for (int v = 0; v < Vectors; ++v)
    {
        _mm_storeu_ps(s1Out + lanesPerVector * v, s1[v]);
        _mm_storeu_ps(s2Out + lanesPerVector * v, s2[v]);
    }
}

#else

template <int Vectors>
void runPass(const float* frame, int length, const float* coeffs, float* s1Out, float* s2Out) noexcept
{
    constexpr int lanes = lanesPerVector * Vectors;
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

using PassFunction = void (*)(const float*, int, const float*, float*, float*) noexcept;

constexpr PassFunction passForVectors[maxVectorsPerPass + 1] = {
    nullptr, runPass<1>, runPass<2>, runPass<3>, runPass<4>, runPass<5>, runPass<6>,
};

} // namespace

void runGoertzelBank(const float* frame, int length, const float* coeffs, int count,
                     float* s1, float* s2) noexcept
{
    for (int first = 0; first < count; first += maxProbesPerPass)
    {
        const int probes = count - first < maxProbesPerPass ? count - first : maxProbesPerPass;
        const int vectors = (probes + lanesPerVector - 1) / lanesPerVector;

        // Unused lanes of the last vector run on coefficient 0 and are dropped.
        float laneCoeffs[maxProbesPerPass] = {};
        float laneS1[maxProbesPerPass];
        float laneS2[maxProbesPerPass];
        for (int i = 0; i < probes; ++i)
            laneCoeffs[i] = coeffs[first + i];

        passForVectors[vectors](frame, length, laneCoeffs, laneS1, laneS2);

        for (int i = 0; i < probes; ++i)
        {
            s1[first + i] = laneS1[i];
            s2[first + i] = laneS2[i];
        }
    }
}

} // namespace obrent::drovask
