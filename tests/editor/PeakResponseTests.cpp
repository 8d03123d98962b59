/*
 * Checks the magnitude, in dB, that the editor computes for a peaking band through the test
 * access: exact gain at the centre, flatness far away, zero for invalid or negligible arguments,
 * frequency clamping, a floor at -100 dB, and a fallback to 44.1 kHz for invalid rates. The last
 * test compares it with the processor's own biquad design. The fixture sets the rate before
 * opening the editor, and each call uses the processor's current rate.
 */
#include "support/EditorTestAccess.h"

#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{
using Access = LumbrekEditorTestAccess;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class PeakResponse : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        editor = lumbrek_test::openEditor (processor);
    }

    // Returns the band's dB response at f for the given centre, Q and gain.
    float response (float f, float centre, float q, float gainDb) const
    {
        return Access::peakMagnitudeDb (*editor, f, centre, q, gainDb);
    }

    LumbrekAudioProcessor processor;
    std::unique_ptr<LumbrekAudioProcessorEditor> editor;
};

TEST_F (PeakResponse, CentreShowsTheGainAndFarAwayIsFlat)
{
    struct Case
    {
        float centre, q, gain;
    };

    for (const auto c : { Case { 1000.0f, 2.1f, 12.0f }, Case { 1000.0f, 2.6f, -30.0f }, Case { 80.0f, 2.1f, 30.0f },
                          Case { 3000.0f, 2.6f, 6.5f }, Case { 200.0f, 2.1f, 0.001f } })
    {
        // The centre must reproduce the gain to within 1e-4 dB.
        EXPECT_NEAR (response (c.centre, c.centre, c.q, c.gain), c.gain, 1.0e-4f) << c.centre << " Hz";
        // Three octaves and more away the band has all but died out.
        const auto farLimit = 0.02f * std::abs (c.gain) + 1.0e-4f;
        // A factor of 16 is four octaves above the centre, and the next line checks four below.
        EXPECT_NEAR (response (c.centre * 16.0f, c.centre, c.q, c.gain), 0.0f, farLimit) << c.centre << " Hz";
        EXPECT_NEAR (response (c.centre / 16.0f, c.centre, c.q, c.gain), 0.0f, farLimit) << c.centre << " Hz";
    }
}

TEST_F (PeakResponse, InvalidArgumentsGiveZero)
{
    struct Case
    {
        float f, centre, q, gain;
    };

    for (const auto c : { Case { nan, 1000, 2.1f, 12 }, Case { 1000, nan, 2.1f, 12 }, Case { 1000, 1000, nan, 12 },
                          Case { 1000, 1000, 2.1f, nan }, Case { inf, 1000, 2.1f, 12 }, Case { 1000, -inf, 2.1f, 12 },
                          Case { 1000, 1000, inf, 12 }, Case { 1000, 1000, 2.1f, inf }, Case { 0, 1000, 2.1f, 12 },
                          Case { -5, 1000, 2.1f, 12 }, Case { 1000, 0, 2.1f, 12 }, Case { 1000, -1000, 2.1f, 12 },
                          Case { 1000, 1000, 0, 12 }, Case { 1000, 1000, -2.1f, 12 },
                          // Below a thousandth of a dB a band counts as flat.
                          Case { 1000, 1000, 2.1f, 0.0009f }, Case { 1000, 1000, 2.1f, -0.0009f }, Case { 1000, 1000, 2.1f, 0 } })
    {
        // This is an exact comparison: invalid arguments must give exactly 0.
        EXPECT_EQ (response (c.f, c.centre, c.q, c.gain), 0.0f) << c.f << ", " << c.centre << ", " << c.q << ", " << c.gain;
    }
}

TEST_F (PeakResponse, FrequenciesAreHeldBetweenTenHertzAndJustBelowNyquist)
{
    // At 44.1 kHz the design limit is 21950 Hz.
    EXPECT_EQ (response (21950.0f, 30000.0f, 2.1f, 12.0f), response (21950.0f, 21950.0f, 2.1f, 12.0f));
    EXPECT_NEAR (response (21950.0f, 30000.0f, 2.1f, 12.0f), 12.0f, 1.0e-3f);
    // f is clamped the same way, so 30000 Hz is evaluated at 21950 Hz.
    EXPECT_EQ (response (30000.0f, 1000.0f, 2.1f, 12.0f), response (21950.0f, 1000.0f, 2.1f, 12.0f));
    EXPECT_EQ (response (5.0f, 1000.0f, 2.1f, 12.0f), response (10.0f, 1000.0f, 2.1f, 12.0f));
    // Both f and the centre are raised to 10 Hz when below it.
    EXPECT_EQ (response (1000.0f, 2.0f, 2.1f, 12.0f), response (1000.0f, 10.0f, 2.1f, 12.0f));
}

TEST_F (PeakResponse, DeepCutIsFlooredAtMinus100)
{
    // -300 dB is floored to exactly -100.
    EXPECT_EQ (response (1000.0f, 1000.0f, 2.1f, -300.0f), -100.0f);
    // -90 dB stays above the floor, so the floor does not cut ordinary cuts.
    EXPECT_GT (response (1000.0f, 1000.0f, 2.1f, -90.0f), -100.0f);
}

TEST_F (PeakResponse, InvalidSampleRatesCountAs44100)
{
    // The reference is taken at 44.1 kHz, the rate from SetUp.
    const auto reference = response (3000.0f, 2500.0f, 2.6f, 9.0f);

    for (const double rate : { 0.0, -1.0, (double) nan, (double) inf })
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        EXPECT_EQ (response (3000.0f, 2500.0f, 2.6f, 9.0f), reference) << rate;
    }

    processor.setRateAndBufferSizeDetails (8000.0, 512);
    // 8 kHz must differ, which proves the rate is used at all.
    EXPECT_NE (response (3000.0f, 2500.0f, 2.6f, 9.0f), reference);
}

// The curve must show what the processor's bands do: evaluate the band the
// processor designs and compare.
TEST_F (PeakResponse, MatchesTheProcessorsPeakingBand)
{
    struct Case
    {
        double rate;
        float centre, q, gain;
    };

    for (const auto c : { Case { 44100.0, 220.0f, 2.1f, 12.0f }, Case { 48000.0, 440.0f, 2.6f, -18.0f },
                          Case { 96000.0, 110.0f, 2.1f, 30.0f }, Case { 22050.0, 3000.0f, 2.6f, -30.0f } })
    {
        processor.setRateAndBufferSizeDetails (c.rate, 512);
        obrent::drovask::Biquad band;
        obrent::drovask::designPeaking (band, c.rate, c.centre, c.q, c.gain);

        for (const float f : { 40.0f, 100.0f, 0.8f * c.centre, c.centre, 1.3f * c.centre, 4000.0f })
        {
            // z is e^(-jω) with ω = 2πf / rate, so z and z·z stand for z⁻¹ and z⁻² below.
            const auto z = std::polar (1.0, -6.283185307179586 * f / c.rate);
            // This is the biquad transfer function with a0 taken as 1, evaluated in double on the
            // unit circle.
            const auto h = ((double) band.b0 + (double) band.b1 * z + (double) band.b2 * z * z)
                           / (1.0 + (double) band.a1 * z + (double) band.a2 * z * z);
            // The processor keeps its coefficients in single precision, which
            // moves a low band at a high rate by a few hundredths of a dB.
            EXPECT_NEAR (response (f, c.centre, c.q, c.gain), 20.0 * std::log10 (std::abs (h)), 0.05)
                << f << " Hz, band at " << c.centre << " Hz, " << c.rate << " Hz";
        }
    }
}
} // namespace
