/*
 * Draws the plug-in's fixed 800 × 404 window: a header with the logo and theme switch, an analyser
 * panel, and a panel with two gain knobs and a bypass switch. The panel shows the input spectrum,
 * the response of the two peaking bands at the tracked pitch and its double, and markers for both.
 * Colours come from a process-wide mutable palette that applyThemePalette rewrites. After every
 * switch, refreshColours and colourControls must copy the new values into objects that keep their
 * own copies. A 33 ms timer copies the processor's analysis ring, runs a windowed FFT and smooths
 * the dB levels into spectrumDb, which paint reads. Pitch, confidence and gains are read from the
 * processor at paint time.
 */
#include "editor/PluginEditor.h"

#include "editor/PaletteSnapshot.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateTreeNames.h"

#include "dsp/DspMath.h"
#include "dsp/SampleRate.h"

#include "BinaryData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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
// Same order as darkTones, so entry i of either set replaces tone i (swoop100 first, swoop950
// last).
constexpr std::array<juce::uint32, 8> lightTones { 0xff17212a, 0xff33414d, 0xff657584, 0xffc4cdd5,
                                                   0xffdce3e9, 0xffeef3f6, 0xfff8fafc, 0xffffffff };

// Starts as the dark set; an editor's constructor then applies the theme stored in the state.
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

// Read by the drawing helpers, which pick different alphas for the light set.
bool uiLightTheme = false;

// Pointers in the same order as the tone columns, so applyThemePalette can overwrite them in one
// loop.
const std::array<juce::Colour*, 8> tones { &swoop100, &swoop200, &swoop300, &swoop600,
                                           &swoop700, &swoop800, &swoop900, &swoop950 };

// Rewrites the globals that every open editor draws with, so a switch in one editor changes the
// colours of all of them on their next repaint. The accents are reset to the same constants each
// time; only the tones depend on the theme.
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
const juce::Identifier themeProperty { StateTreeNames::theme };

// A missing property reads as the dark theme, and any value other than the light name (compared
// without case) also counts as dark.
bool readLightTheme (const juce::ValueTree& state)
{
    return state.getProperty (themeProperty, StateTreeNames::darkTheme).toString().equalsIgnoreCase (StateTreeNames::lightTheme);
}

//==============================================================================
enum class FontRole
{
    // Only value makes a difference in makeFont: it is the single bold role.
    body = 0,
    label = 1,
    value = 2
};

// One ulp above 13.44f: the height every text of the editor uses.
constexpr float textHeight = 13.4400005f;

// The embedded Inter, loaded on first use and shared by every editor; it
// outlives them all. Loading it also registers it by name, which the bold value
// font is looked up by. The framework forgets that registration when it shuts
// down with the last plug-in instance of the process, so the typeface goes
// with it and the next instance loads it again.
class InterTypeface final : private juce::DeletedAtShutdown
{
public:
    InterTypeface() = default;
    // Clearing the instance pointer here lets getInstance build a new typeface after shutdown has
    // deleted this one.
    ~InterTypeface() override { clearSingletonInstance(); }

    // Null when the embedded data fails to load; makeFont checks for that.
    const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::InterVariableFont_slntwght_ttf, (size_t) BinaryData::InterVariableFont_slntwght_ttfSize);

    // The false argument allows the singleton to be created again after it has been deleted.
    JUCE_DECLARE_SINGLETON_INLINE (InterTypeface, false)
};

