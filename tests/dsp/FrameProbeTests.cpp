/*
 * Checks the tracker's per-frame spectral probes (single and batched Goertzel power, the harmonic
 * spectral score and the NSDF window maximum) and the free Goertzel bank and NSDF routines beneath
 * them. The FrameProbes fixture writes the analysis frame and its stored energy directly through
 * PitchTrackerTestAccess, so each probe runs on a known frame without feeding samples. Batched and
 * lane-parallel paths are compared bit for bit with one-probe-at-a-time evaluation through
 * sameBits. referenceHarmonicScore rebuilds the score from single Goertzel probes so the tracker's
 * result can be matched exactly. Each SIMD level that runnableLevels returns is exercised.
 */
#include "dsp/GoertzelBank.h"
#include "dsp/Nsdf.h"
#include "dsp/SimdLevel.h"

#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using obrent::drovask::PitchTracker;
using Access = obrent::drovask::PitchTrackerTestAccess;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A tracker at 44.1 kHz (analysis rate 6300, N 512) whose frame is set by hand.
class FrameProbes : public lumbrek_test::TrackerAt44k
{
protected:
    void setWindowedFrame(std::initializer_list<std::pair<double, double>> partials)
    {
        lumbrek_test::setWindowedFrame(tracker, partials);
    }

    // Fills the frame with uniform noise between -0.5 and 0.5 and stores the matching energy,
    // because the probes consult the stored frameEnergy (see GoertzelGuards); the sum is kept in
    // double and narrowed once.
    void setRandomFrame(lumbrek_test::Lcg& rng)
    {
        auto& frame = Access::frame(tracker);
        double energy = 0.0;
        for (float& x : frame)
        {
            x = rng.uniform(-0.5f, 0.5f);
            energy += double(x) * double(x);
        }
        Access::frameEnergy(tracker) = float(energy);
    }

    float power(float hz) const { return Access::goertzelPower(tracker, hz); }
    float score(float hz) const { return Access::harmonicSpectralScore(tracker, hz); }
};

TEST_F(FrameProbes, GoertzelPowerOfAWindowedSine)
{
    // The same amplitude must give about the same power at every probed frequency from 100 to 2500
    // Hz.
    for (double hz : { 100.0, 200.0, 440.0, 1000.0, 2500.0 })
    {
        setWindowedFrame({ { hz, 0.3 } });
        EXPECT_NEAR(power(float(hz)), 0.665f, 0.004f) << hz;
    }
    setWindowedFrame({ { 200.0, 0.3 } });
    // A probe 2 Hz off the partial loses only about 3 percent (0.643 against 0.665), while at 260
    // Hz, 60 Hz away, the expected power is below 0.001.
    EXPECT_NEAR(power(202.0f), 0.643f, 0.004f);
    EXPECT_NEAR(power(198.0f), 0.643f, 0.004f);
    EXPECT_LT(power(260.0f), 0.001f);
}

TEST_F(FrameProbes, GoertzelGuards)
{
    // Partials sit on the guard edges: 5 Hz returns zero while 5.0001 Hz is computed, and 3087 Hz
    // returns zero while 3086.99 Hz is computed, so neither endpoint is accepted; negative
    // frequencies give zero too.
    setWindowedFrame({ { 5.0, 0.3 }, { 3085.0, 0.3 } });
    EXPECT_EQ(power(5.0f), 0.0f);
    EXPECT_GT(power(5.0001f), 0.1f);
    EXPECT_EQ(power(3087.0f), 0.0f); // float(0.49 * 6300) = 3087
    EXPECT_GT(power(3086.99f), 0.1f);
    EXPECT_EQ(power(-200.0f), 0.0f);

    // Energy of exactly 1e-9 silences both power and score, and a value just above it enables them
    // again, so the silence test is at-or-below.
    Access::frameEnergy(tracker) = 1e-9f;
    EXPECT_EQ(power(3085.0f), 0.0f);
    EXPECT_EQ(score(100.0f), 0.0f);
    Access::frameEnergy(tracker) = 1.001e-9f;
    EXPECT_GT(power(3085.0f), 0.0f);
}

