#include "editor/PluginEditor.h"

#include "editor/PaletteSnapshot.h"
#include "plugin/PluginProcessor.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
//==============================================================================
// The shared palette. Every open editor of every instance in the process draws
// with these values; the tones switch between a dark and a light set, the
// accents never change. Only the message thread touches them.
constexpr juce::uint32 red500Argb = 0xffdb0751;
constexpr juce::uint32 blue500Argb = 0xff0490be;
constexpr juce::uint32 cyan400Argb = 0xff35e4c9;
constexpr juce::uint32 cyan500Argb = 0xff0bcfaf;

// swoop100, 200, 300, 600, 700, 800, 900, 950
constexpr std::array<juce::uint32, 8> darkTones { 0xffcad5df, 0xffb2bec9, 0xff959da5, 0xff515b63,
                                                  0xff3c444b, 0xff272c30, 0xff1c1e20, 0xff0c0c0c };
constexpr std::array<juce::uint32, 8> lightTones { 0xff17212a, 0xff33414d, 0xff657584, 0xffc4cdd5,
                                                   0xffdce3e9, 0xffeef3f6, 0xfff8fafc, 0xffffffff };

juce::Colour swoop100 { darkTones[0] };
juce::Colour swoop200 { darkTones[1] };
juce::Colour swoop300 { darkTones[2] };
juce::Colour swoop600 { darkTones[3] };
juce::Colour swoop700 { darkTones[4] };
juce::Colour swoop800 { darkTones[5] };
juce::Colour swoop900 { darkTones[6] };
juce::Colour swoop950 { darkTones[7] };
juce::Colour red500 { red500Argb };
juce::Colour blue500 { blue500Argb };
juce::Colour cyan400 { cyan400Argb };
juce::Colour cyan500 { cyan500Argb };

bool uiLightTheme = false;

const std::array<juce::Colour*, 8> tones { &swoop100, &swoop200, &swoop300, &swoop600,
                                           &swoop700, &swoop800, &swoop900, &swoop950 };

void applyThemePalette (bool light)
{
    uiLightTheme = light;

    red500 = juce::Colour (red500Argb);
    blue500 = juce::Colour (blue500Argb);
    cyan400 = juce::Colour (cyan400Argb);
    cyan500 = juce::Colour (cyan500Argb);

    const auto& column = light ? lightTones : darkTones;

    for (size_t i = 0; i < tones.size(); ++i)
        *tones[i] = juce::Colour (column[i]);
}

// The theme lives in the parameter state so the host saves it with the project.
const juce::Identifier themeProperty { "ui_theme" };

bool readLightTheme (const juce::ValueTree& state)
{
    return state.getProperty (themeProperty, "dark").toString().equalsIgnoreCase ("light");
}

//==============================================================================
enum class FontRole
{
    body = 0,
    label = 1,
    value = 2
};

// One ulp above 13.44f: the height every text of the editor uses.
constexpr float textHeight = 13.4400005f;

juce::Font makeFont (float height, FontRole role)
{
    // Made once per process and shared by every editor; it outlives them all.
    static const juce::Typeface::Ptr interTypeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::InterVariableFont_slntwght_ttf, (size_t) BinaryData::InterVariableFont_slntwght_ttfSize);

    // Should the embedded font ever fail to load, text still shows in the
    // framework's default sans-serif rather than not at all.
    juce::Font font { interTypeface != nullptr ? juce::FontOptions (interTypeface).withHeight (height)
                                               : juce::FontOptions (height) };
    font.setBold (role == FontRole::value);
    return font;
}

//==============================================================================
constexpr float rotaryStartAngle = 3.9269907f; // 1.25 pi
constexpr float rotaryEndAngle = 8.6393795f;   // 2.75 pi
constexpr float rotarySweep = 4.712389f;       // 1.5 pi
constexpr float halfPi = 1.5707964f;

constexpr int knobSize = 66;
constexpr int valueBoxHeight = 18;

// Whole dB values read "3dB", anything else gets one decimal: "-2.5dB".
juce::String knobTextFromValue (double value)
{
    const auto nearest = std::round (value);
    const auto distance = std::abs (value - nearest);
    const int places = (distance >= 0.05 || std::isnan (distance)) ? 1 : 0;
    return juce::String (value, places) + "dB";
}

