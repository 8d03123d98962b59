/*
 * Renders the plugin editor to an image in the dark and the light palette and checks the colours
 * of pixels at fixed coordinates against that palette. The EditorPainting fixture opens an editor
 * on a fresh processor; each test changes processor or editor state, then paints and samples
 * pixels. Where an edge is antialiased, the expected colour is the panel colour blended towards
 * the line colour by the line's coverage of that pixel. The palette is shared between editors, so
 * TearDown always puts it back to dark after destroying the editor.
 */
#include "support/EditorTestAccess.h"
#include "EditorRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using Access = LumbrekEditorTestAccess;
using namespace lumbrek_test;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// x of a frequency on the display's 40 Hz .. 4 kHz axis, in double for the tests' own reckoning.
double displayX (double hz)
{
    // 40 Hz maps to 16 and 4 kHz to 784, because log(4000/40) / log(100) is 1. For example, 200 Hz
    // gives 16 + 768 · 0.349 = 284.4.
    return 16.0 + 768.0 * std::log (hz / 40.0) / std::log (100.0);
}

class EditorPainting : public testing::TestWithParam<Theme>
{
protected:
    void SetUp() override
    {
        // This has to be set before openEditor so that the editor starts in the light palette.
        if (GetParam().light)
            processor.parameters.state.setProperty ("ui_theme", "light", nullptr);

        editor = openEditor (processor);
    }

    void TearDown() override
    {
        editor.reset();
        // Opening a light editor changes the shared palette, so it is reset here to keep the next
        // test from starting light.
        resetPaletteToDark();
    }

    const Theme& theme() const { return GetParam(); }

    void setPitch (float hz, float confidence)
    {
        // These are the values the editor draws its pitch markers from, written directly with no
        // audio processing involved.
        processor.displayPitchHz.store (hz);
        processor.displayConfidence.store (confidence);
    }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // convertTo0to1 maps a plain value such as dB, or 1 for bypass on, to the normalised
        // range. Dispatching pending messages lets listeners such as the bypass button update
        // before the next paint.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        dispatchPendingMessages();
    }

    juce::Image paint() { return renderEditor (*editor); }

    LumbrekAudioProcessor processor;
    std::unique_ptr<LumbrekAudioProcessorEditor> editor;
};

// Pairs a pixel with a pointer to the palette member it must match, so one table serves both
// themes.
struct Spot
{
    const char* what;
    int x, y;
    juce::uint32 Theme::*colour;
};

TEST_P (EditorPainting, FrameAreasHaveThePaletteColours)
{
    const auto image = paint();

    const Spot spots[] = {
        { "background below the header", 400, 42, &Theme::swoop900 },
        { "background between display and controls", 400, 257, &Theme::swoop900 },
        { "background at the bottom", 400, 398, &Theme::swoop900 },
        { "background outside the display's rounded corner", 16, 50, &Theme::swoop900 },
        { "header", 400, 18, &Theme::swoop950 },
        { "display panel", 300, 60, &Theme::swoop950 },
        { "display outline", 300, 50, &Theme::swoop700 },
        { "display outline, left side", 16, 150, &Theme::swoop700 },
        { "controls panel", 100, 300, &Theme::swoop800 },
        { "inside the bypass box while off", 678, 332, &Theme::swoop800 },
    };

    for (const auto& spot : spots)
        EXPECT_COLOUR_NEAR (image.getPixelAt (spot.x, spot.y), juce::Colour (theme().*spot.colour), 0) << spot.what;
}

