/*
 * Checks how both gain knobs of a real editor turn values into decibel text and typed text back
 * into values, that committed text reaches the parameter limited to its range and step, and that
 * the value box keeps its resting look while it is being edited. The first three tests share one
 * processor and editor built once for the suite, so they see the knobs after their attachments and
 * set-up. The editing test builds its own editor for each theme, renders it at rest and while
 * editing, and compares pixels between the two renders.
 */
#include "EditorRendering.h"

#include <gtest/gtest.h>

using Access = LumbrekEditorTestAccess;
using lumbrek_test::openEditor;

namespace
{
// Both knobs of a real editor, after the attachments and the knob set-up.
class KnobText : public testing::Test
{
protected:
    // Built once for the whole suite; CommittedTextSetsTheParameter moves the fundamental knob, so
    // each case there sets its own starting value.
    static void SetUpTestSuite()
    {
        processor = std::make_unique<LumbrekAudioProcessor>();
        editor = openEditor (*processor);
    }

    static void TearDownTestSuite()
    {
        // The editor goes before the processor it was opened on.
        editor.reset();
        processor.reset();
    }

    static std::array<juce::Slider*, 2> knobs()
    {
        return { &Access::fundamentalSlider (*editor), &Access::secondSlider (*editor) };
    }

    static inline std::unique_ptr<LumbrekAudioProcessor> processor;
    static inline std::unique_ptr<LumbrekAudioProcessorEditor> editor;
};

// Whole values print with no decimal and others with exactly one: 2.9f widened to double sits
// slightly above 2.9 yet reads "2.9dB", and -17 plus float noise still reads "-17dB".
TEST_F (KnobText, ValuesReadAsDecibelsWithAtMostOneDecimal)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] {
        { 0.0, "0dB" },
        { 3.0, "3dB" },
        { -12.0, "-12dB" },
        { 30.0, "30dB" },
        { -30.0, "-30dB" },
        { (double) 2.9f, "2.9dB" }, // as the float parameter hands it over
        { -2.5, "-2.5dB" },
        { 0.1, "0.1dB" },
        { -0.1, "-0.1dB" },
        { 12.3, "12.3dB" },
        { 29.9, "29.9dB" },
        { (double) -17.0f + 1.0e-6, "-17dB" }, // float noise on a whole value
    };

    for (auto* knob : knobs())
        for (const auto& c : cases)
        {
            // Ten decimals in the trace show the exact value of a float-widened input.
            SCOPED_TRACE (juce::String (knob->getName()) + " " + juce::String (c.value, 10));
            EXPECT_EQ (knob->getTextFromValue (c.value), c.text);
        }
}

// The table pins the parsing: empty or wordless text reads 0, a comma or a Unicode minus sign
// works as decimal point or minus, letters such as e and dB are skipped, and a second sign or
// decimal separator ends the number, so "1-2" reads 1 and "1e1" reads 11.
TEST_F (KnobText, TypedTextIsReadLeniently)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] {
        { "", 0.0 },
        { "+3", 3.0 },
        { "3.0.1", 3.0 },
        { "1-2", 1.0 },
        { "-6dB", -6.0 },
        { " 4.5 dB", 4.5 },
        { "4,5", 4.5 },
        { "1,5", 1.5 },
        { "-1,5dB", -1.5 },
        { "1,5,2", 1.5 },
        { "1.5,2", 1.5 },
        { "\u22126", -6.0 },
        { "\u22126dB", -6.0 },
        { "\u22122,5 dB", -2.5 },
        { "3\u22121", 3.0 },
        { "1e1", 11.0 },
        { "loud", 0.0 },
        { "-", 0.0 },
        { "-0.5", -0.5 },
        { "12.25dB", 12.25 },
    };

    for (auto* knob : knobs())
        for (const auto& c : cases)
        {
            // Decoded from UTF-8 because the Unicode minus sign is a multi-byte sequence in the
            // source strings.
            const auto typed = juce::String::fromUTF8 (c.text);
            SCOPED_TRACE (juce::String (knob->getName()) + " '" + typed + "'");
            EXPECT_EQ (knob->getValueFromText (typed), c.value);
        }
}

