// The editor's images and control table as the tests hold KORVA to them, written out once for
// every suite that compares with them (the layout in the editor, the shipped image files).
// Kept apart from the editor's own table on purpose.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "KORVAParams.h"

namespace korva::test::golden
{

/** An image: its file, its frames stacked top to bottom, and one frame's size in points. */
struct Strip
{
  std::string_view file;
  int frames;
  int frameWidth, frameHeight;
};

inline constexpr Strip background{"BG.png", 1, 790, 213};
inline constexpr Strip sectionSwitch{"BUTTON.png", 2, 28, 28};
inline constexpr Strip oversamplingSwitch{"OVER.png", 2, 80, 20};
inline constexpr Strip trimKnob{"RED.png", 101, 56, 56};
inline constexpr Strip gainKnob{"WHITE.png", 101, 56, 56};
inline constexpr Strip frequencyKnob{"BLUE.png", 101, 56, 56};
inline constexpr Strip driveKnob{"REDM.png", 101, 48, 48};

inline constexpr Strip strips[] = {background, sectionSwitch, oversamplingSwitch, trimKnob,
                                   gainKnob,   frequencyKnob, driveKnob};
inline constexpr Strip knobStrips[] = {trimKnob, gainKnob, frequencyKnob, driveKnob};
inline constexpr Strip switchStrips[] = {sectionSwitch, oversamplingSwitch};

inline void PrintTo(const Strip& s, std::ostream* os) { *os << s.file; }

/** The variant at a screen scale: "BLUE.png" at 2 is "BLUE@2x.png". */
inline std::string scaledFile(std::string_view file, int scale)
{
  if (scale == 1)
    return std::string(file);
  const std::size_t dot = file.rfind('.');
  return std::string(file.substr(0, dot)) + "@" + std::to_string(scale) + "x" + std::string(file.substr(dot));
}

enum class ControlKind
{
  toggle, // a two-state switch
  knob
};

/** One control: its rectangle is one frame of its image at (x, y), in design points. */
struct Control
{
  ControlKind kind;
  Strip image;
  int x, y;
  int param;
  bool showsBubble;
};

/** In attach order. */
inline constexpr Control controls[] = {
  {ControlKind::toggle, sectionSwitch, 63, 43, kAllBypass, false},
  {ControlKind::toggle, sectionSwitch, 711, 133, kLFHFBypass, false},
  {ControlKind::toggle, sectionSwitch, 269, 43, kLowMidBypass, false},
  {ControlKind::toggle, sectionSwitch, 409, 133, kMidBypass, false},
  {ControlKind::toggle, sectionSwitch, 547, 43, kHighMidBypass, false},
  {ControlKind::toggle, oversamplingSwitch, 355, 191, kOversampling, true},
  {ControlKind::knob, trimKnob, 72, 114, kTrim, true},
  {ControlKind::knob, gainKnob, 160, 114, kLowGain, true},
  {ControlKind::knob, frequencyKnob, 118, 28, kLowFreq, true},
  {ControlKind::knob, gainKnob, 250, 114, kLowMidGain, true},
  {ControlKind::knob, frequencyKnob, 300, 28, kLowMidFreq, true},
  {ControlKind::knob, frequencyKnob, 209, 28, kLowMidQ, true},
  {ControlKind::knob, gainKnob, 390, 21, kMidGain, true},
  {ControlKind::knob, frequencyKnob, 439, 118, kMidFreq, true},
  {ControlKind::knob, frequencyKnob, 349, 118, kMidQ, true},
  {ControlKind::knob, gainKnob, 530, 114, kHighMidGain, true},
  {ControlKind::knob, frequencyKnob, 578, 28, kHighMidFreq, true},
  {ControlKind::knob, frequencyKnob, 487, 28, kHighMidQ, true},
  {ControlKind::knob, gainKnob, 625, 114, kHighGain, true},
  {ControlKind::knob, frequencyKnob, 669, 28, kHighFreq, true},
  {ControlKind::knob, driveKnob, 23, 129, kDrive, true},
};

} // namespace korva::test::golden