TEST_P (EditorPainting, GridLinesSitOnTheLogFrequencyAxis)
{
    const auto image = paint();

    struct Line
    {
        double hz;
        juce::uint32 Theme::*colour;
    };

    // 100 Hz and 1 kHz are the major lines.
    for (const auto line : { Line { 50, &Theme::swoop900 }, Line { 100, &Theme::swoop800 }, Line { 500, &Theme::swoop900 },
                             Line { 1000, &Theme::swoop800 }, Line { 3000, &Theme::swoop900 } })
    {
        // The line is 1.2 px wide and centred on x(f); each column shows it by its coverage.
        const auto left = displayX (line.hz) - 0.6;
        // Example: 100 Hz sits at x = 168.81, so the line spans 168.21 to 169.41.
        const auto right = left + 1.2;

        // This scans one column past each end, so that the neighbouring columns, with coverage 0,
        // must show the bare panel.
        for (int column = (int) std::floor (left) - 1; column <= (int) std::floor (right) + 1; ++column)
        {
            // The coverage is the overlap of the pixel [column, column + 1) with the line. In the
            // 100 Hz example, column 168 gets 0.79, column 169 gets 0.41, and columns 167 and 170
            // clamp to 0.
            const auto coverage = std::clamp (std::min (right, column + 1.0) - std::max (left, (double) column), 0.0, 1.0);
            const auto expected = blend (juce::Colour (theme().swoop950), juce::Colour (theme().*line.colour), coverage);

            // The line is checked at three heights, so it must run through the plot from top to
            // bottom.
            for (const int row : { 60, 130, 240 })
                EXPECT_COLOUR_NEAR (image.getPixelAt (column, row), expected, 3) << line.hz << " Hz, column " << column;
        }
    }
}

TEST_P (EditorPainting, GuideLinesAreHalfPixelLinesWithTheThemesAlpha)
{
    const auto image = paint();
    // The guide colour is opaque in the dark theme and 0xb2 in the light one.
    const auto guide = juce::Colour (theme().swoop900).withAlpha ((juce::uint8) (theme().light ? 0xb2 : 0xff));
    // A 0.5 px line centred on a pixel edge covers a quarter of the row on each side.
    const auto expected = blend (juce::Colour (theme().swoop950), guide.withAlpha (1.0f), guide.getFloatAlpha() * 0.25);

    for (const int y : { 93, 171, 233 })
    {
        EXPECT_COLOUR_NEAR (image.getPixelAt (300, y - 1), expected, 2) << y;
        EXPECT_COLOUR_NEAR (image.getPixelAt (300, y), expected, 2) << y;
        // Row y + 2 is beyond the line's reach, so it must be the panel exactly.
        EXPECT_COLOUR_NEAR (image.getPixelAt (300, y + 2), juce::Colour (theme().swoop950), 0) << y;
    }
}

TEST_P (EditorPainting, ThemeIconShowsTheOtherThemeInTheTextColour)
{
    const auto image = paint();
    const auto icon = juce::Colour (theme().swoop100);

    // Fully covered pixels of the artwork take the text colour exactly.
    EXPECT_GT (countPixels (image, { 772, 8, 20, 20 }, icon, 2), 20);
    // The icon shows the theme a click would switch to: the sun while dark, the moon while light.
    EXPECT_EQ (looksLikeSun (image), ! theme().light);
}

TEST_P (EditorPainting, LogoKeepsItsOwnColours)
{
    const auto image = paint();
    const juce::Rectangle<int> logoArea { 14, 12, 103, 12 };

    // red500 and blue500 are fixed constants rather than palette members, so the logo looks the
    // same in both themes.
    EXPECT_COLOUR_NEAR (image.getPixelAt (15, 18), juce::Colour (red500), 0);
    EXPECT_GT (countPixels (image, logoArea, juce::Colour (red500), 2), 20);
    EXPECT_GT (countPixels (image, logoArea, juce::Colour (blue500), 2), 60);
}