TEST_F(FrameProbes, ClearedFrameReadsAsSilence)
{
    setWindowedFrame({ { 200.0, 0.3 } });
    // After reset both probes must return exactly zero at the frequency the frame held, so nothing
    // of the earlier frame is left for them to measure.
    tracker.reset();
    EXPECT_EQ(power(200.0f), 0.0f);
    EXPECT_EQ(score(200.0f), 0.0f);
}

TEST_F(FrameProbes, HarmonicScoreOfASineAtItsFundamental)
{
    // Eight harmonics fit below 1840 Hz, only the first has energy.
    setWindowedFrame({ { 100.0, 0.3 } });
    // Traced through referenceHarmonicScore: the limit is min(0.48 × 6300 = 3024, 1840) = 1840 Hz,
    // so k = 1..8 (up to 800 Hz) all fit and sumW = 1 + 1/√2 + … + 1/√8 ≈ 4.3715; only k = 1 adds
    // a1, and a1 / aMax = 1 earns the full bonus: 0.78 × 0.816 / 4.3715 + 0.22 ≈ 0.366.
    const float a1 = std::sqrt(power(100.0f));
    EXPECT_NEAR(a1, 0.816f, 0.003f);
    EXPECT_NEAR(score(100.0f), 0.78f * (a1 / 4.3715f) + 0.22f, 1e-3f);
    EXPECT_NEAR(score(100.0f), 0.366f, 0.002f);
}

TEST_F(FrameProbes, HarmonicScoreRangeLimits)
{
    setWindowedFrame({ { 55.0, 0.3 }, { 900.0, 0.3 } });
    // Scores exist only from 55 to 900 Hz inclusive; just outside either end they are exactly
    // zero.
    EXPECT_EQ(score(54.99f), 0.0f);
    EXPECT_EQ(score(900.01f), 0.0f);
    EXPECT_GT(score(55.0f), 0.0f);
    // At 900 Hz only harmonics 1 and 2 are scored.
    const float a1 = std::sqrt(power(900.0f));
    // Here sumW = 1 + 1/√2 because the second harmonic, 1800 Hz, is under the 1840 Hz limit and
    // the third, 2700 Hz, is not.
    EXPECT_NEAR(score(900.0f), 0.78f * (a1 / (1.0f + 0.70710678f)) + 0.22f, 0.01f);
}

TEST_F(FrameProbes, HarmonicScoreRewardsAFullSeriesAndStaysInRange)
{
    setWindowedFrame({ { 150.0, 0.3 }, { 300.0, 0.2 }, { 450.0, 0.15 }, { 600.0, 0.1 } });
    // A decaying four-harmonic series at 150 Hz must beat 300 Hz, whose series misses 150 and 450
    // Hz, and 75 Hz, whose odd harmonics (75, 225, 375 Hz) are empty.
    EXPECT_GT(score(150.0f), score(300.0f));
    EXPECT_GT(score(150.0f), score(75.0f));

    lumbrek_test::Lcg rng(3);
    // On random frames the score must stay within 0 to 1 at random frequencies that also fall
    // outside the scored range.
    for (int frame = 0; frame < 20; ++frame)
    {
        setRandomFrame(rng);
        for (int i = 0; i < 40; ++i)
        {
            const float s = score(rng.uniform(50.0f, 950.0f));
            ASSERT_GE(s, 0.0f);
            ASSERT_LE(s, 1.0f);
        }
    }
}

