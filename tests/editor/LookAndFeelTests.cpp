/*
 * Checks LumbrekLookAndFeel piece by piece: label fonts and borders, the knob layout, buttons that
 * draw nothing, label and dial drawing into images, the value box it creates for sliders, how its
 * colour copies follow the shared palette, and that the embedded font survives a framework
 * shutdown. Most tests call look-and-feel methods directly on a fresh instance and inspect the
 * values or pixels they produce; LabelDrawing and DialDrawing add helpers that render into images
 * and sample fixed points. The fixture resets the shared palette to dark after each test because
 * one test opens a light editor.
 */
#include "support/EditorTestAccess.h"

#include "editor/PaletteSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

using lumbrek_test::openEditor;

namespace
{
// The smallest float above 13.44f; font heights are compared with EXPECT_EQ, so 13.44f itself
// would fail.
const float textHeight = std::nextafter (13.44f, 100.0f);

// The same values as the darkPalette entries of those names in the theme checks; only these
// colours are compared here.
const juce::Colour swoop100 { 0xffcad5df }, swoop300 { 0xff959da5 }, swoop600 { 0xff515b63 },
    swoop800 { 0xff272c30 }, swoop900 { 0xff1c1e20 }, red500 { 0xffdb0751 }, blue500 { 0xff0490be };

class LookAndFeel : public testing::Test
{
protected:
    void TearDown() override { lumbrek_test::resetPaletteToDark(); }

    // A throwaway label carrying just the name, since the font depends on nothing else.
    juce::Font fontFor (const juce::String& labelName)
    {
        juce::Label label (labelName);
        return lf.getLabelFont (label);
    }

    // Created before any editor in a test, so its colour table holds copies of the dark palette.
    LumbrekLookAndFeel lf;
};

//==============================================================================
TEST_F (LookAndFeel, LabelFontFollowsTheLabelsNameOnly)
{
    const struct
    {
        const char* name;
        bool bold;
    } cases[] {
        { "SliderValue", true },
        { "KnobLabel", false },
        { "slidervalue", false },
        { "SliderValue ", false },
        { "", false },
        { "SomethingElse", false },
    };

    // Only the exact text "SliderValue" gives bold; a different case, a trailing blank, an empty
    // name or any other name gives the plain font.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Label label (c.name);
        // A large italic font set on the label; the checks below show getLabelFont ignores it.
        label.setFont (juce::FontOptions (40.0f, juce::Font::italic)); // never consulted

        const auto font = lf.getLabelFont (label);
        EXPECT_EQ (font.getHeight(), textHeight);
        EXPECT_EQ (font.isBold(), c.bold);
        EXPECT_FALSE (font.isItalic());
        EXPECT_EQ (font.getTypefaceName(), "Inter");
    }
}

TEST_F (LookAndFeel, CaptionAndBodyFontsAreEqualAndTheValueFontIsTheirBold)
{
    const auto body = fontFor ("");
    EXPECT_EQ (fontFor ("KnobLabel"), body);
    // The value font is the body font boldened, and must differ from it, so the bold is really
    // applied.
    EXPECT_EQ (fontFor ("SliderValue"), body.boldened());
    EXPECT_NE (fontFor ("SliderValue"), body);

    // The plain fonts carry the embedded typeface itself.
    ASSERT_NE (body.getTypefacePtr(), nullptr);
    // The name "Inter" shows the typeface came from the embedded font data.
    EXPECT_EQ (body.getTypefacePtr()->getName(), "Inter");
}

TEST_F (LookAndFeel, LabelsHaveNoBorder)
{
    juce::Label label;
    // A zero border lets the text use the label's whole area.
    EXPECT_EQ (lf.getLabelBorderSize (label), juce::BorderSize<int> (0));
}

TEST_F (LookAndFeel, KnobLayoutCentresA66PixelDialOverAnEighteenPixelValueBox)
{
    const struct
    {
        int width;
        int dialX;
    } cases[] { { 66, 0 }, { 65, 0 }, { 64, -1 }, { 100, 17 }, { 1, -32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        juce::Slider knob;
        knob.setSize (c.width, 77);

        const auto layout = lf.getSliderLayout (knob);
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (c.dialX, 0, 66, 66));
        // The value box always starts at y 58, 18 high and as wide as the knob, so it overlaps the
        // dial's bottom 8 pixels; the knob's height of 77 leaves it at 18.
        EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 58, c.width, 18));
    }
}