TEST_P (EditorPainting, BypassSwitchFollowsTheParameter)
{
    const juce::Rectangle<int> box { 669, 323, 18, 18 };
    const juce::Rectangle<int> caption { 694, 324, 42, 16 };

    auto image = paint();
    // The off state is checked first, so the default must be off.
    ASSERT_FALSE (Access::bypassButton (*editor).getToggleState());

    // Off: an outline whose alpha depends on the palette, the interior shows the panel.
    const auto outlineAlpha = (theme().light ? 0xb8 : 0xe6) / 255.0;
    // The 1.5 px outline is centred on the box edge: three quarters of the pixel on each side.
    EXPECT_COLOUR_NEAR (image.getPixelAt (668, 332), blend (juce::Colour (theme().swoop800), juce::Colour (cyan500), outlineAlpha * 0.75), 3);
    EXPECT_COLOUR_NEAR (image.getPixelAt (678, 332), juce::Colour (theme().swoop800), 0);
    EXPECT_GT (countPixels (image, caption, juce::Colour (theme().swoop200), 12), 5);
    // The wide tolerance of 40 makes sure that not even a near-accent pixel appears while off.
    EXPECT_EQ (countPixels (image, caption, juce::Colour (cyan500), 40), 0);

    // This goes through the host-notify path, and the ASSERT confirms that the button followed
    // before repainting.
    setParameter (ParameterIds::bypass, 1.0f);
    ASSERT_TRUE (Access::bypassButton (*editor).getToggleState());
    image = paint();

    // On: a filled box with a tick, and the caption in the accent colour.
    EXPECT_COLOUR_NEAR (image.getPixelAt (672, 338), juce::Colour (cyan500), 0);
    EXPECT_GT (countPixels (image, box, juce::Colour (theme().swoop950), 12), 3);
    EXPECT_GT (countPixels (image, caption, juce::Colour (cyan500), 12), 5);
    EXPECT_EQ (countPixels (image, caption, juce::Colour (theme().swoop200), 12), 0);
}

TEST_P (EditorPainting, SpectrumLineOnlyWhileActive)
{
    // -96 dB is the floor. Until the spectrum is active, nothing may be drawn along the bottom
    // edge.
    Access::spectrumDb (*editor).fill (-96.0f);
    auto image = paint();
    EXPECT_COLOUR_NEAR (image.getPixelAt (300, 223), juce::Colour (theme().swoop950), 0);
    EXPECT_COLOUR_NEAR (image.getPixelAt (300, 224), juce::Colour (theme().swoop950), 0);

    // A floor-level spectrum lies along the plot's bottom edge, y = 224.
    Access::setSpectrumActive (*editor, true);
    image = paint();
    // Note that the alphas are the other way round from the bypass outline: 0xe6 for light and
    // 0xb8 for dark.
    const auto alpha = (theme().light ? 0xe6 : 0xb8) / 255.0;
    // 1.15 px wide, centred on the row boundary.
    const auto expected = blend (juce::Colour (theme().swoop950), juce::Colour (theme().swoop600), alpha * 0.575);
    EXPECT_COLOUR_NEAR (image.getPixelAt (300, 223), expected, 3);
    EXPECT_COLOUR_NEAR (image.getPixelAt (300, 224), expected, 3);
    // Row 226 lies outside the line, so it must be the panel exactly.
    EXPECT_COLOUR_NEAR (image.getPixelAt (300, 226), juce::Colour (theme().swoop950), 0);
}

TEST_P (EditorPainting, SpectrumLineClimbsAStepOverSeveralPoints)
{
    // The rate is set before painting because the bin-to-frequency mapping depends on it.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    auto& levels = Access::spectrumDb (*editor);
    // Silence up to about 1 kHz, full level above.
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = k < 43 ? -96.0f : 0.0f;

    const auto without = paint();
    Access::setSpectrumActive (*editor, true);
    const auto with = paint();

    // The topmost pixel the line changes in each column.
    std::vector<int> top;

    // Columns with no changed pixel are skipped, so each entry of top is one column that the line
    // touches.
    for (int x = 20; x < 780; ++x)
        for (int y = 70; y < 232; ++y)
            if (differs (with.getPixelAt (x, y), without.getPixelAt (x, y), 6))
            {
                top.push_back (y);
                // Only the first, topmost differing row per column is kept.
                break;
            }

    // At least 700 of the 760 scanned columns must show the line.
    ASSERT_GT (top.size(), 700u);
    EXPECT_LE (*std::min_element (top.begin(), top.end()), 76);
    // The line must reach both near the top (full level) and the floor row, so the step really
    // spans the plot.
    EXPECT_GE (*std::max_element (top.begin(), top.end()), 222);

    // Neighbouring points are 4.3 px apart and may differ by 35.5 px at most,
    // so no column may climb more than about 8.3 px above the one before.
    for (size_t i = 1; i < top.size(); ++i)
        ASSERT_GE (top[i] - top[i - 1], -10) << "column " << i;
}

