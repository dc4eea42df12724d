// The editor's control table: which film strip each control shows, where it sits and which
// parameter it is bound to. LayoutEditor attaches the controls from it; the program that draws
// the editor's images letters the background around the same points. Plain constexpr data
// without the platform.
#pragma once

#include "KORVAParams.h"

namespace korva
{

/** One of the editor's images: its file and the number of frames stacked top to bottom in it.
 *  Each may come in @2x and @3x variants of exactly twice and three times its pixel size. */
struct FilmStrip
{
  const char* file;
  int frames;
};

inline constexpr FilmStrip kBackgroundImage{"BG.png", 1};        // covers the editor exactly
inline constexpr FilmStrip kSectionSwitchImage{"BUTTON.png", 2}; // top frame off, bottom on
inline constexpr FilmStrip kOversamplingSwitchImage{"OVER.png", 2};
inline constexpr FilmStrip kTrimKnobImage{"RED.png", 101}; // frame k: normalised value k/100
inline constexpr FilmStrip kGainKnobImage{"WHITE.png", 101};
inline constexpr FilmStrip kFrequencyKnobImage{"BLUE.png", 101}; // the frequency and Q knobs
inline constexpr FilmStrip kDriveKnobImage{"REDM.png", 101};

/** The value bubble's font: the name it is registered under, and its file. */
inline constexpr const char* kBubbleFontName = "Roboto-Regular";
inline constexpr const char* kBubbleFontFile = "Roboto-Regular.ttf";

enum class EControlKind
{
  kSwitch, // click steps the value
  kKnob    // vertical drag, double-click to default, wheel
};

/** One control: its rectangle is one frame of its image with the top-left corner at (x, y),
 *  in design points of the editor. */
struct ControlRow
{
  EControlKind kind;
  FilmStrip image;
  float x;
  float y;
  EParams param;
  bool showsBubble; // the value bubble while the user changes it
};

/** Attach order, which is draw order. The section switches only change their picture; the
 *  oversampling switch and the knobs also show the value bubble. kSpare has no control. */
inline constexpr ControlRow kControls[] = {
  {EControlKind::kSwitch, kSectionSwitchImage, 63.f, 43.f, kAllBypass, false},
  {EControlKind::kSwitch, kSectionSwitchImage, 711.f, 133.f, kLFHFBypass, false},
  {EControlKind::kSwitch, kSectionSwitchImage, 269.f, 43.f, kLowMidBypass, false},
  {EControlKind::kSwitch, kSectionSwitchImage, 409.f, 133.f, kMidBypass, false},
  {EControlKind::kSwitch, kSectionSwitchImage, 547.f, 43.f, kHighMidBypass, false},
  {EControlKind::kSwitch, kOversamplingSwitchImage, 355.f, 191.f, kOversampling, true},
  {EControlKind::kKnob, kTrimKnobImage, 72.f, 114.f, kTrim, true},
  {EControlKind::kKnob, kGainKnobImage, 160.f, 114.f, kLowGain, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 118.f, 28.f, kLowFreq, true},
  {EControlKind::kKnob, kGainKnobImage, 250.f, 114.f, kLowMidGain, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 300.f, 28.f, kLowMidFreq, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 209.f, 28.f, kLowMidQ, true},
  {EControlKind::kKnob, kGainKnobImage, 390.f, 21.f, kMidGain, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 439.f, 118.f, kMidFreq, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 349.f, 118.f, kMidQ, true},
  {EControlKind::kKnob, kGainKnobImage, 530.f, 114.f, kHighMidGain, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 578.f, 28.f, kHighMidFreq, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 487.f, 28.f, kHighMidQ, true},
  {EControlKind::kKnob, kGainKnobImage, 625.f, 114.f, kHighGain, true},
  {EControlKind::kKnob, kFrequencyKnobImage, 669.f, 28.f, kHighFreq, true},
  {EControlKind::kKnob, kDriveKnobImage, 23.f, 129.f, kDrive, true},
};

} // namespace korva