TEST_F (LookAndFeel, ButtonsDrawNothingInAnyState)
{
    juce::TextButton button ("Press me");
    button.setSize (40, 20);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    // All eight combinations of toggled, highlighted and pressed.
    for (bool toggled : { false, true })
        for (bool highlighted : { false, true })
            for (bool down : { false, true })
            {
                button.setToggleState (toggled, juce::dontSendNotification);
                // Cleared to transparent, so any pixel drawn shows as non-zero.
                juce::Image image (juce::Image::ARGB, 40, 20, true);
                juce::Graphics g (image);
                // Neither the red passed in nor the red set on the button may appear.
                lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
                lf.drawButtonText (g, button, highlighted, down);

                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 40; ++x)
                        ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u);
            }
}

//==============================================================================
// Labels: only the text, in the label's own colour, dimmed when disabled.
class LabelDrawing : public LookAndFeel
{
protected:
    void SetUp() override
    {
        // The label sits in a parent so that disabling only the parent can be tried.
        parent.setLookAndFeel (&lf);
        parent.setSize (200, 40);
        parent.addAndMakeVisible (label);
        label.setBounds (0, 0, 200, 40);
        label.setText ("IIII HHHH", juce::dontSendNotification);
        // White text has equal channels, while background and outline are red, so any reddish
        // pixel can only come from those.
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
        label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    }

    void TearDown() override
    {
        parent.setLookAndFeel (nullptr);
        LookAndFeel::TearDown();
    }

    // The highest alpha of any pixel, and whether anything red was drawn.
    std::pair<int, bool> render()
    {
        // Magnified, so that glyph stems cover whole pixels.
        juce::Image image (juce::Image::ARGB, 800, 160, true);
        {
            juce::Graphics g (image);
            // At four times scale the 800 by 160 image covers exactly the 200 by 40 label.
            g.addTransform (juce::AffineTransform::scale (4.0f));
            lf.drawLabel (g, label);
        }

        int maxAlpha = 0;
        bool red = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                maxAlpha = std::max (maxAlpha, (int) c.getAlpha());
                // A margin of 8 keeps the grey anti-aliased edges of white text from counting as
                // red.
                red = red || (c.getRed() > c.getGreen() + 8);
            }

        return { maxAlpha, red };
    }

    juce::Component parent;
    juce::Label label;
};

TEST_F (LabelDrawing, EnabledLabelDrawsOpaqueTextAndNoBackground)
{
    const auto [maxAlpha, red] = render();
    // At least one pixel of fully opaque text means enabled text is drawn without dimming.
    EXPECT_EQ (maxAlpha, 255);
    EXPECT_FALSE (red);
}

TEST_F (LabelDrawing, DisabledLabelOrDisabledParentDimsTheTextTo184)
{
    label.setEnabled (false);
    // The same alpha of 184 follows when only the parent is disabled, since a component whose
    // parent is disabled counts as disabled.
    EXPECT_EQ (render().first, 184);

    label.setEnabled (true);
    parent.setEnabled (false);
    EXPECT_EQ (render().first, 184);
}

//==============================================================================
// The dial, drawn straight into an image. The dial square of a 66-pixel area
// at the origin is (1, 1, 64, 64), centred on (33, 33).
class DialDrawing : public LookAndFeel
{
protected:
    juce::Image draw (float position, juce::Rectangle<int> area = { 0, 0, 66, 66 },
                      float startAngle = 3.9269907f, float endAngle = 8.6393795f)
    {
        // 110 by 110 leaves room for the narrow-area test, whose discs reach down to y 66.
        juce::Image image (juce::Image::ARGB, 110, 110, true);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             position, startAngle, endAngle, knob);
        return image;
    }

    // Walks a's size only; both images come from draw, so they have the same size.
    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    static int countPixels (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    }

    // Points well inside the ring (radius 29.5), the two discs and the pointer.
    static constexpr juce::Point<int> ringLeft { 3, 33 }, ringRight { 62, 33 };
    // Relative to the centre (33, 33): ringLeft is 30 pixels left and ringRight 29 right, the
    // outer disc point 25 below and the inner disc point 12 below.
    static constexpr juce::Point<int> outerDisc { 33, 58 }, innerDisc { 33, 45 };

    static juce::Colour at (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

    juce::Slider knob;
};