TEST_P (EditorPainting, InvalidSampleRatesDrawLike44100)
{
    auto& levels = Access::spectrumDb (*editor);
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = -96.0f + 90.0f * (float) std::abs (std::sin ((double) k * 0.05));

    Access::setSpectrumActive (*editor, true);
    setPitch (220.0f, 1.0f);
    // A pitch and nonzero gains make the curve and markers appear too, so they are covered by the
    // comparison as well.
    setParameter (ParameterIds::fundamentalGainDb, 9.0f);
    setParameter (ParameterIds::secondGainDb, -6.0f);

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    const auto reference = paint();

    // Each of these rates must draw pixel for pixel like 44.1 kHz.
    for (const double rate : { 0.0, -48000.0, (double) nan, std::numeric_limits<double>::infinity() })
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        EXPECT_EQ (countDifferences (paint(), reference), 0) << rate;
    }

    // The picture does depend on a valid rate.
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    // This shows that the comparison above can fail: a valid rate other than 44.1 kHz does change
    // the picture.
    EXPECT_GT (countDifferences (paint(), reference), 100);
}

// One scenario for the response curve. spots holds (x, y, expected colour, tolerance) tuples.
// secondMarker and anyMarker say whether any blue500 or red500 pixel may appear in the display.
struct CurveCase
{
    const char* name;
    float f0, confidence, fundamentalGain, secondGain;
    bool bypass;
    // Colour each spot must show, from the palette of the theme under test.
    std::vector<std::tuple<int, int, std::function<juce::Colour (const Theme&)>, int>> spots;
    bool secondMarker;
    bool anyMarker;
};

std::function<juce::Colour (const Theme&)> colourOf (juce::uint32 argb)
{
    // This gives the same colour for every theme.
    return [argb] (const Theme&) { return juce::Colour (argb); };
}

std::function<juce::Colour (const Theme&)> overPanel (juce::uint32 Theme::*line, double alpha)
{
    // This is the palette member blended over the display panel with the given alpha.
    return [=] (const Theme& t) { return blend (juce::Colour (t.swoop950), juce::Colour (t.*line), alpha); };
}

std::function<juce::Colour (const Theme&)> overPanel (juce::uint32 argb, double alpha)
{
    return [=] (const Theme& t) { return blend (juce::Colour (t.swoop950), juce::Colour (argb), alpha); };
}

std::function<juce::Colour (const Theme&)> tone (juce::uint32 Theme::*member)
{
    return [=] (const Theme& t) { return juce::Colour (t.*member); };
}

// The values are truncated: 284.4 becomes 284 and 705.6 becomes 705.
const int f200 = (int) displayX (200.0);   // 284
const int f2500 = (int) displayX (2500.0); // 705

// This is a separate suite name for the case table, reusing the EditorPainting fixture unchanged.
class ResponseCurve : public EditorPainting
{
};

