// Sizes of the editor's images in design points, and the knob proportions that the
// knob strips and the background's scales share.
#pragma once

#include "KORVAConfig.h"
#include "KORVALayoutTable.h"

#include <numbers>
#include <string_view>

namespace korva::skin
{

struct Size
{
  int width;
  int height;
};

inline constexpr Size panelSize{kEditorWidth, kEditorHeight};
inline constexpr Size knobFrame{56, 56};      // BLUE, WHITE, RED
inline constexpr Size driveKnobFrame{48, 48}; // REDM: Drive sits tight against Trim
inline constexpr Size buttonFrame{28, 28};
inline constexpr Size oversamplingFrame{80, 20};

// One frame of a control's image: the control's rectangle in the editor.
constexpr Size frameOf(const FilmStrip& strip)
{
  const std::string_view file = strip.file;
  if (file == kDriveKnobImage.file)
    return driveKnobFrame;
  if (file == kSectionSwitchImage.file)
    return buttonFrame;
  if (file == kOversamplingSwitchImage.file)
    return oversamplingFrame;
  return knobFrame;
}

// Radius of a knob's skirt within a square frame; the background's scale begins just outside.
constexpr double knobRadius(int frameSide) { return frameSide * 0.345; }

// Pointer angle in radians, clockwise from straight up: -135 degrees at 0, +135 at 1.
constexpr double knobAngle(double normalised) { return (-135.0 + 270.0 * normalised) * std::numbers::pi / 180.0; }

} // namespace korva::skin