// The first call creates the shared typeface, and every later call reuses it.
juce::Font makeFont (float height, FontRole role)
{
    const auto& interTypeface = InterTypeface::getInstance()->typeface;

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
// Equals rotaryEndAngle − rotaryStartAngle; drawRotarySlider uses it to turn the slider's
// proportion into an angle, so the three values must change together.
constexpr float rotarySweep = 4.712389f;       // 1.5 pi
constexpr float halfPi = 1.5707964f;

// Matches the 66 px slider width set in resized, so the dial square fills the slider's width.
constexpr int knobSize = 66;
constexpr int valueBoxHeight = 18;

// Whole dB values read "3dB", anything else gets one decimal: "-2.5dB".
juce::String knobTextFromValue (double value)
{
    const auto nearest = std::round (value);
    const auto distance = std::abs (value - nearest);
    // Examples: 3.0 gives distance 0 and no decimals; -2.5 gives distance 0.5 and one decimal;
    // 2.96 is within 0.05 of 3 and asks for none. A NaN distance also takes one decimal.
    const int places = (distance >= 0.05 || std::isnan (distance)) ? 1 : 0;
    return juce::String (value, places) + "dB";
}

// Lenient on purpose: units, blanks, plus signs and the like are dropped. A
// decimal comma and the typographic minus read as what the user means.
double knobValueFromText (const juce::String& text)
{
    // Example: "−3,5 dB" becomes "-3.5 dB" after the two replacements, then "-3.5" once letters
    // and the blank are dropped.
    return text.replaceCharacter (',', '.')
        .replaceCharacter (static_cast<juce::juce_wchar> (0x2212), '-')
        .retainCharacters ("-0123456789.")
        .getDoubleValue();
}

// Framework objects hold copies of palette colours; set them again after
// every palette switch.
void colourControls (std::initializer_list<juce::Label*> labels, std::initializer_list<juce::Slider*> knobs)
{
    // Labels get swoop100 and knob value text gets swoop300, the same pair that refreshColours
    // puts into the look-and-feel.
    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, swoop100);

    for (auto* knob : knobs)
    {
        knob->setColour (juce::Slider::textBoxTextColourId, swoop300);
        knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
}

//==============================================================================
// Analyser: spectrum of the processor's input ring.
constexpr int analysisCopyLength = LumbrekAudioProcessor::analysisRingSize; // 4096
// The newest 2048 of the 4096 copied samples feed the FFT.
constexpr int analysisLength = 2048;        // FFT size, the newest half of the copy
constexpr int spectrumBins = analysisLength / 2;
// Samples are limited to ±8 (non-finite ones become 0) before both the RMS and the FFT, so a wild
// input cannot produce infinite levels.
constexpr float sampleClamp = 8.0f;
constexpr float activityRms = 3.5e-4f;
// Caps activeTicks so its increment can never overflow.
constexpr int activeTicksCeiling = 1000000;
constexpr int ticksBeforeLine = 11;
// The spectrum line appears only after at least 11 earlier ticks, 3 of them with signal.
constexpr int activeTicksBeforeLine = 3;
// 1 / analysisLength, so the FFT magnitudes do not grow with the transform size.
constexpr float magnitudeScale = 1.0f / 2048.0f;
constexpr float magnitudeFloor = 1.0e-7f;
constexpr float levelFloorDb = -96.0f;
constexpr float levelCeilingDb = 0.0f;
// Added to each bin's dB before clamping to [-96, 0]; for example, a bin at -50 dB gets a target
// of -26 dB.
constexpr float levelOffsetDb = 24.0f;
constexpr float silentBinDb = -100.0f;
// Bins at or below -100 dB, such as the floored magnitude 1e-7 (-140 dB), aim at -76 dB instead of
// their offset value.
constexpr float silentBinTargetDb = -76.0f;
constexpr float releaseFactor = 0.18f;
// Silent ticks move each level 28% of the way to the floor; for example, -20 dB becomes -20 + (-76
// × 0.28) = -41.28 dB.
constexpr float fallFactor = 0.28f;
// Within 0.05 dB of the floor, a level snaps to exactly -96 dB so the decay ends instead of
// creeping closer forever.
constexpr float snapToFloorDb = 0.05f;
// 90 ticks of 33 ms is about 3 s of full repaints.
constexpr int fullRepaintTickCount = 90;
constexpr int repaintMargin = 2;

// The single fill of both theme icons' artwork, replaced by the text colour.
constexpr juce::uint32 iconArtworkArgb = 0xffcad5df;

// A stored level that went bad must not poison the smoothing.
float sanitisedLevel (float level) noexcept
{
    return std::isfinite (level) ? juce::jlimit (levelFloorDb, levelCeilingDb, level) : levelFloorDb;
}

//==============================================================================
// Analyser display geometry: 40 Hz .. 4 kHz on a log axis.
constexpr float displayLowHz = 40.0f;
constexpr float displayHighHz = 4000.0f;
// With this divisor, x = width × ln(f / 40) / ln(100); for example, 400 Hz lands at half the
// width.
constexpr float lnDisplayRange = 4.6051702f; // ln (4000 / 40)
constexpr float displayCornerSize = 16.0f;
// The spectrum plot is inset 26 px at the top and bottom of the panel.
constexpr float plotInset = 26.0f;
// Response values of ±30 dB map to the full curve scale above and below midY.
constexpr float curveRangeDb = 30.0f;

// The trailing 0 lies below displayLowHz, so drawFrequencyGrid skips it.
constexpr std::array<float, 18> gridFrequencies { 50.0f, 60.0f, 70.0f, 80.0f, 90.0f,
                                                  100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.0f,
                                                  1000.0f, 2000.0f, 3000.0f, 0.0f };
// Vertical positions in px from the panel top for the three horizontal guide lines.
constexpr std::array<float, 3> guideLineOffsets { 43.0f, 121.0f, 183.0f };

// Rectangles derived from the panel. The outline is inset half a pixel so that a 1 px stroke lands
// on whole pixels, and every width and height is clamped at 0 for a tiny panel.
struct DisplayGeometry
{
    explicit DisplayGeometry (juce::Rectangle<float> display) noexcept
        : bounds (display),
          outline (display.getX() + 0.5f, display.getY() + 0.5f,
                   std::max (0.0f, display.getWidth() - 1.0f), std::max (0.0f, display.getHeight() - 1.0f)),
          plot (display.getX(), display.getY() + plotInset,
                std::max (0.0f, display.getWidth()), std::max (0.0f, display.getHeight() - 2.0f * plotInset)),
          plotTop (display.getY() + plotInset),
          plotBottom (plotTop + plot.getHeight()),
          midY (display.getY() + 0.5f * display.getHeight())
    {
    }

    // x of a frequency on the log axis; out-of-range frequencies stick to the edges.
    float xForFrequency (float frequency) const noexcept
    {
        // Example: 20 Hz is clamped to 40 Hz and sits at the left edge; NaN also goes to the left
        // edge.
        const auto f = std::isfinite (frequency) ? juce::jlimit (displayLowHz, displayHighHz, frequency) : displayLowHz;
        return bounds.getX() + bounds.getWidth() * std::log (f / displayLowHz) / lnDisplayRange;
    }

    juce::Rectangle<float> bounds, outline, plot;
    float plotTop, plotBottom, midY;
};

void drawFrequencyGrid (juce::Graphics& g, const DisplayGeometry& display)
{
    const auto& b = display.bounds;

    for (const auto f : gridFrequencies)
    {
        if (f < displayLowHz || f > displayHighHz)
            continue;

        const auto major = std::abs (f - 100.0f) < 0.01f || std::abs (f - 1000.0f) < 0.01f;
        g.setColour (major ? swoop800 : swoop900);
        g.fillRect (juce::Rectangle<float> (display.xForFrequency (f) - 0.6f, b.getY(), 1.2f, b.getHeight()));
    }

    g.setColour (swoop900.withAlpha ((juce::uint8) (uiLightTheme ? 0xb2 : 0xff)));

    for (const auto offset : guideLineOffsets)
        g.drawLine (b.getX(), b.getY() + offset, b.getRight(), b.getY() + offset, 0.5f);
}

// Level of one bin, lightly smoothed with its neighbours.
using SpectrumLevels = std::array<float, spectrumBins>;

// Neighbour weights 0.2, 0.6, 0.2. The left neighbour is clamped to bin 1, so bin 0, which the
// timer never updates, is not read; at bin 1 the bin itself therefore carries a weight of 0.8.
float smoothedLevel (const SpectrumLevels& levels, int bin) noexcept
{
    const auto at = [&levels] (int i) { return levels[(size_t) i]; };
    const auto level = (0.2f * at (std::max (bin - 1, 1)) + 0.6f * at (bin)) + 0.2f * at (std::min (bin + 1, spectrumBins - 1));
    return std::isfinite (level) ? level : levelFloorDb;
}

// Samples 180 log-spaced points from 40 Hz to 4 kHz and reads each one at a fractional FFT bin, f
// × 2048 / rate. The value is interpolated between two smoothed bins and then limited in slope.
void drawSpectrumLine (juce::Graphics& g, const DisplayGeometry& display, const SpectrumLevels& levels, double sampleRate)
{
    constexpr int numPoints = 180;
    const auto sr = obrent::drovask::usableSampleRate (sampleRate);
    const auto& plot = display.plot;
    // Caps the step between neighbouring points so a lone peak cannot spike the line.
    const auto slew = 0.24f * plot.getHeight();

    std::array<juce::Point<float>, numPoints> points;
    size_t numStored = 0;

    for (int k = 0; k < numPoints; ++k)
    {
        const auto t = (float) k / (float) (numPoints - 1);
        const auto f = displayLowHz * std::pow (100.0f, t);
        const auto x = plot.getX() + t * plot.getWidth();

        // Example: at 44.1 kHz, 1000 Hz gives 46.44, so i0 = 46, i1 = 47 and u = 0.44.
        const auto pos = (float) ((double) f * (double) analysisLength / sr);
        // Clamped to bins 1..1023, so frequencies at or above Nyquist all read the top bin.
        const auto i0 = (int) juce::jlimit (1.0f, (float) (spectrumBins - 1), std::floor (pos));
        const auto i1 = std::min (i0 + 1, spectrumBins - 1);

        const auto s0 = smoothedLevel (levels, i0);
        const auto s1 = smoothedLevel (levels, i1);
        const auto u = juce::jlimit (0.0f, 1.0f, pos - (float) i0);
        const auto v = s0 + (s1 - s0) * u;

        // Maps -96..0 dB onto 0..1; for example, -48 dB sits halfway up the plot.
        const auto n = juce::jlimit (0.0f, 1.0f, std::isfinite (v) ? (v + 96.0f) / 96.0f : 0.0f);
        auto y = juce::jlimit (display.plotTop, display.plotBottom, display.plotBottom - n * plot.getHeight());

        if (! std::isfinite (x) || ! std::isfinite (y))
            continue;

        if (numStored > 0)
        {
            const auto prev = points[numStored - 1].y;
            // With a 200 px panel, the plot is 148 px tall and one step may move at most 35.5 px.
            y = juce::jlimit (display.plotTop, display.plotBottom, prev + juce::jlimit (-slew, slew, y - prev));
        }

        points[numStored++] = { x, y };
    }

    if (numStored < 2)
        return;

    g.setColour (swoop600.withAlpha ((juce::uint8) (uiLightTheme ? 0xe6 : 0xb8)));

    for (size_t i = 1; i < numStored; ++i)
        g.drawLine ({ points[i - 1], points[i] }, 1.15f);
}

// Glow, dot and ring on the 0 dB line at one pitch.
void drawPitchMarker (juce::Graphics& g, const DisplayGeometry& display, float frequency, juce::Colour colour)
{
    const auto& b = display.bounds;
    const auto x = b.getX() + b.getWidth() * std::log (frequency / displayLowHz) / lnDisplayRange;
    const auto y = display.midY;

    if (! std::isfinite (x) || ! std::isfinite (y))
        return;

    g.setColour (colour.withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (x - 8.0f, y - 8.0f, 16.0f, 16.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0xff));
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
    g.setColour (swoop950.withAlpha ((juce::uint8) 0xf5));
    g.drawEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f, 1.0f);
}
} // namespace

