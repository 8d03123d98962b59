/*
 * Checks the editor window from the outside: its size, the order, names and bounds of its six
 * children, a layout that does not depend on the size it is given, the fonts of captions and value
 * boxes, and the rotary setup of the knobs. Parameters are set through setValueNotifyingHost, as a
 * host would set them, to show that knobs and the bypass switch follow them and that opening the
 * editor writes nothing to the state. The fixture opens an editor on its own processor for each
 * test and resets the palette to dark afterwards. One test keeps a closed editor's storage alive
 * so that a timer tick delivered late would show as a changed byte.
 */
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

using Access = LumbrekEditorTestAccess;
using lumbrek_test::openEditor;
using lumbrek_test::valueBoxOf;

namespace
{
// The label font height is compared exactly, and it is one float step above 13.44.
const float textHeight = std::nextafter (13.44f, 100.0f);

class EditorShell : public testing::Test
{
protected:
    void TearDown() override
    {
        // The editor is destroyed before the palette is reset, so the next test starts in the dark
        // palette.
        editor.reset();
        lumbrek_test::resetPaletteToDark();
    }

    // The id must name an existing parameter, since the result is dereferenced.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    void setParameter (const char* id, float value)
    {
        auto& p = parameter (id);
        // setValueNotifyingHost takes a 0..1 value, so the value in parameter units is normalised
        // first.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    LumbrekAudioProcessor processor;
    // Declared after the processor, so the processor exists when the editor opens on it.
    std::unique_ptr<LumbrekAudioProcessorEditor> editor = openEditor (processor);
};

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

//==============================================================================
TEST_F (EditorShell, ProcessorCreatesAFixedSizeOpaqueWindow)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 404);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (&editor->getLookAndFeel(), &Access::lookAndFeel (*editor));
}

