#pragma once

// Parameter ids in one place. They are part of the plug-in's identity towards hosts (VST3 parameter
// numbers are derived from them) and of every saved state and preset: never rename one.
namespace ParameterIds
{
inline constexpr const char* driveKnob = "driveKnob";
inline constexpr const char* outputKnob = "outputKnob";
inline constexpr const char* intrimKnob = "intrimKnob";
inline constexpr const char* outtrimKnob = "outtrimKnob";
inline constexpr const char* drymixKnob = "drymixKnob";
inline constexpr const char* lpKnob = "lpKnob";
inline constexpr const char* hpKnob = "hpKnob";
inline constexpr const char* overDriveButton = "overDriveButton";
inline constexpr const char* typeTbutton = "typeTbutton";
inline constexpr const char* typeP1button = "typeP1button";
inline constexpr const char* typeP2button = "typeP2button";
inline constexpr const char* linkOnOfFButton = "linkOnOfFButton";
inline constexpr const char* ultraButton = "ultraButton";
inline constexpr const char* powerButton = "powerButton";
} // namespace ParameterIds
