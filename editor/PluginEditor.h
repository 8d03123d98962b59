#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class LumbrekAudioProcessor;

// Flat knobs, bare labels and invisible buttons: the editor paints the theme
// icon and the bypass switch itself, the buttons are only hit areas.
class LumbrekLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    LumbrekLookAndFeel();
    ~LumbrekLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Copies the default colours from the shared palette; call after every
    // palette switch, because the colour table holds copies.
    void refreshColours();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrekLookAndFeel)
};

// Lumbrek's fixed 800x404 window: analyser display, two gain knobs, a bypass
// switch and the light/dark theme toggle.
class LumbrekAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                          private juce::Timer
{
public:
    explicit LumbrekAudioProcessorEditor (LumbrekAudioProcessor&);
    ~LumbrekAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct LumbrekEditorTestAccess;

    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    void timerCallback() override;

    void setupKnob (juce::Slider&);
    float peakMagnitudeDb (float frequencyHz, float centreHz, float q, float gainDb) const;
    void drawLumbrekLogo (juce::Graphics&, juce::Rectangle<float> area);
    void paintAnalyserDisplay (juce::Graphics&);

    LumbrekAudioProcessor& audioProcessor;
    LumbrekLookAndFeel lookAndFeel;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::vector<float> analysisSamples;
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, fftSize / 2> spectrumDb {};
    juce::Rectangle<float> displayBounds;
    int analysisTicks = 0;
    int activeTicks = 0;
    int fullRepaintTicks = 0;
    bool spectrumActive = false;
    bool lightTheme = false;

    juce::Label fundamentalLabel;
    juce::Label secondLabel;
    juce::Slider fundamentalSlider;
    juce::Slider secondSlider;
    juce::TextButton themeButton;
    juce::TextButton bypassButton;

    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> controlsBounds;
    juce::Rectangle<int> themeButtonBounds;
    juce::Rectangle<int> bypassBounds;

    // Declared after the controls so they are destroyed before them.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> fundamentalAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> secondAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrekAudioProcessorEditor)
};