TEST_F (EditorShell, HasSixChildrenInOrderWithTheirNamesAndPlaces)
{
    struct Child
    {
        juce::Component* component;
        const char* name;
        juce::Rectangle<int> bounds;
        bool pointingHand;
    };

    const Child expected[] {
        { &Access::fundamentalLabel (*editor), "KnobLabel", { 310, 276, 66, 16 }, false },
        { &Access::secondLabel (*editor), "KnobLabel", { 424, 276, 66, 16 }, false },
        { &Access::fundamentalSlider (*editor), "FundamentalSlider", { 310, 299, 66, 77 }, true },
        { &Access::secondSlider (*editor), "SecondSlider", { 424, 299, 66, 77 }, true },
        { &Access::themeButton (*editor), "ThemeButton", { 772, 8, 20, 20 }, true },
        { &Access::bypassButton (*editor), "BypassButton", { 662, 316, 74, 32 }, true },
    };

    // The index of each child is checked as well, so the order of the entries below matters.
    ASSERT_EQ (editor->getNumChildComponents(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto& c = expected[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (editor->getChildComponent (i), c.component);
        EXPECT_EQ (c.component->getName(), c.name);
        EXPECT_EQ (c.component->getBounds(), c.bounds);
        EXPECT_TRUE (c.component->isVisible());
        EXPECT_FALSE (c.component->getWantsKeyboardFocus());

        if (c.pointingHand)
        {
            EXPECT_TRUE (c.component->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
        }
    }

    EXPECT_TRUE (Access::bypassButton (*editor).getClickingTogglesState());
    EXPECT_FALSE (Access::themeButton (*editor).getClickingTogglesState());
    EXPECT_TRUE (Access::themeButton (*editor).getButtonText().isEmpty());
    EXPECT_TRUE (Access::bypassButton (*editor).getButtonText().isEmpty());
}

TEST_F (EditorShell, LayoutIsFixedWhateverSizeItIsGiven)
{
    // Sizes both smaller and larger than 800 × 404, and zero, must all leave every rectangle in
    // place.
    for (auto size : { juce::Point<int> { 500, 300 }, juce::Point<int> { 1200, 900 }, juce::Point<int> { 0, 0 } })
    {
        editor->setSize (size.x, size.y);

        EXPECT_EQ (Access::headerBounds (*editor), juce::Rectangle<int> (0, 0, 800, 36));
        EXPECT_EQ (Access::themeButtonBounds (*editor), juce::Rectangle<int> (772, 8, 20, 20));
        EXPECT_EQ (Access::displayBounds (*editor), juce::Rectangle<float> (16.0f, 50.0f, 768.0f, 200.0f));
        EXPECT_EQ (Access::controlsBounds (*editor), juce::Rectangle<int> (16, 264, 768, 124));
        EXPECT_EQ (Access::bypassBounds (*editor), juce::Rectangle<int> (662, 316, 74, 32));
        EXPECT_EQ (Access::bypassButton (*editor).getBounds(), juce::Rectangle<int> (662, 316, 74, 32));
        EXPECT_EQ (Access::secondSlider (*editor).getBounds(), juce::Rectangle<int> (424, 299, 66, 77));
    }
}

TEST_F (EditorShell, CaptionsAreCentredInTheBodyFont)
{
    const std::pair<juce::Label*, const char*> captions[] {
        { &Access::fundamentalLabel (*editor), "1st (fund.)" },
        { &Access::secondLabel (*editor), "2nd" },
    };

    for (auto [label, text] : captions)
    {
        EXPECT_EQ (label->getText(), text);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->getFont().getHeight(), textHeight);
        EXPECT_FALSE (label->getFont().isBold());
        EXPECT_EQ (label->getFont().getTypefacePtr()->getName(), "Inter");
    }
}

TEST_F (EditorShell, KnobsAreRotaryWithAnEditableValueBoxBelow)
{
    for (auto* knob : { &Access::fundamentalSlider (*editor), &Access::secondSlider (*editor) })
    {
        SCOPED_TRACE (knob->getName());
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        const auto rotary = knob->getRotaryParameters();
        // 1.25π and 2.75π: a sweep of 1.5π that leaves a gap at the bottom of the dial.
        EXPECT_EQ (rotary.startAngleRadians, 3.9269907f);
        EXPECT_EQ (rotary.endAngleRadians, 8.6393795f);
        EXPECT_TRUE (rotary.stopAtEnd);

        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob->isTextBoxEditable());
        EXPECT_EQ (knob->getTextBoxWidth(), 66);
        EXPECT_EQ (knob->getTextBoxHeight(), 18);
        EXPECT_TRUE (knob->getTextValueSuffix().isEmpty());

        // The range comes from the parameter through the attachment.
        EXPECT_EQ (knob->getMinimum(), -30.0);
        EXPECT_EQ (knob->getMaximum(), 30.0);
        EXPECT_NEAR (knob->getInterval(), 0.1, 1e-6);
    }
}

TEST_F (EditorShell, ValueBoxesUseTheKnobsOwnTextFormFromTheStart)
{
    // The editor is closed before the parameters change, so the value boxes must show them from
    // construction on.
    editor.reset();
    setParameter (ParameterIds::fundamentalGainDb, 2.9f);
    setParameter (ParameterIds::secondGainDb, -12.0f);
    editor = openEditor (processor);

    auto* fundamentalBox = valueBoxOf (Access::fundamentalSlider (*editor));
    auto* secondBox = valueBoxOf (Access::secondSlider (*editor));
    ASSERT_NE (fundamentalBox, nullptr);
    ASSERT_NE (secondBox, nullptr);

    EXPECT_EQ (fundamentalBox->getText(), "2.9dB");
    EXPECT_EQ (secondBox->getText(), "-12dB");

    // The boxes come from our look and feel, in the palette of the moment.
    EXPECT_EQ (fundamentalBox->getName(), "SliderValue");
    EXPECT_TRUE (fundamentalBox->getFont().isBold());
}

TEST_F (EditorShell, OpeningChangesNoParameterAndWritesNothingToTheState)
{
    editor.reset();
    setParameter (ParameterIds::fundamentalGainDb, -7.5f);
    setParameter (ParameterIds::secondGainDb, 12.3f);
    setParameter (ParameterIds::bypass, 1.0f);
    const auto before = processor.parameters.copyState().toXmlString();

    editor = openEditor (processor);
    // Opening and closing the editor must leave the state XML byte for byte unchanged.
    editor.reset();

    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
    EXPECT_FALSE (processor.parameters.state.hasProperty ("ui_theme"));
}

TEST_F (EditorShell, BypassClickTogglesTheParameter)
{
    auto& button = Access::bypassButton (*editor);

    button.triggerClick();
    // Queued messages are delivered before the parameter is read.
    lumbrek_test::dispatchPendingMessages();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (processor.bypassValue->load(), 1.0f);

    button.triggerClick();
    lumbrek_test::dispatchPendingMessages();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (processor.bypassValue->load(), 0.0f);
}

TEST_F (EditorShell, HostChangeOfBypassReachesTheSwitchAndItsClickHandler)
{
    auto& button = Access::bypassButton (*editor);
    int handlerCalls = 0;
    // Wraps the handler while keeping the original one, so the count shows whether a host change
    // reaches onClick.
    button.onClick = [&handlerCalls, original = button.onClick]
    {
        ++handlerCalls;
        original();
    };

    setParameter (ParameterIds::bypass, 1.0f);
    EXPECT_TRUE (button.getToggleState());
    // A single host change calls the click handler exactly once.
    EXPECT_EQ (handlerCalls, 1);

    setParameter (ParameterIds::bypass, 0.0f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (handlerCalls, 2);
}

TEST_F (EditorShell, KnobsFollowTheParametersBothWays)
{
    setParameter (ParameterIds::secondGainDb, -4.2f);
    EXPECT_NEAR (Access::secondSlider (*editor).getValue(), -4.2, 1e-5);

    // A synchronous notification makes the attachment write the parameter before the next line
    // reads it.
    Access::fundamentalSlider (*editor).setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.fundamentalGainValue->load(), 6.0f);
}

TEST_F (EditorShell, TimerTicksEvery33Milliseconds)
{
    EXPECT_TRUE (Access::isTimerRunning (*editor));
    EXPECT_EQ (Access::timerInterval (*editor), 33);
}

// A tick that reached a closed editor would run on freed memory, which only a
// sanitizer sees. This one closes in storage the test keeps, so such a tick
// shows as a changed byte; the fixture's editor, open all along, shows that a
// tick was due when it closed and was delivered afterwards.
TEST_F (EditorShell, ClosingWithTicksPendingIsClean)
{
    // The editor lives in an optional inside heap storage that the test owns, so after reset the
    // memory stays allocated and readable.
    const auto closing = std::make_unique<std::optional<LumbrekAudioProcessorEditor>>();
    closing->emplace (processor);

    // Let the timer thread queue ticks, then close before they are delivered.
    juce::Thread::sleep (120);
    const auto ticksBefore = Access::analysisTicks (*editor);
    closing->reset();

    const auto* bytes = reinterpret_cast<const std::byte*> (closing.get());
    // A copy of the closed editor's bytes, to compare against after the pending messages are
    // delivered.
    const std::vector<std::byte> closed (bytes, bytes + sizeof (*closing));
    lumbrek_test::dispatchPendingMessages();

    // The fixture's editor got more ticks, so ticks really were pending when the other one closed.
    EXPECT_GT (Access::analysisTicks (*editor), ticksBefore);
    EXPECT_TRUE (std::equal (closed.begin(), closed.end(), bytes)) << "a tick reached the closed editor";
}

TEST_F (EditorShell, RendersEachKnobInItsOwnArcColour)
{
    editor.reset();
    // Both gains at +30, the maximum, so the arcs cover the whole ring, including the left edge
    // sampled below.
    setParameter (ParameterIds::fundamentalGainDb, 30.0f);
    setParameter (ParameterIds::secondGainDb, 30.0f);
    editor = openEditor (processor);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("LUMBREK_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("editor-dark.png"));
        // Rewinding and truncating replaces an existing snapshot instead of appending to it.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Left edge of each ring, 29.5 px from the dial centre, fully inside the arc.
    EXPECT_EQ (pixel (image, 313, 332), juce::Colour (0xffdb0751));
    // 424 + 33 − 29.5 = 427.5, so column 427; blue500 marks the second knob.
    EXPECT_EQ (pixel (image, 427, 332), juce::Colour (0xff0490be));
}
} // namespace