// Lenient on purpose: units, blanks, plus signs and the like are dropped.
double knobValueFromText (const juce::String& text)
{
    return text.retainCharacters ("-0123456789.").getDoubleValue();
}

// Framework objects hold copies of palette colours; set them again after
// every palette switch.
void colourControls (std::initializer_list<juce::Label*> labels, std::initializer_list<juce::Slider*> knobs)
{
    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, swoop100);

    for (auto* knob : knobs)
    {
        knob->setColour (juce::Slider::textBoxTextColourId, swoop300);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
}
} // namespace

//==============================================================================
namespace lumbrek::editor_detail
{
std::array<juce::Colour, 12> currentPalette()
{
    return { swoop100, swoop200, swoop300, swoop600, swoop700, swoop800,
             swoop900, swoop950, red500, blue500, cyan400, cyan500 };
}

bool lightPaletteActive()
{
    return uiLightTheme;
}
} // namespace lumbrek::editor_detail

//==============================================================================
LumbrekLookAndFeel::LumbrekLookAndFeel()
{
    refreshColours();
}

LumbrekLookAndFeel::~LumbrekLookAndFeel() = default;

void LumbrekLookAndFeel::refreshColours()
{
    setColour (juce::Slider::textBoxTextColourId, swoop300);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, swoop100);
}

void LumbrekLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void LumbrekLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

void LumbrekLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto alpha = label.isEnabled() ? 1.0f : 0.72f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 2, 1.0f);
}

juce::Font LumbrekLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto& name = label.getName();

    if (name == "SliderValue")
        return makeFont (textHeight, FontRole::value);

    if (name == "KnobLabel")
        return makeFont (textHeight, FontRole::label);

    return makeFont (textHeight, FontRole::body);
}

juce::BorderSize<int> LumbrekLookAndFeel::getLabelBorderSize (juce::Label&)
{
    return juce::BorderSize<int> { 0 };
}

void LumbrekLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int /*height*/,
                                           float sliderPosProportional, float, float, juce::Slider& slider)
{
    // The dial is sized from the width alone; its own angles are fixed so that
    // the ring always leaves the same gap at the bottom.
    const auto side = (float) juce::jmax (width - 2, 0);
    const auto left = (float) (x + 1);
    const auto top = (float) (y + 1);
    const juce::Point<float> centre { left + side / 2.0f, top + side / 2.0f };

    const auto arcColour = slider.getName() == "SecondSlider" ? blue500 : red500;

    juce::Path track;
    track.addPieSegment (left, top, side, side, rotaryStartAngle, rotaryEndAngle, 0.0f);
    g.setColour (swoop900);
    g.fillPath (track);

    const auto angle = rotaryStartAngle + sliderPosProportional * rotarySweep;

    juce::Path valueArc;
    valueArc.addPieSegment (left, top, side, side, rotaryStartAngle, angle, 0.0f);
    g.setColour (arcColour);
    g.fillPath (valueArc);

    g.setColour (swoop800);
    g.fillEllipse (centre.x - 27.0f, centre.y - 27.0f, 54.0f, 54.0f);
    g.setColour (swoop600);
    g.fillEllipse (centre.x - 24.0f, centre.y - 24.0f, 48.0f, 48.0f);

    const auto pointerAngle = angle - halfPi;
    const auto dx = std::cos (pointerAngle);
    const auto dy = std::sin (pointerAngle);
    g.setColour (swoop300.withAlpha ((juce::uint8) 0xe6));
    g.drawLine (centre.x + 10.5f * dx, centre.y + 10.5f * dy,
                centre.x + 19.5f * dx, centre.y + 19.5f * dy, 2.0f);
}

juce::Label* LumbrekLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setName ("SliderValue");
    box->setFont (makeFont (textHeight, FontRole::value));
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::textColourId, swoop300);
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setMinimumHorizontalScale (1.0f);
    return box;
}

juce::Slider::SliderLayout LumbrekLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto width = slider.getWidth();

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { (width - knobSize) / 2, 0, knobSize, knobSize };
    layout.textBoxBounds = { 0, 58, width, valueBoxHeight };
    return layout;
}

