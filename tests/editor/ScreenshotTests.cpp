/*
 * Plays a synthetic sung vowel through the processor, opens the editor and ticks it as its timer
 * would. It then renders and saves one PNG per theme and checks that the markers, the curve and
 * the spectrum line agree with what the processor detected. Parameters and theme are set in SetUp
 * before any audio is processed, and the palette is reset afterwards because it is shared.
 */
#include "EditorRendering.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Access = LumbrekEditorTestAccess;
using namespace lumbrek_test;

constexpr double sampleRate = 48000.0;
// 4 · 396 = 1584 samples, which is 33 ms at 48 kHz.
constexpr int blockSize = 396; // four blocks per 33 ms timer tick
constexpr double voicePitchHz = 196.0;

class Screenshot : public testing::TestWithParam<Theme>
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        // The rate is set and the processor prepared before any parameters or audio.
        processor.prepareToPlay (sampleRate, blockSize);
        setParameter (ParameterIds::fundamentalGainDb, 9.0f);
        setParameter (ParameterIds::secondGainDb, -6.0f);

        if (GetParam().light)
            processor.parameters.state.setProperty ("ui_theme", "light", nullptr);
    }

    // The light theme changes the shared palette, so it is put back to dark here.
    void TearDown() override { resetPaletteToDark(); }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void play (int blocks)
    {
        // The buffer is reused and refilled every block, with the same sample on both channels.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = voice.next();
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            processor.processBlock (buffer, midi);
        }
    }

    LumbrekAudioProcessor processor;
    SungVowel voice { sampleRate, voicePitchHz }; // an "ah" on G3
};

TEST_P (Screenshot, LiveVoiceShowsSpectrumCurveAndMarkers)
{
    // 120 blocks is about one second of audio.
    play (120); // the tracker settles before the window opens
    auto editor = openEditor (processor);

    // 24 ticks of four blocks each feed the editor as its timer would, over about 0.8 s.
    for (int t = 0; t < 24; ++t)
    {
        play (4);
        Access::tick (*editor);
    }

    const auto image = renderEditor (*editor);

    // ASSERT stops the test if the image cannot be written.
    ASSERT_TRUE (saveScreenshot (image, GetParam().light ? "editor-light.png" : "editor-dark.png"));

    // What the window shows must be what the processor hears.
    EXPECT_TRUE (Access::spectrumActive (*editor));
    const auto pitch = processor.displayPitchHz.load();
    // 0.03 is the confidence that still hides the markers, so the tracker must be above it.
    ASSERT_GT (processor.displayConfidence.load(), 0.03f);
    ASSERT_NEAR (pitch, voicePitchHz, 8.0);

    // This is the display's axis mapping applied to the detected pitch rather than to 196 Hz. 196
    // Hz maps to x ≈ 281.
    const auto x = 16.0f + 768.0f * std::log (pitch / 40.0f) / std::log (100.0f);
    EXPECT_COLOUR_NEAR (image.getPixelAt ((int) x, 150), juce::Colour (red500), 2);
    const auto x2 = 16.0f + 768.0f * std::log (2.0f * pitch / 40.0f) / std::log (100.0f);
    EXPECT_COLOUR_NEAR (image.getPixelAt ((int) x2, 150), juce::Colour (blue500), 2);

    // The +9 dB band lifts the curve above the marker, to about y = 129.
    EXPECT_GT (countPixels (image, { (int) x - 1, 118, 3, 22 }, juce::Colour (cyan400), 12), 0);

    // The spectrum line climbs well above the floor at the voice's harmonics,
    // to about -6 dB at the first formant.
    Access::setSpectrumActive (*editor, false);
    const auto withoutLine = renderEditor (*editor);
    int highest = 250;

    // The scan runs top to bottom and stops at the first row where any column changed; highest
    // stays 250 if none did.
    for (int y = 76; y < 224 && highest == 250; ++y)
        for (int column = 16; column < 784; ++column)
            if (differs (image.getPixelAt (column, y), withoutLine.getPixelAt (column, y), 6))
            {
                highest = y;
                break;
            }

    EXPECT_LT (highest, 115);
}

INSTANTIATE_TEST_SUITE_P (Themes, Screenshot, testing::Values (darkTheme, lightTheme),
                          [] (const auto& testInfo) { return std::string (testInfo.param.light ? "Light" : "Dark"); });
} // namespace
