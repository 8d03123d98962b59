#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Read-only view of the editor's shared palette, which is otherwise private to
// PluginEditor.cpp. Only tests use it.
namespace lumbrek::editor_detail
{
// swoop100, 200, 300, 600, 700, 800, 900, 950, red500, blue500, cyan400, cyan500
std::array<juce::Colour, 12> currentPalette();

// True while the tones hold the light set.
bool lightPaletteActive();
} // namespace lumbrek::editor_detail
