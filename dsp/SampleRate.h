#pragma once

namespace obrent::drovask {

// The rate taken when a host reports one the plug-in cannot work at.
inline constexpr double fallbackSampleRate = 44100.0;

// Far above any audio rate. Up to here every sample count the tracker and the
// processor derive from the rate (lags, windows, latency, hold and ramp
// lengths) still fits an int.
inline constexpr double highestUsableSampleRate = 1e9;

// The one rule for a host rate: positive and below that bound, else the
// fallback. NaN and infinity fail the test too.
inline double usableSampleRate(double hostSampleRate) noexcept
{
    return hostSampleRate > 0.0 && hostSampleRate < highestUsableSampleRate ? hostSampleRate : fallbackSampleRate;
}

} // namespace obrent::drovask
