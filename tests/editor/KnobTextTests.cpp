#include "EditorTestAccess.h"

#include <gtest/gtest.h>

using Access = LumbrekEditorTestAccess;
using editor_tests::openEditor;

namespace
{
// Both knobs of a real editor, after the attachments and the knob set-up.
class KnobText : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        processor = std::make_unique<LumbrekAudioProcessor>();
        editor = openEditor (*processor);
    }

    static void TearDownTestSuite()
    {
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
            SCOPED_TRACE (juce::String (knob->getName()) + " " + juce::String (c.value, 10));
            EXPECT_EQ (knob->getTextFromValue (c.value), c.text);
        }
}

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
        { "4,5", 45.0 },
        { "1e1", 11.0 },
        { "loud", 0.0 },
        { "-", 0.0 },
        { "-0.5", -0.5 },
        { "12.25dB", 12.25 },
    };

    for (auto* knob : knobs())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (knob->getName()) + " '" + c.text + "'");
            EXPECT_EQ (knob->getValueFromText (c.text), c.value);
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
        { "4,5", 30.0f, "30dB" },
        { "loud", 0.0f, "0dB" },
        { "-99", -30.0f, "-30dB" },
        { "2.94", 2.9f, "2.9dB" },
    };

    auto& knob = Access::fundamentalSlider (*editor);
    auto* box = [&]() -> juce::Label*
    {
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    ASSERT_NE (box, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        knob.setValue (10.0, juce::sendNotificationSync);
        box->setText (c.text, juce::sendNotificationSync);
        EXPECT_NEAR (processor->fundamentalGainValue->load(), c.parameterValue, 1e-5f);
        EXPECT_EQ (box->getText(), c.shown);
    }
}
} // namespace
