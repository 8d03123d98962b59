#pragma once

// The names the plug-in itself puts into its parameter state tree, and so into
// every saved project: the framework's layout of one "PARAM" child per
// parameter, and the editor's theme on the root.
namespace StateTreeNames
{
inline constexpr const char* parameterChild = "PARAM";
inline constexpr const char* parameterId = "id";
inline constexpr const char* parameterValue = "value";
inline constexpr const char* theme = "ui_theme";
inline constexpr const char* lightTheme = "light";
inline constexpr const char* darkTheme = "dark";
} // namespace StateTreeNames