TEST_F (DialDrawing, ArcColourFollowsTheKnobsName)
{
    const struct
    {
        const char* name;
        juce::Colour arc;
    } cases[] {
        { "SecondSlider", blue500 },
        { "FundamentalSlider", red500 },
        { "", red500 },
        { "secondslider", red500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.setName (c.name);
        // Drawn at full position so the whole arc is coloured; only the exact name "SecondSlider"
        // gives blue, and any other name, lowercase or empty included, gives red.
        const auto full = draw (1.0f);
        EXPECT_EQ (at (full, ringLeft), c.arc);
        EXPECT_EQ (at (full, ringRight), c.arc);
    }
}

TEST_F (DialDrawing, ArcSweepsFromTheLowerLeftWithThePosition)
{
    const auto empty = draw (0.0f);
    EXPECT_EQ (at (empty, ringLeft), swoop900);
    EXPECT_EQ (at (empty, ringRight), swoop900);
    // At 0 no pixel is red, so the arc draws nothing, leaving the swoop900 track.
    EXPECT_EQ (countPixels (empty, red500), 0);

    const auto half = draw (0.5f);
    EXPECT_EQ (at (half, ringLeft), red500);
    EXPECT_EQ (at (half, ringRight), swoop900);
    // At 0.5 the arc covers the left side up to 12 o'clock: (31, 3) is red but (35, 3) is still
    // track.
    EXPECT_EQ (at (half, { 31, 3 }), red500);    // the arc has just reached 12 o'clock
    EXPECT_EQ (at (half, { 35, 3 }), swoop900);
}

TEST_F (DialDrawing, CapDiscsAndPointer)
{
    const auto half = draw (0.5f);
    EXPECT_EQ (at (half, outerDisc), swoop800);
    EXPECT_EQ (at (half, innerDisc), swoop600);

    // At 0.5 the pointer stands straight up, 2 px wide, radii 10.5 to 19.5:
    // swoop300 at alpha 0xe6 over the inner disc.
    const auto expected = swoop600.overlaidWith (swoop300.withAlpha ((juce::uint8) 0xe6));

    // Columns 32 and 33 are the pointer's two pixels either side of the centre line, and y 15 and
    // 20 are 18 and 13 pixels above centre, inside the 10.5 to 19.5 span.
    for (auto p : { juce::Point<int> { 32, 15 }, { 33, 15 }, { 32, 20 }, { 33, 20 } })
    {
        const auto pointer = at (half, p);
        EXPECT_NEAR (pointer.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (pointer.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (pointer.getBlue(), expected.getBlue(), 3);
    }

    // y 7 is 26 above centre, past the tip at 19.5; y 24 is 9 above, short of the base at 10.5.
    EXPECT_EQ (at (half, { 32, 7 }), swoop800);  // beyond its tip
    EXPECT_EQ (at (half, { 32, 24 }), swoop600); // short of its base
}

TEST_F (DialDrawing, OwnAnglesAreFixedWhateverTheKnobAsksFor)
{
    // Passing 0 and pi as the angles gives the same image as the default angles, so the given
    // angles are ignored.
    EXPECT_TRUE (sameImages (draw (0.3f), draw (0.3f, { 0, 0, 66, 66 }, 0.0f, juce::MathConstants<float>::pi)));
}

TEST_F (DialDrawing, DisabledKnobLooksTheSame)
{
    const auto enabled = draw (0.7f);
    knob.setEnabled (false);
    EXPECT_TRUE (sameImages (enabled, draw (0.7f)));
}

TEST_F (DialDrawing, DialIsSizedFromTheWidthAndAnchoredTopLeft)
{
    // A taller area draws the same image, so the dial is sized from the width and sits at the
    // area's top.
    EXPECT_TRUE (sameImages (draw (0.4f), draw (0.4f, { 0, 0, 66, 100 })));
}

TEST_F (DialDrawing, NarrowAreaStillDrawsTheCapAroundItsCorner)
{
    // In a 1 by 1 area at (40, 40) no track pie is drawn, yet the discs keep their usual radii
    // around (41, 41), so the disc colours appear 12 and 25 pixels below it, as at y 45 and 58 on
    // a full dial.
    const auto image = draw (0.5f, { 40, 40, 1, 1 });
    EXPECT_EQ (countPixels (image, swoop900), 0);                  // no pies
    EXPECT_EQ (image.getPixelAt (41, 41 + 12), swoop600);          // inner disc around (41, 41)
    EXPECT_EQ (image.getPixelAt (41, 41 + 25), swoop800);          // outer disc
}

//==============================================================================
TEST_F (LookAndFeel, ValueBoxIsACentredBoldTransparentLabel)
{
    juce::Slider knob;
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (knob));

    // This name is what makes getLabelFont choose bold for the box.
    EXPECT_EQ (box->getName(), "SliderValue");
    EXPECT_TRUE (box->getFont().isBold());
    EXPECT_EQ (box->getFont().getHeight(), textHeight);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), swoop300);
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    // A minimum horizontal scale of 1 means the value text is never squeezed to fit.
    EXPECT_EQ (box->getMinimumHorizontalScale(), 1.0f);
}

