/*
 * Tests the biquad section: its default identity, its step equation, reset, redesign and its
 * handling of non-finite results, plus the high-pass, low-pass and peaking designs. The designs
 * are judged by the response of their float coefficients, evaluated in double, and by bitwise
 * equality where an exact result is required. Two helpers compare raw bit patterns, so 0.0f and
 * -0.0f count as different values. A NaN counts as equal to itself when its bits match. Random
 * inputs come from seeded Lcg generators, so every run sees the same samples.
 */
#include "dsp/Biquad.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

using obrent::drovask::Biquad;
using obrent::drovask::designFrequencyLimit;
using obrent::drovask::designHighPass;
using obrent::drovask::designLowPass;
using obrent::drovask::designPeaking;

namespace {

// Compares object representations rather than using ==, which would make NaN unequal to itself and
// -0.0f equal to 0.0f.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Covers the five coefficients only; the state z1/z2 is deliberately left out, so sections with
// different histories can still match.
bool sameCoefficients(const Biquad& a, const Biquad& b)
{
    return sameBits(a.b0, b.b0) && sameBits(a.b1, b.b1) && sameBits(a.b2, b.b2)
           && sameBits(a.a1, b.a1) && sameBits(a.a2, b.a2);
}

// |H| of the section at hz, evaluated in double from its float coefficients.
double magnitudeAt(const Biquad& s, double sampleRate, double hz)
{
    // z^-1 on the unit circle, e^(-j 2π hz / rate); for example hz = rate / 4 gives -j.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * lumbrek_test::pi * hz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const auto num = double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2;
    // The leading 1 and the plus signs give the transfer function whose difference equation
    // subtracts a1 y[n-1] and a2 y[n-2], matching the step test below.
    const auto den = 1.0 + double(s.a1) * z1 + double(s.a2) * z2;
    return std::abs(num / den);
}

} // namespace

TEST(Biquad, DefaultSectionIsExactIdentity)
{
    Biquad s;
    lumbrek_test::Lcg rng(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = rng.uniform(-4.0f, 4.0f);
        ASSERT_TRUE(sameBits(s.processSample(x), x));
    }
    // Values near the smallest and largest float magnitudes must also pass unchanged, not only the
    // ±4 range above.
    EXPECT_EQ(s.processSample(1e-30f), 1e-30f);
    EXPECT_EQ(s.processSample(-3.0e38f), -3.0e38f);
}