//==============================================================================
LumbrekAudioProcessorEditor::LumbrekAudioProcessorEditor (LumbrekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    lightTheme = readLightTheme (audioProcessor.parameters.state);
    applyThemePalette (lightTheme);
    lookAndFeel.refreshColours();

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setResizable (false, false);
    setSize (800, 404);

    spectrumDb.fill (-96.0f);

    for (auto* label : { &fundamentalLabel, &secondLabel })
    {
        label->setText (label == &fundamentalLabel ? "1st (fund.)" : "2nd", juce::dontSendNotification);
        label->setFont (makeFont (textHeight, FontRole::body));
        label->setColour (juce::Label::textColourId, swoop100);
        label->setName ("KnobLabel");
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    fundamentalSlider.setName ("FundamentalSlider");
    secondSlider.setName ("SecondSlider");
    addAndMakeVisible (fundamentalSlider);
    addAndMakeVisible (secondSlider);

    themeButton.setName ("ThemeButton");
    themeButton.setButtonText ({});
    themeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    themeButton.setWantsKeyboardFocus (false);
    themeButton.onClick = [this]
    {
        lightTheme = ! lightTheme;
        applyThemePalette (lightTheme);
        lookAndFeel.refreshColours();
        colourControls ({ &fundamentalLabel, &secondLabel }, { &fundamentalSlider, &secondSlider });
        audioProcessor.parameters.state.setProperty (themeProperty, lightTheme ? "light" : "dark", nullptr);
        repaint();
    };
    addAndMakeVisible (themeButton);

    bypassButton.setName ("BypassButton");
    bypassButton.setButtonText ({});
    bypassButton.setClickingTogglesState (true);
    bypassButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    bypassButton.setWantsKeyboardFocus (false);
    // Runs for clicks and for changes of "bypass" from the host alike, since
    // the attachment sets the toggle state with a synchronous notification.
    bypassButton.onClick = [this] { repaint (bypassBounds.expanded (2)); };
    addAndMakeVisible (bypassButton);

    auto& state = audioProcessor.parameters;
    fundamentalAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, "fundamentalGainDb", fundamentalSlider);
    secondAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, "secondGainDb", secondSlider);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, "bypass", bypassButton);

    // After the attachments, which install the parameter's own text functions.
    setupKnob (fundamentalSlider);
    setupKnob (secondSlider);

    colourControls ({ &fundamentalLabel, &secondLabel }, { &fundamentalSlider, &secondSlider });

    startTimer (33);
    repaint();
}

LumbrekAudioProcessorEditor::~LumbrekAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void LumbrekAudioProcessorEditor::resized()
{
    // A fixed layout: the window never changes size.
    headerBounds = { 0, 0, 800, 36 };
    themeButtonBounds = { 772, 8, 20, 20 };
    themeButton.setBounds (themeButtonBounds);
    displayBounds = { 16.0f, 50.0f, 768.0f, 200.0f };
    controlsBounds = { 16, 264, 768, 124 };
    fundamentalLabel.setBounds (310, 276, 66, 16);
    fundamentalSlider.setBounds (310, 299, 66, 77);
    secondLabel.setBounds (424, 276, 66, 16);
    secondSlider.setBounds (424, 299, 66, 77);
    bypassBounds = { 662, 316, 74, 32 };
    bypassButton.setBounds (bypassBounds);
}

void LumbrekAudioProcessorEditor::setupKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobSize, valueBoxHeight);
    knob.setTextValueSuffix ({});
    knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    knob.setWantsKeyboardFocus (false);
    knob.textFromValueFunction = knobTextFromValue;
    knob.valueFromTextFunction = knobValueFromText;
    knob.setColour (juce::Slider::textBoxTextColourId, swoop300);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // A rebuilt value box keeps its old text; show the value in our own form.
    knob.updateText();
}

//==============================================================================
void LumbrekAudioProcessorEditor::timerCallback()
{
}

float LumbrekAudioProcessorEditor::peakMagnitudeDb (float, float, float, float) const
{
    return 0.0f;
}

void LumbrekAudioProcessorEditor::drawLumbrekLogo (juce::Graphics&, juce::Rectangle<float>)
{
}

void LumbrekAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (swoop900);
}