//==============================================================================
namespace lumbrek::editor_detail
{
// Order as listed in the header: eight tones, then red, blue and the two cyans.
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
    // Copies the palette as it is now; later theme switches must call refreshColours again.
    refreshColours();
}

LumbrekLookAndFeel::~LumbrekLookAndFeel() = default;

// Puts the current tones into the look-and-feel's colour slots, which serve any control that has
// no colour of its own.
void LumbrekLookAndFeel::refreshColours()
{
    setColour (juce::Slider::textBoxTextColourId, swoop300);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, swoop100);
}

// Draws nothing: paint draws the bypass box and the theme icon beneath the transparent buttons.
void LumbrekLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void LumbrekLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

// Disabled labels draw at 72% alpha; the text fits into at most two lines without squeezing it
// horizontally.
void LumbrekLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto alpha = label.isEnabled() ? 1.0f : 0.72f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 2, 1.0f);
}

// Picks the font by the names given in createSliderTextBox ("SliderValue") and in the editor's
// constructor ("KnobLabel").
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

// Draws filled wedges with no hole: the track, then the value arc from the start angle. Discs of
// 54 and 48 px then cover the centre, so only an outer ring stays visible; with the 66 px slider,
// side is 64 and the ring is 5 px wide.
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

    // Example: proportion 0.5 gives 1.25π + 0.75π = 2π, the top of the dial.
    const auto angle = rotaryStartAngle + sliderPosProportional * rotarySweep;

    juce::Path valueArc;
    valueArc.addPieSegment (left, top, side, side, rotaryStartAngle, angle, 0.0f);
    g.setColour (arcColour);
    g.fillPath (valueArc);

    g.setColour (swoop800);
    g.fillEllipse (centre.x - 27.0f, centre.y - 27.0f, 54.0f, 54.0f);
    g.setColour (swoop600);
    g.fillEllipse (centre.x - 24.0f, centre.y - 24.0f, 48.0f, 48.0f);

    // Angles count clockwise from 12 o'clock, while cos and sin count from 3 o'clock, hence the
    // −π/2; the pointer runs from 10.5 to 19.5 px out from the centre.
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
    // This name is what getLabelFont uses to give the value box the bold font.
    box->setName ("SliderValue");
    box->setFont (makeFont (textHeight, FontRole::value));
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::textColourId, swoop300);
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setMinimumHorizontalScale (1.0f);

    // The field the user types into looks like the box it replaces: the panel
    // shows through and the text stays centred, in the theme's colours.
    box->setColour (juce::Label::textWhenEditingColourId, swoop300);
    box->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::highlightColourId, swoop600);
    box->setColour (juce::TextEditor::highlightedTextColourId, swoop100);
    box->setColour (juce::CaretComponent::caretColourId, swoop100);
    // The lambda belongs to the box it captures, so the pointer stays valid while it can run.
    box->onEditorShow = [box]
    {
        if (auto* field = box->getCurrentTextEditor())
        {
            field->setJustification (juce::Justification::centred);
            field->setBorder ({});
            field->setIndents (0, 0);
        }
    };
    return box;
}

