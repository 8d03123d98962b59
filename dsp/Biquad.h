#pragma once

#include <cmath>

namespace obrent::drovask {

// One second-order section in transposed direct form II, single precision.
// Coefficients are normalised by a0; a default section is the identity.
struct Biquad
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    // Runs once per sample per section, so it lives in the header.
    float processSample(float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = (b1 * x - a1 * y) + z2;
        z2 = b2 * x - a2 * y;
        // Only the value handed on is cleaned: the state keeps a non-finite y,
        // so a blown-up section stays silent until its owner resets it.
        return std::isfinite(y) ? y : 0.0f;
    }

    void reset() noexcept
    {
        z1 = 0.0f;
        z2 = 0.0f;
    }
};

// Highest frequency any design uses at this rate: max(float(rate / 2) - 100, 20) Hz.
float designFrequencyLimit(double sampleRate) noexcept;

// The designs compute in double, store floats and never touch z1/z2, so a
// section can be retuned between two samples. Callers pass a rate above 0.
void designHighPass(Biquad& section, double sampleRate, float frequencyHz) noexcept;
void designLowPass(Biquad& section, double sampleRate, float frequencyHz) noexcept;
void designPeaking(Biquad& section, double sampleRate, float frequencyHz, float q, float gainDb) noexcept;

} // namespace obrent::drovask
