/*
 * Checks how the editor picks its light or dark theme from the "ui_theme" property of the
 * processor's state, how the theme button toggles and saves that choice, and how the resulting
 * palette reaches every colour copy the editor holds. Each test opens a real editor through
 * openEditor, inspects it through LumbrekEditorTestAccess and compares against the two reference
 * palettes below. The palette returned by currentPalette is shared by every editor in the process,
 * while each editor keeps its own theme flag, so several tests open two editors to tell the two
 * apart.
 */
#include "support/EditorTestAccess.h"

#include "editor/PaletteSnapshot.h"

#include <gtest/gtest.h>

using Access = LumbrekEditorTestAccess;
using lumbrek_test::openEditor;
using lumbrek::editor_detail::currentPalette;
using lumbrek::editor_detail::lightPaletteActive;

namespace
{
using Palette = std::array<juce::Colour, 12>;

// swoop100, 200, 300, 600, 700, 800, 900, 950, red500, blue500, cyan400, cyan500
const Palette darkPalette {
    juce::Colour (0xffcad5df), juce::Colour (0xffb2bec9), juce::Colour (0xff959da5), juce::Colour (0xff515b63),
    juce::Colour (0xff3c444b), juce::Colour (0xff272c30), juce::Colour (0xff1c1e20), juce::Colour (0xff0c0c0c),
    juce::Colour (0xffdb0751), juce::Colour (0xff0490be), juce::Colour (0xff35e4c9), juce::Colour (0xff0bcfaf),
};

// Differs from darkPalette only in its first eight entries; the last four accent colours are the
// same in both palettes.
const Palette lightPalette {
    juce::Colour (0xff17212a), juce::Colour (0xff33414d), juce::Colour (0xff657584), juce::Colour (0xffc4cdd5),
    juce::Colour (0xffdce3e9), juce::Colour (0xffeef3f6), juce::Colour (0xfff8fafc), juce::Colour (0xffffffff),
    juce::Colour (0xffdb0751), juce::Colour (0xff0490be), juce::Colour (0xff35e4c9), juce::Colour (0xff0bcfaf),
};

// Positions in a Palette of the two colours the copies are checked against: label text uses entry
// 0 and knob value text uses entry 2.
constexpr size_t swoop100 = 0, swoop300 = 2;

const juce::Identifier themeProperty { "ui_theme" };

// Reads the editor look and feel's own colour table, so a copy taken from an earlier palette shows
// up as a mismatch.
juce::Colour lookAndFeelColour (LumbrekAudioProcessorEditor& editor, int id)
{
    return Access::lookAndFeel (editor).findColour (id);
}

// Every copy of a palette colour that the editor hands to framework objects.
void expectCopiesOf (LumbrekAudioProcessorEditor& editor, const Palette& palette)
{
    EXPECT_EQ (lookAndFeelColour (editor, juce::Label::textColourId), palette[swoop100]);
    EXPECT_EQ (lookAndFeelColour (editor, juce::Slider::textBoxTextColourId), palette[swoop300]);
    EXPECT_EQ (lookAndFeelColour (editor, juce::Slider::textBoxBackgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (lookAndFeelColour (editor, juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);

    // Each label's own colour is checked as well, since a component can hold a colour that differs
    // from its look and feel's table.
    for (auto* label : { &Access::fundamentalLabel (editor), &Access::secondLabel (editor) })
        EXPECT_EQ (label->findColour (juce::Label::textColourId), palette[swoop100]);

    for (auto* knob : { &Access::fundamentalSlider (editor), &Access::secondSlider (editor) })
    {
        EXPECT_EQ (knob->findColour (juce::Slider::textBoxTextColourId), palette[swoop300]);
        EXPECT_EQ (knob->findColour (juce::Slider::textBoxBackgroundColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (knob->findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);

        // The value box is rebuilt with the colour of the moment.
        for (auto* child : knob->getChildren())
        {
            // The value box is the knob's Label child, so this catches a box that kept the colour
            // from before a theme change.
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                EXPECT_EQ (box->findColour (juce::Label::textColourId), palette[swoop300]);
            }
        }
    }
}

class EditorTheme : public testing::Test
{
protected:
    // The palette is process-wide, so without this reset a test ending in light would break the
    // next test's dark expectations, such as the load-time assertion in the toggle test.
    void TearDown() override { lumbrek_test::resetPaletteToDark(); }
};

//==============================================================================
struct ThemeCase
{
    const char* name;
    juce::var value; // void: no property at all
    bool light;

    // Lets gtest print the case's name in failure messages instead of its raw bytes.
    friend void PrintTo (const ThemeCase& c, std::ostream* os) { *os << c.name; }
};

class ThemeRule : public EditorTheme,
                  public testing::WithParamInterface<ThemeCase>
{
};

TEST_P (ThemeRule, SavedValueChoosesTheTheme)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor processor;

    if (! c.value.isVoid())
        processor.parameters.state.setProperty (themeProperty, c.value, nullptr);

    // Taken after the property is set, so only a write made by the editor itself, such as
    // rewriting "LIGHT" as "light" or adding a dark value in the Missing case, changes the XML.
    const auto before = processor.parameters.copyState().toXmlString();
    auto editor = openEditor (processor);

    EXPECT_EQ (Access::lightTheme (*editor), c.light);
    EXPECT_EQ (lightPaletteActive(), c.light);
    EXPECT_EQ (currentPalette(), c.light ? lightPalette : darkPalette);
    expectCopiesOf (*editor, c.light ? lightPalette : darkPalette);

    // Reading the theme writes nothing back.
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

// The cases pin the rule: the value must be a string equal to "light" ignoring case; surrounding
// blanks, other words, the empty string, a missing property and non-string values such as 1 or
// true all give dark.
INSTANTIATE_TEST_SUITE_P (
    Editor,
    ThemeRule,
    testing::Values (ThemeCase { "Missing", juce::var(), false },
                     ThemeCase { "Light", "light", true },
                     ThemeCase { "Capitalised", "Light", true },
                     ThemeCase { "Shouting", "LIGHT", true },
                     ThemeCase { "Mixed", "lIgHt", true },
                     ThemeCase { "TrailingBlank", "light ", false },
                     ThemeCase { "LeadingBlank", " light", false },
                     ThemeCase { "Dark", "dark", false },
                     ThemeCase { "OtherWord", "bright", false },
                     ThemeCase { "Empty", "", false },
                     ThemeCase { "NumberOne", 1, false },
                     ThemeCase { "BoolTrue", true, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (EditorTheme, ThemeSurvivesTheProcessorsSavedState)
{
    juce::MemoryBlock saved;
    {
        LumbrekAudioProcessor processor;
        auto editor = openEditor (processor);
        Access::themeButton (*editor).onClick();
        // The editor is destroyed before the state is saved, so the light choice has to be held in
        // the processor's state; a fresh processor restored from those bytes must then open light.
        editor.reset();
        processor.getStateInformation (saved);
    }

    LumbrekAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    auto editor = openEditor (restored);
    EXPECT_TRUE (Access::lightTheme (*editor));
    EXPECT_EQ (currentPalette(), lightPalette);
}

//==============================================================================
TEST_F (EditorTheme, ToggleWritesExactlyLightThenDarkAndRestoresTheLoadTimePalette)
{
    LumbrekAudioProcessor processor;
    auto editor = openEditor (processor);
    const auto loadTime = currentPalette();
    // Holds only because TearDown reset the palette, so the first click always goes from dark to
    // light.
    ASSERT_EQ (loadTime, darkPalette);

    auto& button = Access::themeButton (*editor);

    button.onClick();
    const auto& afterFirst = processor.parameters.state.getProperty (themeProperty);
    // The stored value must really be a string, not merely something that converts to "light".
    EXPECT_TRUE (afterFirst.isString());
    EXPECT_EQ (afterFirst.toString(), "light");
    EXPECT_TRUE (Access::lightTheme (*editor));
    EXPECT_TRUE (lightPaletteActive());
    EXPECT_EQ (currentPalette(), lightPalette);
    expectCopiesOf (*editor, lightPalette);

    button.onClick();
    EXPECT_EQ (processor.parameters.state.getProperty (themeProperty).toString(), "dark");
    EXPECT_FALSE (Access::lightTheme (*editor));
    EXPECT_FALSE (lightPaletteActive());
    // After a light-then-dark round trip the palette must compare equal to the one captured when
    // the editor opened.
    EXPECT_EQ (currentPalette(), loadTime);
    expectCopiesOf (*editor, darkPalette);
}

TEST_F (EditorTheme, ThemeClickChangesNoParameter)
{
    LumbrekAudioProcessor processor;
    auto editor = openEditor (processor);

    Access::themeButton (*editor).onClick();

    // Every audio parameter must stay at its default of 0 and the bypass button must stay off; the
    // values are read straight from the processor's atomics.
    EXPECT_EQ (processor.fundamentalGainValue->load(), 0.0f);
    EXPECT_EQ (processor.secondGainValue->load(), 0.0f);
    EXPECT_EQ (processor.bypassValue->load(), 0.0f);
    EXPECT_FALSE (Access::bypassButton (*editor).getToggleState());
}

// Two instances in one host process share the palette; each editor keeps its
// own theme flag and its own colour copies.
TEST_F (EditorTheme, AnotherEditorOpeningSwitchesOnlyThePalette)
{
    LumbrekAudioProcessor processorA, processorB;
    processorA.parameters.state.setProperty (themeProperty, "light", nullptr);

    auto editorA = openEditor (processorA);
    ASSERT_EQ (currentPalette(), lightPalette);

    // B has no theme property, so opening it re-applies dark over the light palette A applied,
    // while A's own flag stays light.
    auto editorB = openEditor (processorB);
    EXPECT_EQ (currentPalette(), darkPalette);
    EXPECT_FALSE (lightPaletteActive());

    EXPECT_TRUE (Access::lightTheme (*editorA));
    expectCopiesOf (*editorA, lightPalette);
    expectCopiesOf (*editorB, darkPalette);

    // A's next click switches A from its own theme, whatever the palette holds.
    Access::themeButton (*editorA).onClick();
    // A toggles from its own light flag, so it writes "dark"; B's state gains no property because
    // only the clicked editor writes.
    EXPECT_EQ (processorA.parameters.state.getProperty (themeProperty).toString(), "dark");
    EXPECT_FALSE (processorB.parameters.state.hasProperty (themeProperty));
    EXPECT_EQ (currentPalette(), darkPalette);

    // Closing an editor leaves the palette as it was last applied.
    Access::themeButton (*editorB).onClick();
    // B's click turns the palette light, and destroying B does not revert it.
    editorB.reset();
    EXPECT_EQ (currentPalette(), lightPalette);
}

// A later editor's look and feel starts from whatever palette is in force,
// then takes its own theme.
TEST_F (EditorTheme, NewEditorRecopiesColoursAfterApplyingItsOwnTheme)
{
    LumbrekAudioProcessor lightProcessor, darkProcessor;
    lightProcessor.parameters.state.setProperty (themeProperty, "LIGHT", nullptr);

    auto lightEditor = openEditor (lightProcessor);
    auto darkEditor = openEditor (darkProcessor);

    // The dark editor opens while the light palette is in force, so its copies match dark only if
    // it applies its own theme before taking them.
    expectCopiesOf (*darkEditor, darkPalette);
}
} // namespace