juce::Slider::SliderLayout LumbrekLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto width = slider.getWidth();

    juce::Slider::SliderLayout layout;
    // The dial square is centred at the top, and the value box spans the width from y 58,
    // overlapping the square's lowest 8 px; with the 77 px slider height it ends at 76.
    layout.sliderBounds = { (width - knobSize) / 2, 0, knobSize, knobSize };
    layout.textBoxBounds = { 0, 58, width, valueBoxHeight };
    return layout;
}

//==============================================================================
LumbrekAudioProcessorEditor::LumbrekAudioProcessorEditor (LumbrekAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    // The shared palette must match the stored theme before any colour is copied into a control
    // below.
    lightTheme = readLightTheme (audioProcessor.parameters.state);
    applyThemePalette (lightTheme);
    lookAndFeel.refreshColours();

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setResizable (false, false);
    setSize (800, 404);

    // Every bin starts at the floor, so the first smoothing steps start from silence.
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
        // The order matters: palette first, then the look-and-feel and each control's own copies,
        // then the saved property, then a full repaint.
        lightTheme = ! lightTheme;
        applyThemePalette (lightTheme);
        lookAndFeel.refreshColours();
        colourControls ({ &fundamentalLabel, &secondLabel }, { &fundamentalSlider, &secondSlider });
        // Passing no undo manager keeps theme changes out of the undo history.
        audioProcessor.parameters.state.setProperty (themeProperty, lightTheme ? StateTreeNames::lightTheme : StateTreeNames::darkTheme, nullptr);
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
        state, ParameterIds::fundamentalGainDb, fundamentalSlider);
    secondAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, ParameterIds::secondGainDb, secondSlider);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, ParameterIds::bypass, bypassButton);

    // After the attachments, which install the parameter's own text functions.
    setupKnob (fundamentalSlider);
    setupKnob (secondSlider);

    colourControls ({ &fundamentalLabel, &secondLabel }, { &fundamentalSlider, &secondSlider });

    // About 30 ticks per second drive the analyser and the partial repaints.
    startTimer (33);
    repaint();
}

