#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace lumbrek_test
{
// A play head whose answer the test sets before each block; no position by default.
struct TestPlayHead final : juce::AudioPlayHead
{
    std::optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (position.has_value())
            return *position;
        return {};
    }

    void set (bool playing, std::optional<juce::int64> timeInSamples)
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        if (timeInSamples.has_value())
            info.setTimeInSamples (*timeInSamples);
        position = info;
    }
};
} // namespace lumbrek_test
