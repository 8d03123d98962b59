#include "EditorRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Access = LumbrekEditorTestAccess;
using namespace lumbrek_test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 396; // four blocks per 33 ms timer tick
constexpr double voicePitchHz = 196.0;

// A sung "ah" on G3: harmonics under three formant peaks, with a light vibrato.
class VowelSource
{
public:
    float next()
    {
        constexpr double twoPi = 6.283185307179586;
        const auto vibrato = 1.0 + 0.006 * std::sin (twoPi * 5.5 * (double) sampleCount++ / sampleRate);
        phase = std::fmod (phase + voicePitchHz * vibrato / sampleRate, 1.0);

        double sum = 0.0;

        for (int h = 1; h <= 20; ++h)
            sum += harmonicLevel (h * voicePitchHz) * std::sin (twoPi * h * phase);

        return (float) (0.12 * sum);
    }

private:
    static double harmonicLevel (double hz)
    {
        const auto formant = [hz] (double centre, double width, double level)
        {
            const auto x = (hz - centre) / width;
            return level / (1.0 + x * x);
        };

        return 0.35 * voicePitchHz / hz + formant (700.0, 110.0, 1.0) + formant (1220.0, 140.0, 0.6)
               + formant (2600.0, 200.0, 0.25);
    }

    double phase = 0.0;
    long sampleCount = 0;
};

class Screenshot : public testing::TestWithParam<Theme>
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        setParameter (ParameterIds::fundamentalGainDb, 9.0f);
        setParameter (ParameterIds::secondGainDb, -6.0f);

        if (GetParam().light)
            processor.parameters.state.setProperty ("ui_theme", "light", nullptr);
    }

    void TearDown() override { resetPaletteToDark(); }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void play (int blocks)
    {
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
    VowelSource voice;
};

TEST_P (Screenshot, LiveVoiceShowsSpectrumCurveAndMarkers)
{
    play (120); // the tracker settles before the window opens
    auto editor = openEditor (processor);

    for (int t = 0; t < 24; ++t)
    {
        play (4);
        Access::tick (*editor);
    }

    const auto image = renderEditor (*editor);

    ASSERT_TRUE (saveScreenshot (image, GetParam().light ? "editor-light.png" : "editor-dark.png"));

    // What the window shows must be what the processor hears.
    EXPECT_TRUE (Access::spectrumActive (*editor));
    const auto pitch = processor.displayPitchHz.load();
    ASSERT_GT (processor.displayConfidence.load(), 0.03f);
    ASSERT_NEAR (pitch, voicePitchHz, 8.0);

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