LumbrekAudioProcessorEditor::~LumbrekAudioProcessorEditor()
{
    stopTimer();
    // Detaches the look-and-feel before the lookAndFeel member is destroyed, so no child is left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void LumbrekAudioProcessorEditor::resized()
{
    // A fixed layout: the window never changes size.
    headerBounds = { 0, 0, 800, 36 };
    // The icon drawn in paint uses these bounds, so the button and its artwork stay aligned.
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
    // The angles match the constants drawRotarySlider draws with; true stops the drag at both ends
    // rather than wrapping around.
    knob.setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobSize, valueBoxHeight);
    knob.setTextValueSuffix ({});
    knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    knob.setWantsKeyboardFocus (false);
    // These replace the text functions the attachment installed, which is why setupKnob runs after
    // the attachments.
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
    // The only allocation of the analyser: the first tick sizes the copy.
    analysisSamples.resize ((size_t) analysisCopyLength);

    // Slot n is the one the audio thread writes next, so the copy starts with the oldest sample.
    const auto n = audioProcessor.analysisRingWriteCount.load (std::memory_order_relaxed);

    // Masking with size − 1 wraps the index, which requires the ring size to be a power of two
    // (4096).
    for (std::uint32_t i = 0; i < (std::uint32_t) analysisCopyLength; ++i)
        analysisSamples[i] = audioProcessor.analysisRing[(n + i) & (std::uint32_t) (analysisCopyLength - 1)]
                                 .load (std::memory_order_relaxed);

    const auto ticksBefore = analysisTicks;
    analysisTicks = ticksBefore + 1;

    // The transform works in place over twice analysisLength floats; this fill zeroes the part
    // that the loop below does not load.
    fftData.fill (0.0f);
    double sumOfSquares = 0.0;

    for (size_t i = 0; i < (size_t) analysisLength; ++i)
    {
        auto x = analysisSamples[(size_t) (analysisCopyLength - analysisLength) + i];
        x = std::isfinite (x) ? juce::jlimit (-sampleClamp, sampleClamp, x) : 0.0f;
        fftData[i] = x;
        sumOfSquares += (double) x * (double) x;
    }

    const auto rms = (float) std::sqrt (sumOfSquares * (1.0 / (double) analysisLength));

    if (rms > activityRms)
    {
        const auto activeBefore = activeTicks;
        // Counts up to activeTicksCeiling and then stays there.
        activeTicks = std::min (activeBefore, activeTicksCeiling - 1) + 1;
        // A few ticks of signal first, so a click or the editor's opening does not flash the line.
        spectrumActive = activeBefore >= activeTicksBeforeLine && ticksBefore >= ticksBeforeLine;

        // The window is applied before the magnitude-only transform; afterwards fftData[k] holds
        // bin k's magnitude.
        window.multiplyWithWindowingTable (fftData.data(), (size_t) analysisLength);
        fft.performFrequencyOnlyForwardTransform (fftData.data(), false);

        // Starts at bin 1, so the DC bin never enters spectrumDb.
        for (size_t k = 1; k < (size_t) spectrumBins; ++k)
        {
            auto m = fftData[k] * magnitudeScale;

            if (! std::isfinite (m) || m < 0.0f)
                m = 0.0f;

            m = std::max (m, magnitudeFloor);

            // Example: a scaled magnitude of 0.01 is -40 dB, which gives a target of -16 dB.
            const auto db = 20.0f * std::log10 (m);
            const auto target = juce::jlimit (levelFloorDb, levelCeilingDb,
                                              db <= silentBinDb ? silentBinTargetDb : db + levelOffsetDb);
            const auto level = sanitisedLevel (spectrumDb[k]);

            // Peaks show at once; a quieter spectrum takes over gradually.
            spectrumDb[k] = level < target ? target : level + (target - level) * releaseFactor;
        }
    }
    else
    {
        activeTicks = 0;
        spectrumActive = false;

        for (auto& stored : spectrumDb)
        {
            auto level = sanitisedLevel (stored);
            level = level + (levelFloorDb - level) * fallFactor;

            if (std::abs (level - levelFloorDb) < snapToFloorDb)
                level = levelFloorDb;

            stored = level;
        }
    }

    // The first ticks repaint everything (the host may still be settling the window);
    // afterwards only what the tick changes.
    if (fullRepaintTicks < fullRepaintTickCount)
    {
        ++fullRepaintTicks;
        repaint();
        return;
    }

    // Only the panel and the bypass switch are repainted, so the header and the theme icon are
    // skipped after the first 90 ticks.
    repaint (displayBounds.getSmallestIntegerContainer().expanded (repaintMargin));
    repaint (bypassBounds.expanded (repaintMargin));
}