const std::vector<CurveCase>& curveCases()
{
    // x = 400 is 400 Hz, the second harmonic of 200 Hz. y = 150 is the 0 dB line, with 30 dB of
    // boost reaching about y = 81. Confidence 0.03 still hides the markers, and pitches outside 40
    // Hz to 4 kHz, or NaN pitch or confidence, draw nothing.
    static const std::vector<CurveCase> cases {
        // Both gains 0: a flat line on the 0 dB line, a little transparent.
        { "FlatAtZeroGain", 200.0f, 1.0f, 0.0f, 0.0f, false,
          { { 100, 149, overPanel (cyan400, 230.0 / 255.0), 3 }, { 100, 150, overPanel (cyan400, 230.0 / 255.0), 3 },
            { f200, 150, colourOf (red500), 2 }, { 400, 150, colourOf (blue500), 2 } },
          true, true },
        // Any audible gain makes it opaque.
        { "SmallGainIsOpaque", 200.0f, 1.0f, 0.0f, 0.06f, false,
          { { 100, 149, colourOf (cyan400), 4 }, { 100, 150, colourOf (cyan400), 4 } }, true, true },
        { "FullBoostPeaksAtTheTop", 200.0f, 1.0f, 30.0f, 0.0f, false,
          { { f200, 81, colourOf (cyan400), 6 }, { f200, 150, colourOf (red500), 2 } }, true, true },
        { "FullCutOfTheOctaveAtTheBottom", 200.0f, 1.0f, 0.0f, -30.0f, false,
          { { 400, 218, colourOf (cyan400), 6 }, { 400, 150, colourOf (blue500), 2 } }, true, true },
        // Bypassed: curve and markers turn grey, the rings stay.
        { "BypassedIsGrey", 200.0f, 1.0f, 0.0f, 0.0f, true,
          { { 100, 150, overPanel (&Theme::swoop600, 230.0 / 255.0), 3 }, { f200, 150, tone (&Theme::swoop600), 2 },
            { 400, 150, tone (&Theme::swoop600), 2 } },
          false, false },
        { "SecondHarmonicOffTheAxis", 2500.0f, 1.0f, 0.0f, 0.0f, false, { { f2500, 150, colourOf (red500), 2 } }, false, true },
        // At 4 kHz the marker sits on the right edge, cut by the rounded panel.
        { "PitchAtTheRightEdge", 4000.0f, 1.0f, 0.0f, 0.0f, false,
          { { 781, 150, colourOf (red500), 2 }, { 786, 150, tone (&Theme::swoop900), 0 } }, false, true },
        { "PitchAboveTheAxis", 4000.5f, 1.0f, 0.0f, 0.0f, false, { { 100, 150, tone (&Theme::swoop950), 0 } }, false, false },
        { "PitchBelowTheAxis", 39.9f, 1.0f, 0.0f, 0.0f, false, { { 100, 150, tone (&Theme::swoop950), 0 } }, false, false },
        { "NaNPitch", nan, 1.0f, 0.0f, 0.0f, false, { { 100, 150, tone (&Theme::swoop950), 0 } }, false, false },
        { "ConfidenceAtTheGate", 200.0f, 0.03f, 0.0f, 0.0f, false, { { 100, 150, tone (&Theme::swoop950), 0 } }, false, false },
        { "NaNConfidence", 200.0f, nan, 0.0f, 0.0f, false, { { 100, 150, tone (&Theme::swoop950), 0 } }, false, false },
        // A broken gain counts as 0 dB.
        { "NaNGainIsFlat", 200.0f, 1.0f, nan, 0.0f, false,
          { { 100, 150, overPanel (cyan400, 230.0 / 255.0), 3 } }, true, true },
    };
    // The table is built once, on first use.
    return cases;
}

