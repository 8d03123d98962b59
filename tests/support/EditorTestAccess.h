#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <memory>

// The editor's private parts, for tests and benchmarks only. Every program
// that reaches them shares this one definition.
struct LumbrekEditorTestAccess
{
    using Editor = LumbrekAudioProcessorEditor;

    static LumbrekLookAndFeel& lookAndFeel (Editor& e) { return e.lookAndFeel; }
    static bool lightTheme (const Editor& e) { return e.lightTheme; }

    static juce::Label& fundamentalLabel (Editor& e) { return e.fundamentalLabel; }
    static juce::Label& secondLabel (Editor& e) { return e.secondLabel; }
    static juce::Slider& fundamentalSlider (Editor& e) { return e.fundamentalSlider; }
    static juce::Slider& secondSlider (Editor& e) { return e.secondSlider; }
    static juce::TextButton& themeButton (Editor& e) { return e.themeButton; }
    static juce::TextButton& bypassButton (Editor& e) { return e.bypassButton; }

    static juce::Rectangle<int> headerBounds (const Editor& e) { return e.headerBounds; }
    static juce::Rectangle<int> controlsBounds (const Editor& e) { return e.controlsBounds; }
    static juce::Rectangle<int> themeButtonBounds (const Editor& e) { return e.themeButtonBounds; }
    static juce::Rectangle<int> bypassBounds (const Editor& e) { return e.bypassBounds; }
    static juce::Rectangle<float> displayBounds (const Editor& e) { return e.displayBounds; }

    static bool isTimerRunning (const Editor& e) { return e.isTimerRunning(); }
    static int timerInterval (const Editor& e) { return e.getTimerInterval(); }
    static void tick (Editor& e) { e.timerCallback(); }

    static const std::array<float, 1024>& spectrumDb (const Editor& e) { return e.spectrumDb; }
    static std::array<float, 1024>& spectrumDb (Editor& e) { return e.spectrumDb; }
    static void setSpectrumActive (Editor& e, bool active) { e.spectrumActive = active; }
    static void setActiveTicks (Editor& e, int ticks) { e.activeTicks = ticks; }
    static const std::vector<float>& analysisSamples (const Editor& e) { return e.analysisSamples; }
    static void setDisplayBounds (Editor& e, juce::Rectangle<float> bounds) { e.displayBounds = bounds; }
    static bool spectrumActive (const Editor& e) { return e.spectrumActive; }
    static int analysisTicks (const Editor& e) { return e.analysisTicks; }
    static int activeTicks (const Editor& e) { return e.activeTicks; }
    static int fullRepaintTicks (const Editor& e) { return e.fullRepaintTicks; }

    static float peakMagnitudeDb (const Editor& e, float f, float centre, float q, float gainDb)
    {
        return e.peakMagnitudeDb (f, centre, q, gainDb);
    }
};

namespace lumbrek_test
{
// Opens an editor the way a host does, through the processor.
inline std::unique_ptr<LumbrekAudioProcessorEditor> openEditor (LumbrekAudioProcessor& processor)
{
    return std::unique_ptr<LumbrekAudioProcessorEditor> (
        dynamic_cast<LumbrekAudioProcessorEditor*> (processor.createEditor()));
}

// The label a knob shows its value in (and the user types into).
inline juce::Label* valueBoxOf (juce::Slider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// The shared palette always goes back to the dark theme between tests: an
// editor opened on a state without "ui_theme" applies it.
inline void resetPaletteToDark()
{
    LumbrekAudioProcessor processor;
    openEditor (processor).reset();
}
} // namespace lumbrek_test