// Evaluates the magnitude in dB of one peaking band at a given frequency. Any non-finite or
// non-positive input, or a gain under 0.001 dB, gives 0 dB. Both frequencies are held to [10 Hz,
// rate/2 − 100 Hz], as in designFrequency. At the centre frequency the result equals gainDb.
float LumbrekAudioProcessorEditor::peakMagnitudeDb (float frequency, float centre, float q, float gainDb) const
{
    if (! std::isfinite (frequency) || ! std::isfinite (centre) || ! std::isfinite (q) || ! std::isfinite (gainDb)
        || frequency <= 0.0f || centre <= 0.0f || q <= 0.0f || std::abs (gainDb) < 0.001f)
        return 0.0f;

    const auto sr = obrent::drovask::usableSampleRate (audioProcessor.getSampleRate());
    const auto limit = 0.5 * sr - 100.0;
    const auto designFrequency = [limit] (float hz) { return hz < 10.0f ? 10.0 : std::min (limit, (double) hz); };

    using obrent::drovask::twoPi;
    const auto w0 = twoPi<double> * designFrequency (centre) / sr;
    const auto w = twoPi<double> * designFrequency (frequency) / sr;

    // A is the square root of the linear gain; for example, +6 dB gives A ≈ 1.413.
    const auto a = std::pow (10.0, (double) gainDb / 40.0);
    const auto alpha = std::sin (w0) / (2.0 * (double) q);
    const auto cosW0 = std::cos (w0);

    // Peaking section of the processor's bands, left unnormalised: only |H| matters here.
    const auto b0 = 1.0 + alpha * a, b1 = -2.0 * cosW0, b2 = 1.0 - alpha * a;
    const auto a0 = 1.0 + alpha / a, a1 = -2.0 * cosW0, a2 = 1.0 - alpha / a;

    const auto cosW = std::cos (w), sinW = std::sin (w);
    const auto cos2W = std::cos (2.0 * w), sin2W = std::sin (2.0 * w);
    // Magnitude of c0 + c1·e^(−jw) + c2·e^(−2jw); the sign of the imaginary part does not change
    // it.
    const auto magnitude = [&] (double c0, double c1, double c2)
    {
        const auto re = c0 + c1 * cosW + c2 * cos2W;
        const auto im = c1 * sinW + c2 * sin2W;
        return std::sqrt (re * re + im * im);
    };

    const auto den = magnitude (a0, a1, a2);

    if (den <= 1.0e-12)
        return 0.0f;

    const auto ratio = (float) (magnitude (b0, b1, b2) / den);
    // Levels are floored at -100 dB, and a non-finite result reads as 0 dB.
    const auto db = ratio > 0.0f ? std::max (20.0f * std::log10 (ratio), -100.0f) : -100.0f;
    return std::isfinite (db) ? db : 0.0f;
}

void LumbrekAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (swoop900);

    g.setColour (swoop950);
    g.fillRect (headerBounds);

    drawLumbrekLogo (g, { 14.0f, 12.0f, 102.498f, 12.0f });

    // The icon shows the theme a click switches to, in the current text colour.
    // The timer's repaints of the display and switch never reach it, so they
    // skip parsing its artwork.
    if (g.clipRegionIntersects (themeButtonBounds))
    {
        // The dark icon shows while the light theme is active, and the light icon while the dark
        // theme is.
        const auto* iconData = lightTheme ? BinaryData::iconthemedark_svg : BinaryData::iconthemelight_svg;
        const auto iconSize = lightTheme ? BinaryData::iconthemedark_svgSize : BinaryData::iconthemelight_svgSize;

        if (auto icon = juce::Drawable::createFromImageData (iconData, (size_t) iconSize))
        {
            icon->replaceColour (juce::Colour (iconArtworkArgb), swoop100);
            icon->drawWithin (g, themeButtonBounds.toFloat(),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
    }

    if (displayBounds.getWidth() > 0.0f && displayBounds.getHeight() > 0.0f)
        paintAnalyserDisplay (g);

    g.setColour (swoop800);
    g.fillRoundedRectangle (controlsBounds.toFloat(), 8.0f);

    if (bypassBounds.getWidth() <= 0 || bypassBounds.getHeight() <= 0)
        return;

    const auto bx = (float) bypassBounds.getX();
    const auto by = (float) bypassBounds.getY();
    // The check box is an 18 px square inset 7 px; the label sits to its right from x + 32.
    const juce::Rectangle<float> box (bx + 7.0f, by + 7.0f, 18.0f, 18.0f);
    const auto on = bypassButton.getToggleState();

    if (on)
    {
        g.setColour (cyan500);
        g.fillRoundedRectangle (box, 4.0f);

        juce::Path tick;
        tick.startNewSubPath (box.getX() + 5.0f, box.getY() + 9.0f);
        tick.lineTo (box.getX() + 8.0f, box.getY() + 12.0f);
        tick.lineTo (box.getX() + 13.0f, box.getY() + 6.0f);

        g.setColour (swoop950);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (cyan500.withAlpha ((juce::uint8) (uiLightTheme ? 0xb8 : 0xe6)));
        g.drawRoundedRectangle (box, 4.0f, 1.5f);
    }

    g.setColour (on ? cyan500 : swoop200);
    g.setFont (makeFont (textHeight, FontRole::body));
    g.drawText ("Bypass", juce::Rectangle<float> (bx + 32.0f, by + 8.0f, 42.0f, 16.0f),
                juce::Justification::centredLeft, false);
}

void LumbrekAudioProcessorEditor::paintAnalyserDisplay (juce::Graphics& g)
{
    // The geometry is rebuilt on every paint from the fixed displayBounds.
    const DisplayGeometry display (displayBounds);

    g.setColour (swoop950);
    g.fillRoundedRectangle (displayBounds, displayCornerSize);
    g.setColour (swoop700);
    g.drawRoundedRectangle (display.outline, displayCornerSize, 1.0f);

    // Everything inside the panel stays inside its rounded corners.
    juce::Graphics::ScopedSaveState clipState (g);
    juce::Path panelShape;
    panelShape.addRoundedRectangle (display.outline, displayCornerSize);
    g.reduceClipRegion (panelShape);

    drawFrequencyGrid (g, display);

    if (spectrumActive)
        drawSpectrumLine (g, display, spectrumDb, audioProcessor.getSampleRate());

    const auto f0 = audioProcessor.displayPitchHz.load (std::memory_order_relaxed);
    const auto confidence = audioProcessor.displayConfidence.load (std::memory_order_relaxed);

    // Nothing more is drawn unless the pitch lies in 40 Hz–4 kHz with confidence above 0.03. A NaN
    // pitch also fails the first test and returns here.
    if (! (f0 >= displayLowHz && confidence > 0.03f) || ! std::isfinite (f0) || f0 > displayHighHz)
        return;

    const auto bypassed = audioProcessor.isBypassSwitchOn();
    const auto g1 = audioProcessor.currentFundamentalGainDb();
    const auto g2 = audioProcessor.currentSecondGainDb();
    const auto anyGain = std::abs (g1) > 0.05f || std::abs (g2) > 0.05f;
    const auto secondHz = f0 + f0;

    const auto& b = display.bounds;
    // With the 200 px panel, scale = 0.44 × 156 = 68.64 px for 30 dB.
    const auto scale = 0.44f * std::max (b.getHeight() - 44.0f, 0.0f);
    juce::Path curve;
    auto previousAdded = false;

    // 301 evenly spaced x positions, each mapped back to a frequency on the same log axis as the
    // grid.
    for (int i = 0; i <= 300; ++i)
    {
        const auto x = ((float) i * b.getWidth()) / 300.0f + b.getX();
        const auto t = juce::jlimit (0.0f, 1.0f, (x - b.getX()) / b.getWidth());
        const auto f = displayLowHz * std::pow (100.0f, t);
        // Adding the two bands' dB values multiplies their magnitudes, which gives the response of
        // the two sections in series.
        const auto db = peakMagnitudeDb (f, secondHz, LumbrekAudioProcessor::secondBandQ, g2)
                        + peakMagnitudeDb (f, f0, LumbrekAudioProcessor::fundamentalBandQ, g1);

        // A bad value leaves a gap-free line: the next good point joins on.
        if (! std::isfinite (db))
            continue;

        // Example: a total of +6 dB is drawn 68.64 × 0.2 ≈ 13.7 px above midY.
        const auto y = display.midY - scale * juce::jlimit (-curveRangeDb, curveRangeDb, db) / curveRangeDb;

        if (! std::isfinite (x) || ! std::isfinite (y))
        {
            previousAdded = false;
            continue;
        }

        if (previousAdded)
            curve.lineTo (x, y);
        else
            curve.startNewSubPath (x, y);

        previousAdded = true;
    }

    // Bypass greys the curve; with both gains within 0.05 dB of zero, it draws at 90% alpha.
    g.setColour ((bypassed ? swoop600 : cyan400).withAlpha (anyGain ? 1.0f : 0.9f));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawPitchMarker (g, display, f0, bypassed ? swoop600 : red500);

    // The second marker is skipped once twice the pitch passes 4 kHz.
    if (secondHz <= displayHighHz)
        drawPitchMarker (g, display, secondHz, bypassed ? swoop600 : blue500);
}

void LumbrekAudioProcessorEditor::drawLumbrekLogo (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Parsed once per process and shared by every editor; stays null if the artwork does not parse.
    static const std::unique_ptr<juce::Drawable> logo
        = juce::Drawable::createFromImageData (BinaryData::logolumbrek_svg, (size_t) BinaryData::logolumbrek_svgSize);

    // The logo is stretched to fill the given area.
    if (logo != nullptr)
        logo->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
