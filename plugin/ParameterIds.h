#pragma once

// The IDs hosts, saved projects and the editor know the parameters by.
namespace ParameterIds
{
inline constexpr const char* fundamentalGainDb = "fundamentalGainDb";
inline constexpr const char* secondGainDb = "secondGainDb";
inline constexpr const char* bypass = "bypass";
} // namespace ParameterIds
