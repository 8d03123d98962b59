#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace obrent::drovask {

// Goertzel powers already measured on the current frame, keyed by the exact
// frequency. The decisions ask about the same frequencies several times per
// frame (a score, then the review, then the smoothing); a probe is a pure
// function of frame and frequency, so a remembered value is the same bits.
class ProbeCache
{
public:
    // Forget everything: the frame has changed.
    void invalidate() noexcept
    {
        if (++generation == 0)
        {
            slots.fill({});
            generation = 1;
        }
    }

    bool find(float hz, float& power) const noexcept
    {
        const uint32_t key = keyOf(hz);
        for (uint32_t i = indexOf(key), n = 0; n < maxProbeLength; i = (i + 1) & mask, ++n)
        {
            const Slot& s = slots[i];
            if (s.generation != generation)
                return false;
            if (s.key == key)
            {
                power = s.power;
                return true;
            }
        }
        return false;
    }

    void store(float hz, float power) noexcept
    {
        const uint32_t key = keyOf(hz);
        for (uint32_t i = indexOf(key), n = 0; n < maxProbeLength; i = (i + 1) & mask, ++n)
        {
            Slot& s = slots[i];
            if (s.generation != generation || s.key == key)
            {
                s = { key, power, generation };
                return;
            }
        }
        // Crowded neighbourhood: simply not remembered.
    }

private:
    struct Slot
    {
        uint32_t key = 0;
        float power = 0.0f;
        uint32_t generation = 0;
    };

    static constexpr uint32_t size = 1024; // a frame asks a few hundred distinct frequencies
    static constexpr uint32_t mask = size - 1;
    static constexpr uint32_t maxProbeLength = 16;

    static uint32_t keyOf(float hz) noexcept
    {
        uint32_t bits;
        std::memcpy(&bits, &hz, sizeof bits);
        return bits;
    }

    static uint32_t indexOf(uint32_t key) noexcept { return (key * 2654435761u) >> 22; }

    std::array<Slot, size> slots {};
    uint32_t generation = 1;
};

} // namespace obrent::drovask