TEST(Biquad, StepIsTransposedDirectFormTwoWithSubtractedFeedback)
{
    // Dyadic coefficients keep every value exact, so the difference equation
    // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] must match bit for bit.
    Biquad s;
    s.b0 = 0.5f;
    s.b1 = 0.25f;
    s.b2 = 0.125f;
    s.a1 = -0.5f;
    s.a2 = 0.25f;
    // Zeros after the nonzero inputs let the feedback's ringing be compared as well as the direct
    // path.
    const float input[] = { 1.0f, 0.0f, -2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f };
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float x : input)
    {
        // -a1 y1 is +0.5 y1 and -a2 y2 is -0.25 y2. Traced: x = 1 gives y = 0.5; then x = 0 gives
        // 0.25·1 + 0.5·0.5 = 0.5.
        const double y = 0.5 * x + 0.25 * x1 + 0.125 * x2 + 0.5 * y1 - 0.25 * y2;
        EXPECT_EQ(double(s.processSample(x)), y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

TEST(Biquad, ResetClearsStateAndKeepsCoefficients)
{
    Biquad s;
    designLowPass(s, 48000.0, 1000.0f);
    const Biquad designed = s;
    for (int i = 0; i < 10; ++i)
        s.processSample(1.0f);
    // Guards against a vacuous check: the state must be nonzero before reset.
    ASSERT_NE(s.z1, 0.0f);
    s.reset();
    EXPECT_EQ(s.z1, 0.0f);
    EXPECT_EQ(s.z2, 0.0f);
    EXPECT_TRUE(sameCoefficients(s, designed));
}

TEST(BiquadDesign, FrequencyLimit)
{
    struct Case
    {
        double rate;
        float limit;
    };
    // Every case fits Nyquist minus 100 Hz, floored at 20 Hz: 24000 - 100 = 23900, 120 - 100 = 20,
    // and 50 - 100 is raised to 20. EXPECT_EQ demands the exact float.
    const Case cases[] = {
        { 44100.0, 21950.0f }, { 48000.0, 23900.0f }, { 8000.0, 3900.0f },
        { 240.0, 20.0f },      { 100.0, 20.0f },      { 3000.0, 1400.0f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(designFrequencyLimit(c.rate), c.limit) << c.rate;
}

TEST(BiquadDesign, RepeatedCoefficientsAreIdenticalFloats)
{
    const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const float freqs[] = { 20.0f, 45.0f, 440.0f, 1600.0f, 5000.0f, 30000.0f };
    const float gains[] = { -30.0f, -6.0f, 0.0f, 3.5f, 30.0f };
    for (double rate : rates)
        for (float hz : freqs)
        {
            Biquad hp, lp;
            designHighPass(hp, rate, hz);
            designLowPass(lp, rate, hz);
            // Bitwise equality fails on any rounding difference between the two coefficients, not
            // only on a different formula.
            EXPECT_TRUE(sameBits(hp.b2, hp.b0));
            EXPECT_TRUE(sameBits(lp.b2, lp.b0));
            for (float g : gains)
            {
                Biquad pk;
                designPeaking(pk, rate, hz, 2.1f, g);
                EXPECT_TRUE(sameBits(pk.a1, pk.b1));
            }
        }
}

TEST(BiquadDesign, ButterworthCornersAreThreeDecibelsDown)
{
    struct Case
    {
        bool highPass;
        double rate;
        float askedHz;
        double cornerHz;
        bool checkBands; // pass and stop band away from the corner and Nyquist
    };
    const Case cases[] = {
        { true, 44100.0, 45.0f, 45.0, true },
        { true, 48000.0, 45.0f, 45.0, true },
        { false, 44100.0, 1600.0f, 1600.0, true },
        { false, 8000.0, 1600.0f, 1600.0, false },   // below the 3900 Hz limit: kept
        { false, 3000.0, 1600.0f, 1400.0, false },   // limited to 1400 Hz
        { true, 48000.0, 30000.0f, 23900.0, false }, // limited to 23900 Hz
    };
    for (const Case& c : cases)
    {
        // The ternary selects between two functions of the same signature, and the call goes
        // through the result.
        Biquad s;
        (c.highPass ? designHighPass : designLowPass)(s, c.rate, c.askedHz);
        // Q is 0.7071 as a float, so the corner gain is 1/sqrt(2) to about 1e-5.
        EXPECT_NEAR(magnitudeAt(s, c.rate, c.cornerHz), std::sqrt(0.5), 1e-4) << c.rate << " " << c.askedHz;
        if (!c.checkBands)
            continue;
        // The pass band lies a decade inside the corner. The stop band is a decade below for a
        // high-pass, and eight times above for a low-pass: 1600 · 8 = 12800, still below Nyquist
        // at 44.1 kHz.
        const double passHz = c.highPass ? c.cornerHz * 10.0 : c.cornerHz / 10.0;
        const double stopHz = c.highPass ? c.cornerHz / 10.0 : c.cornerHz * 8.0;
        EXPECT_NEAR(magnitudeAt(s, c.rate, passHz), 1.0, 0.02);
        EXPECT_LT(magnitudeAt(s, c.rate, stopHz), 0.2);
    }
}

TEST(BiquadDesign, LimitedFrequenciesDesignAsTheirLimit)
{
    struct Case
    {
        double rate;
        float asked;
        float designedAs;
    };
    // The first two cases show the peaking design raising 5 Hz and negative frequencies to 10 Hz.
    // The last two lower frequencies at or past the limit to Nyquist minus 100.
    const Case peakingCases[] = { { 48000.0, 5.0f, 10.0f }, { 48000.0, -100.0f, 10.0f },
                                  { 48000.0, 30000.0f, 23900.0f }, { 44100.0, 22050.0f, 21950.0f } };
    for (const Case& c : peakingCases)
    {
        Biquad asked, limit;
        designPeaking(asked, c.rate, c.asked, 2.6f, 12.0f);
        designPeaking(limit, c.rate, c.designedAs, 2.6f, 12.0f);
        EXPECT_TRUE(sameCoefficients(asked, limit)) << c.asked;
    }
    Biquad asked, limit;
    designLowPass(asked, 3000.0, 1600.0f);
    designLowPass(limit, 3000.0, 1400.0f);
    EXPECT_TRUE(sameCoefficients(asked, limit));
    // At 8000 Hz the limit is 3900, so 1600 is kept and must differ from a 1400 Hz design.
    designLowPass(asked, 8000.0, 1600.0f);
    designLowPass(limit, 8000.0, 1400.0f);
    EXPECT_FALSE(sameCoefficients(asked, limit));
}

TEST(BiquadDesign, PeakingGainSitsAtTheCentreAndCutMirrorsBoost)
{
    const double rate = 48000.0;
    const float centre = 1000.0f;
    Biquad boost, cut;
    designPeaking(boost, rate, centre, 2.1f, 6.0f);
    designPeaking(cut, rate, centre, 2.1f, -6.0f);
    // 6 dB is 10^0.3, about 1.995 in amplitude.
    const double gain = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(magnitudeAt(boost, rate, centre), gain, 1e-4);
    EXPECT_NEAR(magnitudeAt(cut, rate, centre), 1.0 / gain, 1e-4);
    // Multiplying by 1.01 gives some 690 log-spaced points between 20 Hz and 20 kHz.
    for (double hz = 20.0; hz < 20000.0; hz *= 1.01)
    {
        const double b = magnitudeAt(boost, rate, hz);
        const double c = magnitudeAt(cut, rate, hz);
        ASSERT_LE(b, gain + 1e-4) << hz;
        ASSERT_GE(b, 1.0 - 1e-4) << hz;
        ASSERT_NEAR(b * c, 1.0, 1e-4) << hz; // the cut is the boost's inverse
    }
    // Far below the centre the boost must settle back to unity.
    EXPECT_NEAR(magnitudeAt(boost, rate, 20.0), 1.0, 1e-3);
}

TEST(BiquadDesign, FlatPeakingPassesInputBitForBit)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const float freqs[] = { 10.0f, 440.0f, 880.0f, 12345.0f };
    lumbrek_test::Lcg rng(11);
    for (double rate : rates)
        for (float hz : freqs)
        {
            Biquad s;
            // With zero gain, b0 is exactly 1 and b2 matches a2 bitwise, so numerator and
            // denominator agree. The loop then requires processSample itself to return each input
            // exactly.
            designPeaking(s, rate, hz, 2.6f, 0.0f);
            EXPECT_EQ(s.b0, 1.0f);
            EXPECT_TRUE(sameBits(s.b2, s.a2));
            for (int i = 0; i < 2000; ++i)
            {
                const float x = rng.uniform(-1.0f, 1.0f);
                ASSERT_TRUE(sameBits(s.processSample(x), x));
            }
        }
}

TEST(BiquadDesign, RedesignKeepsState)
{
    Biquad s;
    designPeaking(s, 48000.0, 300.0f, 2.1f, 9.0f);
    for (int i = 0; i < 37; ++i)
        s.processSample(std::sin(float(i)));
    // Snapshot of the state that the redesigns below must leave untouched.
    const float z1 = s.z1, z2 = s.z2;
    designPeaking(s, 48000.0, 600.0f, 2.6f, -12.0f);
    EXPECT_TRUE(sameBits(s.z1, z1));
    EXPECT_TRUE(sameBits(s.z2, z2));
    designHighPass(s, 48000.0, 45.0f);
    designLowPass(s, 48000.0, 1600.0f);
    EXPECT_TRUE(sameBits(s.z1, z1));
    EXPECT_TRUE(sameBits(s.z2, z2));
}

TEST(BiquadFailure, NonFiniteOutputPassesZeroUntilReset)
{
    // All three non-finite kinds are checked, since NaN and both infinities may take different
    // paths.
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (float poison : poisons)
    {
        Biquad s;
        designLowPass(s, 44100.0, 1600.0f);
        Biquad fresh = s;
        for (int i = 0; i < 5; ++i)
            s.processSample(0.5f);

        EXPECT_EQ(s.processSample(poison), 0.0f);
        EXPECT_FALSE(std::isfinite(s.z1)); // the state keeps what the step computed
        // Finite input after the poison still yields 0, because the stored state stays non-finite.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(s.processSample(0.25f), 0.0f);

        // After reset the section must match a copy taken straight after design, which never saw
        // the poison.
        s.reset();
        for (int i = 0; i < 100; ++i)
        {
            const float x = std::cos(0.1f * float(i));
            ASSERT_TRUE(sameBits(s.processSample(x), fresh.processSample(x)));
        }
    }
}

TEST(BiquadFailure, OverflowFromFiniteInputAlsoPoisons)
{
    // Even a pure gain keeps the infinity: 0 * inf in the state update is NaN.
    Biquad s;
    // Only b0 is changed, so the other coefficients keep their default values.
    s.b0 = 4.0f;
    // 4 · 3.0e38 = 1.2e39, which passes the float maximum of about 3.4e38 and so becomes infinity.
    EXPECT_EQ(s.processSample(3.0e38f), 0.0f);
    EXPECT_EQ(s.processSample(1.0f), 0.0f);
    s.reset();
    // After reset the same gain gives 1 · 4 = 4 again.
    EXPECT_EQ(s.processSample(1.0f), 4.0f);
}