// What a user types ends in the parameter, limited to its range and step.
TEST_F (KnobText, CommittedTextSetsTheParameter)
{
    const struct
    {
        const char* text;
        float parameterValue;
        const char* shown;
    } cases[] {
        { "-6dB", -6.0f, "-6dB" },
        { "4,5", 4.5f, "4.5dB" },
        { "\u221212", -12.0f, "-12dB" },
        { "loud", 0.0f, "0dB" },
        { "-99", -30.0f, "-30dB" },
        { "2.94", 2.9f, "2.9dB" },
    };

    auto& knob = Access::fundamentalSlider (*editor);
    auto* box = lumbrek_test::valueBoxOf (knob);
    ASSERT_NE (box, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each case starts from 10, a value no case expects, so a commit that leaves the parameter
        // alone fails instead of passing on the previous case's result.
        knob.setValue (10.0, juce::sendNotificationSync);
        box->setText (juce::String::fromUTF8 (c.text), juce::sendNotificationSync);
        // "-99" shows the limit at -30 and "2.94" the snap to 2.9; the tolerance covers the float
        // arithmetic of the step.
        EXPECT_NEAR (processor->fundamentalGainValue->load(), c.parameterValue, 1e-5f);
        // The box must show the stored value reformatted, not the text that was typed.
        EXPECT_EQ (box->getText(), c.shown);
    }
}

// While the user types, the value box keeps its look: the panel shows through,
// and the text stays centred in the theme's value colour.
class KnobTextEditing : public testing::TestWithParam<lumbrek_test::Theme>
{
protected:
    void TearDown() override { lumbrek_test::resetPaletteToDark(); }
};

TEST_P (KnobTextEditing, LooksLikeTheValueBox)
{
    using namespace lumbrek_test;

    LumbrekAudioProcessor processor;
    // Set before the editor opens, because the theme is read when the editor is built.
    if (GetParam().light)
        processor.parameters.state.setProperty ("ui_theme", "light", nullptr);
    auto editor = openEditor (processor);
    auto& knob = Access::fundamentalSlider (*editor);
    knob.setValue (-12.5, juce::sendNotificationSync);

    // The value box area: from 58 pixels below the knob's top, 18 pixels high, the same text-box
    // rectangle the look and feel's knob layout gives.
    const auto box = knob.getBounds().withTrimmedTop (58).withHeight (18);
    // The resting render is the reference both for the background colour and for where the text
    // sits.
    const auto resting = renderEditor (*editor);

    knob.showTextBox();
    auto* valueBox = valueBoxOf (knob);
    ASSERT_NE (valueBox, nullptr);
    // showTextBox makes the value label open its text editor, which must exist before it can be
    // inspected.
    auto* field = valueBox->getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    const auto editing = renderEditor (*editor);

    // Enlarged four times, so the pixels can be looked at.
    const auto area = editing.getClippedImage (box.expanded (40, 30));
    ASSERT_TRUE (saveScreenshot (area.rescaled (area.getWidth() * 4, area.getHeight() * 4, juce::Graphics::lowResamplingQuality),
                                 GetParam().light ? "value-box-editing-light.png" : "value-box-editing-dark.png"));

    // Away from the text the field is the panel itself.
    for (const auto corner : { box.getTopLeft(), box.getTopRight().translated (-1, 0),
                               box.getBottomLeft().translated (0, -1), box.getBottomRight().translated (-1, -1) })
        EXPECT_COLOUR_NEAR (editing.getPixelAt (corner.x, corner.y), resting.getPixelAt (corner.x, corner.y), 0)
            << corner.toString();

    // Without its selection and caret, the typed text sits where the resting text sits.
    field->setHighlightedRegion ({});
    // With no selection or caret only the glyphs differ from the background, so the ink bounds
    // measure the text alone.
    field->setCaretVisible (false);
    const auto typing = renderEditor (*editor);
    auto inkBounds = [&] (const juce::Image& image)
    {
        // Sampled at the box's top-left corner, which the corner check showed to match in both
        // renders.
        const auto background = resting.getPixelAt (box.getX(), box.getY());
        juce::Rectangle<int> bounds;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (differs (image.getPixelAt (x, y), background, 24))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        // The smallest rectangle covering every pixel that differs from the background by more
        // than 24.
        return bounds;
    };
    const auto restingText = inkBounds (resting);
    const auto typedText = inkBounds (typing);
    ASSERT_FALSE (restingText.isEmpty());
    // Centres must agree within one pixel and widths within two.
    EXPECT_NEAR (typedText.getCentreX(), restingText.getCentreX(), 1) << typedText.toString() << " vs " << restingText.toString();
    EXPECT_NEAR (typedText.getCentreY(), restingText.getCentreY(), 1) << typedText.toString() << " vs " << restingText.toString();
    EXPECT_NEAR (typedText.getWidth(), restingText.getWidth(), 2);

    // The field's text colour must equal the knob's value-text colour, which follows the theme.
    EXPECT_EQ (field->findColour (juce::TextEditor::textColourId), knob.findColour (juce::Slider::textBoxTextColourId));
    // Passing true discards the field's contents, so the edit is not committed.
    knob.hideTextBox (true);
}

INSTANTIATE_TEST_SUITE_P (Themes, KnobTextEditing, testing::Values (lumbrek_test::darkTheme, lumbrek_test::lightTheme),
                          [] (const auto& testInfo) { return std::string (testInfo.param.light ? "Light" : "Dark"); });
} // namespace