TEST_P (ResponseCurve, CurveAndMarkers)
{
    for (const auto& c : curveCases())
    {
        SCOPED_TRACE (c.name);
        setPitch (c.f0, c.confidence);
        // The gains and bypass are stored straight into the processor's values, with no host
        // notification.
        processor.fundamentalGainValue->store (c.fundamentalGain);
        processor.secondGainValue->store (c.secondGain);
        processor.bypassValue->store (c.bypass ? 1.0f : 0.0f);

        const auto image = paint();

        for (const auto& [x, y, colour, tolerance] : c.spots)
            EXPECT_COLOUR_NEAR (image.getPixelAt (x, y), colour (theme()), tolerance) << x << ", " << y;

        // These are the display bounds also used by EmptyDisplayIsSkippedAndTheRestStillDrawn.
        const juce::Rectangle<int> display { 16, 50, 768, 200 };
        EXPECT_EQ (countPixels (image, display, juce::Colour (blue500), 2) > 0, c.secondMarker);
        // Red marks the fundamental marker, so any red means some marker was drawn.
        EXPECT_EQ (countPixels (image, display, juce::Colour (red500), 2) > 0, c.anyMarker);
    }
}

TEST_P (EditorPainting, EmptyDisplayIsSkippedAndTheRestStillDrawn)
{
    // One bounds has zero width, the other zero height.
    for (const auto bounds : { juce::Rectangle<float> (16, 50, 0, 200), juce::Rectangle<float> (16, 50, 768, 0) })
    {
        Access::setDisplayBounds (*editor, bounds);
        setPitch (200.0f, 1.0f);
        // A pitch and an active spectrum are set so that the display's content would be drawn if
        // the bounds did not stop it.
        Access::setSpectrumActive (*editor, true);
        const auto image = paint();

        // With no display drawn, the background shows where the panel and its outline would be.
        EXPECT_COLOUR_NEAR (image.getPixelAt (300, 60), juce::Colour (theme().swoop900), 0);
        EXPECT_COLOUR_NEAR (image.getPixelAt (16, 150), juce::Colour (theme().swoop900), 0);
        EXPECT_EQ (countPixels (image, { 0, 36, 800, 226 }, juce::Colour (red500), 2), 0);
        EXPECT_COLOUR_NEAR (image.getPixelAt (100, 300), juce::Colour (theme().swoop800), 0);
        // The bypass outline still differs from the bare controls panel, so the controls were
        // painted.
        EXPECT_NE (image.getPixelAt (668, 332), juce::Colour (theme().swoop800));
    }
}

// The theme parameter names the instances Dark and Light.
INSTANTIATE_TEST_SUITE_P (Themes, EditorPainting, testing::Values (darkTheme, lightTheme),
                          [] (const auto& testInfo) { return std::string (testInfo.param.light ? "Light" : "Dark"); });
INSTANTIATE_TEST_SUITE_P (Themes, ResponseCurve, testing::Values (darkTheme, lightTheme),
                          [] (const auto& testInfo) { return std::string (testInfo.param.light ? "Light" : "Dark"); });

TEST (EditorPaintingAcrossEditors, IconFollowsTheEditorAndColoursFollowTheLastPalette)
{
    // Two processors, each with its own editor, share one palette.
    LumbrekAudioProcessor lightProcessor, darkProcessor;
    lightProcessor.parameters.state.setProperty ("ui_theme", "light", nullptr);

    auto lightEditor = openEditor (lightProcessor);
    auto darkEditor = openEditor (darkProcessor); // switches the shared palette back to dark

    const auto image = renderEditor (*lightEditor);
    // The light editor is painted in the dark palette, because the dark editor was opened last.
    EXPECT_COLOUR_NEAR (image.getPixelAt (400, 42), juce::Colour (darkTheme.swoop900), 0);
    // Still the moon, which a click of this editor would switch to, but in the dark text colour.
    EXPECT_FALSE (looksLikeSun (image));
    EXPECT_GT (countPixels (image, { 772, 8, 20, 20 }, juce::Colour (darkTheme.swoop100), 2), 20);
    const auto outlineAlpha = 0xe6 / 255.0;
    // The bypass outline uses the dark alpha 0xe6, following the palette rather than the editor.
    EXPECT_COLOUR_NEAR (image.getPixelAt (668, 332), blend (juce::Colour (darkTheme.swoop800), juce::Colour (cyan500), outlineAlpha * 0.75), 3);
}
} // namespace