// The colour table and new value boxes hold copies: a palette switch shows
// in them only once they are made again.
TEST_F (LookAndFeel, ColoursAreCopiesUntilRefreshed)
{
    LumbrekAudioProcessor processor;
    processor.parameters.state.setProperty ("ui_theme", "light", nullptr);
    auto editor = openEditor (processor);
    const auto lightSwoop300 = lumbrek::editor_detail::currentPalette()[2];
    // The light entry must differ from the dark swoop300, or the checks below could not tell
    // copies from live values.
    ASSERT_NE (lightSwoop300, swoop300);

    // Opening the light editor left lf's table with its dark copies.
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxTextColourId), swoop300);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), swoop100);

    juce::Slider knob;
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (knob));
    // A box made now takes the palette's current value, already light.
    EXPECT_EQ (box->findColour (juce::Label::textColourId), lightSwoop300);

    // refreshColours copies the current palette into the table again.
    lf.refreshColours();
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxTextColourId), lightSwoop300);
    EXPECT_EQ (lf.findColour (juce::Label::textColourId), lumbrek::editor_detail::currentPalette()[0]);
}
} // namespace

namespace
{
// A host that releases every instance shuts the framework down inside the
// plug-in, and it forgets the typeface loaded from memory. An instance made
// after that must still draw its value text in bold Inter.
TEST (EmbeddedFont, SurvivesTheFrameworkShuttingDownAndStartingAgain)
{
    // The threadsafe style runs the child by starting the test binary afresh, so the child begins
    // with a framework that has never been shut down.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child prints both typeface names to stderr for the pattern below and exits with 0 only
    // when both read "Inter/Bold".
    EXPECT_EXIT (
        {
            const auto valueTypefaceName = []
            {
                // A new look and feel each call, so the font is resolved again after the shutdown.
                LumbrekLookAndFeel lf;
                juce::Label value ("SliderValue");
                const auto typeface = lf.getLabelFont (value).getTypefacePtr();
                // Name and style joined with a slash, or "none" when the font has no typeface.
                return typeface != nullptr ? typeface->getName() + "/" + typeface->getStyle() : juce::String ("none");
            };

            const auto before = valueTypefaceName();
            juce::DeletedAtShutdown::deleteAll();
            const auto after = valueTypefaceName();
            std::fprintf (stderr, "%s then %s", before.toRawUTF8(), after.toRawUTF8());

            // Released as a host releases its last instance: the exit below
            // skips the shutdown at the end of main, and would leave the font
            // configuration this instance opened behind.
            juce::DeletedAtShutdown::deleteAll();
            std::exit (before == "Inter/Bold" && after == before ? 0 : 1);
        },
        testing::ExitedWithCode (0),
        "Inter/Bold then Inter/Bold");
}
} // namespace
