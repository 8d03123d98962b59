/*
 * Fills a Biquad's five coefficients for second-order Butterworth high- and low-pass sections and
 * for a peaking section. Each design clamps the frequency, computes sin and cos of the normalised
 * angle in double, then divides every coefficient by a0 before storing it as float.
 */
#include "dsp/Biquad.h"

#include "dsp/DspMath.h"

#include <algorithm>

namespace obrent::drovask {

namespace {

// 2·Q for the Butterworth Q 0.7071 as it is held in a float, widened; not sqrt(2).
constexpr double butterworthTwoQ = 2.0 * double(0.7071f);

struct DesignAngle
{
    double sinW0;
    double cosW0;
};

DesignAngle designAngle(double sampleRate, float limitedHz) noexcept
{
    // Normalised angle in radians; 1 kHz at 48 kHz gives about 0.1309.
    const double w0 = double(limitedHz) * twoPi<double> / sampleRate;
    return { std::sin(w0), std::cos(w0) };
}

// The high- and low-pass share their denominator; only the numerator differs.
void setButterworthPoles(Biquad& section, const DesignAngle& angle, double& a0) noexcept
{
    const double alpha = angle.sinW0 / butterworthTwoQ;
    // a0 is handed back so the numerator can be normalised by the same value; the poles are
    // therefore set before the numerator.
    a0 = 1.0 + alpha;
    section.a1 = float(-2.0 * angle.cosW0 / a0);
    section.a2 = float((1.0 - alpha) / a0);
}

} // namespace

float designFrequencyLimit(double sampleRate) noexcept
{
    // At 48 kHz this gives 23900 Hz; the 20 Hz floor only applies at rates of 240 Hz or less.
    return std::max(float(0.5 * sampleRate) - 100.0f, 20.0f);
}

void designHighPass(Biquad& section, double sampleRate, float frequencyHz) noexcept
{
    const DesignAngle angle = designAngle(sampleRate, std::min(frequencyHz, designFrequencyLimit(sampleRate)));
    double a0 = 1.0;
    setButterworthPoles(section, angle, a0);
    section.b0 = float((1.0 + angle.cosW0) * 0.5 / a0);
    // b1 = −2·b0, so b0 + b1 + b2 = 0 and the response at 0 Hz is zero.
    section.b1 = float(-(1.0 + angle.cosW0) / a0);
    section.b2 = section.b0;
}

void designLowPass(Biquad& section, double sampleRate, float frequencyHz) noexcept
{
    const DesignAngle angle = designAngle(sampleRate, std::min(frequencyHz, designFrequencyLimit(sampleRate)));
    double a0 = 1.0;
    setButterworthPoles(section, angle, a0);
    section.b0 = float(0.5 * (1.0 - angle.cosW0) / a0);
    // b1 = 2·b0, so b0 − b1 + b2 = 0 and the response at Nyquist is zero.
    section.b1 = float((1.0 - angle.cosW0) / a0);
    section.b2 = section.b0;
}

void designPeaking(Biquad& section, double sampleRate, float frequencyHz, float q, float gainDb) noexcept
{
    // Unlike the pass filters, the peaking design also has a lower clamp of 10 Hz.
    const float limitedHz = frequencyHz < 10.0f ? 10.0f : std::min(frequencyHz, designFrequencyLimit(sampleRate));
    const DesignAngle angle = designAngle(sampleRate, limitedHz);
    // Square root of the linear gain; at 0 dB it is 1, so numerator and denominator match and the
    // section is the identity.
    const double amplitude = std::pow(10.0, double(gainDb) / 40.0);
    const double alpha = angle.sinW0 / (2.0 * double(q));
    const double a0 = 1.0 + alpha / amplitude;
    section.b0 = float((1.0 + alpha * amplitude) / a0);
    section.b1 = float(-2.0 * angle.cosW0 / a0);
    section.b2 = float((1.0 - alpha * amplitude) / a0);
    // The peaking numerator and denominator share the same middle term.
    section.a1 = section.b1;
    section.a2 = float((1.0 - alpha / amplitude) / a0);
}

} // namespace obrent::drovask