// The lane-parallel evaluation must equal one probe at a time bit for bit.
TEST_F(FrameProbes, BatchedGoertzelEqualsOneProbeAtATime)
{
    lumbrek_test::Lcg rng(12345);
    for (int round = 0; round < 30; ++round)
    {
        setRandomFrame(rng);
        // Batch sizes vary from 1 to 80, and frequencies from 0 to 3200 Hz reach past both
        // Goertzel guards.
        const int count = 1 + int(rng.next() % 80);
        std::vector<float> hz(static_cast<size_t>(count)), batched(static_cast<size_t>(count));
        for (float& f : hz)
            f = rng.uniform(0.0f, 3200.0f); // includes guarded frequencies
        Access::goertzelPowers(tracker, hz.data(), batched.data(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(sameBits(batched[size_t(i)], power(hz[size_t(i)]))) << hz[size_t(i)];
    }
}

// Every SIMD level this machine can run.
std::vector<obrent::drovask::SimdLevel> runnableLevels()
{
    using obrent::drovask::SimdLevel;
    // Baseline is always listed; AVX is added only when detection reports exactly that level.
    std::vector<SimdLevel> levels { SimdLevel::baseline };
    if (obrent::drovask::detectedSimdLevel() == SimdLevel::avx)
        levels.push_back(SimdLevel::avx);
    return levels;
}

// Declared here because ScoresOfEachAnalysisUseThatFrame calls it before its definition further
// down.
float referenceHarmonicScore(const PitchTracker& t, float f);

TEST_F(FrameProbes, RememberedPowersBelongToTheCurrentFrame)
{
    // Duplicates within one batch, a repeated batch on the same frame and a batch after the frame
    // changes must each agree with fresh single probes of the current frame.
    const float hz[] = { 100.0f, 200.0f, 200.0f, 333.3f, 100.0f };
    float first[5], again[5];
    setWindowedFrame({ { 200.0, 0.3 } });
    Access::goertzelPowers(tracker, hz, first, 5);
    Access::goertzelPowers(tracker, hz, again, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(sameBits(first[i], power(hz[i])));
        EXPECT_TRUE(sameBits(again[i], first[i]));
    }
    setWindowedFrame({ { 100.0, 0.3 } });
    Access::goertzelPowers(tracker, hz, again, 5);
    // The old frame held 200 Hz and the new one 100 Hz, so index 0 (100 Hz) must now be large and
    // index 1 (200 Hz) near zero.
    EXPECT_GT(again[0], 0.6f); // not the old frame's value
    EXPECT_LT(again[1], 0.01f);
}

TEST(FrameProbesAcrossFrames, ScoresOfEachAnalysisUseThatFrame)
{
    // A glide makes every frame different; after each analysis the scores of
    // its peaks (remembered from the period choice) must equal fresh ones.
    PitchTracker t;
    t.prepare(48000.0);
    t.reset();
    double phase = 0.0;
    int checked = 0;
    for (int i = 0; i < 48000; ++i)
    {
        // Frequency rises linearly from 150 to 300 Hz over one second at 48 kHz; the wrapped phase
        // gives a sawtooth of amplitude 0.3.
        const double hz = 150.0 + 150.0 * i / 48000.0;
        phase = std::fmod(phase + hz / 48000.0, 1.0);
        // pushSample returns true only when an analysis ran, and only those analyses' peaks are
        // checked.
        if (!t.pushSample(float(0.3 * (2.0 * phase - 1.0))))
            continue;
        for (const auto& p : Access::peaks(t))
        {
            // Each peak's lag becomes a frequency as analysis rate / lag, with the lag floored at
            // 1 so the division is never by zero.
            const float f = float(Access::analysisRate(t)) / std::max(p.lag, 1.0f);
            const float remembered = Access::harmonicSpectralScore(t, f);
            ASSERT_TRUE(sameBits(remembered, referenceHarmonicScore(t, f))) << i;
            ++checked;
        }
    }
    // Requires more than 100 peak comparisons over the run.
    EXPECT_GT(checked, 100);
}

TEST(GoertzelBank, EveryLaneEqualsTheScalarRecursion)
{
    lumbrek_test::Lcg rng(99);
    // Frame lengths from 1 to 1024 and probe counts just below, at and above multiples of 4 and 8
    // are tried at each runnable level, with coefficients between -2 and 2.
    for (const auto level : runnableLevels())
        for (int length : { 1, 7, 512, 1024 })
        {
            std::vector<float> frame(static_cast<size_t>(length));
            for (float& x : frame)
                x = rng.uniform(-1.0f, 1.0f);
            for (int count : { 1, 3, 4, 5, 8, 9, 27, 28, 29, 56, 57, 61, 130 })
            {
                std::vector<float> coeffs(static_cast<size_t>(count)), s1(coeffs.size()), s2(coeffs.size());
                for (float& c : coeffs)
                    c = rng.uniform(-2.0f, 2.0f);
                obrent::drovask::runGoertzelBank(frame.data(), length, coeffs.data(), count, s1.data(), s2.data(), level);
                for (int i = 0; i < count; ++i)
                {
                    float r1 = 0, r2 = 0;
                    obrent::drovask::runGoertzel(frame.data(), length, coeffs[size_t(i)], r1, r2);
                    // Both Goertzel state values of every probe must equal the scalar recursion
                    // exactly.
                    ASSERT_TRUE(sameBits(s1[size_t(i)], r1) && sameBits(s2[size_t(i)], r2))
                        << "level " << int(level) << " length " << length << " count " << count << " probe " << i;
                }
            }
        }
}

// The harmonic score composed from single probes, straight from its definition.
float referenceHarmonicScore(const PitchTracker& t, float f)
{
    // Outside 55 to 900 Hz, or with frame energy at or below 1e-9, the score is zero.
    if (f < 55.0f || f > 900.0f || Access::frameEnergyOf(t) <= 1e-9f)
        return 0.0f;
    // Harmonics stop at the lower of 48 percent of the analysis rate and 1840 Hz; at 6300 Hz that
    // is 1840.
    const float limit = std::min(float(0.48 * Access::analysisRate(t)), 1840.0f);
    float sum = 0, sumW = 0, aMax = 0, a1 = 0;
    for (int k = 1; k <= 8; ++k)
    {
        const float h = float(k) * f;
        if (h > limit)
            break;
        // Each harmonic is probed at h and at h divided and multiplied by 2^0.035 for k < 3 or by
        // 2^0.048333332 otherwise, and the largest of the three powers is kept.
        const float d = std::exp2(k < 3 ? 0.035f : 0.048333332f);
        const float p = std::max(std::max(Access::goertzelPower(t, h / d), Access::goertzelPower(t, h)),
                                 Access::goertzelPower(t, h * d));
        // Power is clamped to 0..1 before the square root, so each amplitude is in 0..1, and
        // harmonic k is weighted by 1/√k.
        const float a = std::sqrt(std::clamp(p, 0.0f, 1.0f));
        const float w = 1.0f / std::sqrt(float(k));
        sum += w * a;
        sumW += w;
        aMax = std::max(aMax, a);
        if (k == 1)
            a1 = a;
    }
    if (sumW <= 0.0f)
        return 0.0f;
    // 0.78 times the weighted mean amplitude plus up to 0.22 for a fundamental as strong as the
    // strongest harmonic; each part is at most its weight, so the score cannot exceed 1.
    const float bonus = aMax > 1e-5f ? 0.22f * std::clamp(a1 / aMax, 0.0f, 1.0f) : 0.0f;
    return 0.78f * (sum / sumW) + bonus;
}

TEST_F(FrameProbes, HarmonicScoreEqualsItsSingleProbeComposition)
{
    lumbrek_test::Lcg rng(2024);
    for (int round = 0; round < 10; ++round)
    {
        setRandomFrame(rng);
        for (int i = 0; i < 20; ++i)
        {
            // Frequencies from 50 to 910 Hz cross both ends of the scored range.
            const float f = rng.uniform(50.0f, 910.0f);
            ASSERT_TRUE(sameBits(score(f), referenceHarmonicScore(tracker, f))) << f;
        }
    }
}

TEST(Nsdf, LaneParallelSumsEqualOneLagAtATime)
{
    lumbrek_test::Lcg rng(5);
    struct Case
    {
        int length, minLag, maxLag;
    };
    // The cases include the tracker's lag ranges (512 samples with lags 7..115 at 44.1 kHz, 7..125
    // at 48 kHz, 1024 with 8..146 at 8 kHz) and short frames where maxLag nearly reaches the
    // length.
    for (const Case& c : { Case { 512, 7, 115 }, Case { 512, 7, 125 }, Case { 1024, 8, 146 }, Case { 1024, 6, 255 },
                           Case { 64, 2, 16 }, Case { 20, 2, 19 }, Case { 40, 2, 30 } })
    {
        std::vector<double> x(static_cast<size_t>(c.length)), sq(x.size());
        for (int j = 0; j < c.length; ++j)
        {
            x[size_t(j)] = double(rng.uniform(-1.0f, 1.0f));
            sq[size_t(j)] = x[size_t(j)] * x[size_t(j)];
        }
        for (const auto level : runnableLevels())
        {
            // The output is indexed by lag and pre-filled with -7 so that any write outside
            // minLag..maxLag shows.
            std::vector<float> out(size_t(c.maxLag) + 2, -7.0f);
            obrent::drovask::computeNsdf(x.data(), sq.data(), c.length, c.minLag, c.maxLag, out.data(), level);
            for (int tau = c.minLag; tau <= c.maxLag; ++tau)
            {
                // Reference NSDF at lag tau: 2r / m, with r the lagged product sum and m the
                // squares of both overlapping segments; m at or below 1e-12 gives zero.
                double m = 0.0, r = 0.0;
                for (int j = 0; j < c.length - tau; ++j)
                {
                    m += x[size_t(j)] * x[size_t(j)] + x[size_t(j + tau)] * x[size_t(j + tau)];
                    r += x[size_t(j)] * x[size_t(j + tau)];
                }
                const float expected = m > 1e-12 ? float(2.0 * r / m) : 0.0f;
                ASSERT_TRUE(sameBits(out[size_t(tau)], expected)) << int(level) << " " << c.length << " lag " << tau;
            }
            EXPECT_EQ(out[size_t(c.minLag - 1)], -7.0f); // nothing written outside the range
            EXPECT_EQ(out[size_t(c.maxLag + 1)], -7.0f);
        }
    }
}

TEST(Nsdf, SilentLagsAreZero)
{
    // With one nonzero sample no lag has overlapping products; the second pass zeroes everything
    // so that m itself is zero.
    std::vector<double> x(64, 0.0), sq(64, 0.0);
    x[0] = 0.5;
    sq[0] = 0.25;
    std::vector<float> out(20, -1.0f);
    obrent::drovask::computeNsdf(x.data(), sq.data(), 64, 2, 18, out.data());
    for (int tau = 2; tau <= 18; ++tau)
        EXPECT_EQ(out[size_t(tau)], 0.0f); // m = 0.25 > 1e-12 but r = 0
    std::fill(x.begin(), x.end(), 0.0);
    std::fill(sq.begin(), sq.end(), 0.0);
    obrent::drovask::computeNsdf(x.data(), sq.data(), 64, 2, 18, out.data());
    for (int tau = 2; tau <= 18; ++tau)
        EXPECT_EQ(out[size_t(tau)], 0.0f);
}

TEST_F(FrameProbes, NsdfWindowMax)
{
    // Lags 7..115 at 44.1 kHz.
    auto& nsdf = Access::nsdf(tracker);
    // Every lag gets a distinct negative value that falls by 0.001 per lag, so in an all-negative
    // window the lowest lag is largest: window 18..22 around 20 gives nsdf[18] = -0.518.
    for (size_t k = 0; k < nsdf.size(); ++k)
        nsdf[k] = -0.5f - 0.001f * float(k);
    nsdf[40] = 0.7f;
    nsdf[43] = 0.9f;
    nsdf[6] = 5.0f;   // below minLag: never read
    nsdf[116] = 5.0f; // above maxLag: never read
    struct Case
    {
        int centre, radius;
        float expected;
    };
    // {115, 3} spans 112..118, clipped to 112..115, whose largest is nsdf[112] = -0.612; {44, 0}
    // reads lag 44 alone, -0.544.
    const Case cases[] = {
        { 41, 2, 0.9f },           // window 39..43
        { 41, 1, 0.7f },           // window 40..42
        { 20, 2, -0.518f },        // all negative: the largest of them
        { 7, 2, -0.507f },         // clipped at minLag
        { 5, 2, 0.0f },            // centre outside: never below 0
        { 115, 3, -0.612f },       // clipped at maxLag
        { 117, 2, 0.0f },          // centre outside, window 115 only, negative
        { 118, 2, 0.0f },          // centre above maxLag + r: empty window
        { 200, 4, 0.0f },
        { 44, 0, -0.544f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Access::nsdfWindowMax(tracker, c.centre, c.radius), c.expected) << c.centre;
}

} // namespace
