#include "KORVALayout.h"

#include "IControls.h"
#include "KORVA.h"
#include "KORVABubble.h"

namespace korva
{

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

enum class EKind
{
  kSwitch,
  kKnob
};

struct ControlRow
{
  EKind kind;
  const char* image;
  int frames;
  float x;
  float y;
  int paramIdx;
  bool showsBubble;
};

// Attach order is draw order. The section switches only change their picture; the
// oversampling switch and the knobs also show the value bubble. kSpare has no control.
constexpr ControlRow kControls[] = {
  {EKind::kSwitch, "BUTTON.png", 2, 63.f, 43.f, kAllBypass, false},
  {EKind::kSwitch, "BUTTON.png", 2, 711.f, 133.f, kLFHFBypass, false},
  {EKind::kSwitch, "BUTTON.png", 2, 269.f, 43.f, kLowMidBypass, false},
  {EKind::kSwitch, "BUTTON.png", 2, 409.f, 133.f, kMidBypass, false},
  {EKind::kSwitch, "BUTTON.png", 2, 547.f, 43.f, kHighMidBypass, false},
  {EKind::kSwitch, "OVER.png", 2, 355.f, 191.f, kOversampling, true},
  {EKind::kKnob, "RED.png", 101, 72.f, 114.f, kTrim, true},
  {EKind::kKnob, "WHITE.png", 101, 160.f, 114.f, kLowGain, true},
  {EKind::kKnob, "BLUE.png", 101, 118.f, 28.f, kLowFreq, true},
  {EKind::kKnob, "WHITE.png", 101, 250.f, 114.f, kLowMidGain, true},
  {EKind::kKnob, "BLUE.png", 101, 300.f, 28.f, kLowMidFreq, true},
  {EKind::kKnob, "BLUE.png", 101, 209.f, 28.f, kLowMidQ, true},
  {EKind::kKnob, "WHITE.png", 101, 390.f, 21.f, kMidGain, true},
  {EKind::kKnob, "BLUE.png", 101, 439.f, 118.f, kMidFreq, true},
  {EKind::kKnob, "BLUE.png", 101, 349.f, 118.f, kMidQ, true},
  {EKind::kKnob, "WHITE.png", 101, 530.f, 114.f, kHighMidGain, true},
  {EKind::kKnob, "BLUE.png", 101, 578.f, 28.f, kHighMidFreq, true},
  {EKind::kKnob, "BLUE.png", 101, 487.f, 28.f, kHighMidQ, true},
  {EKind::kKnob, "WHITE.png", 101, 625.f, 114.f, kHighGain, true},
  {EKind::kKnob, "BLUE.png", 101, 669.f, 28.f, kHighFreq, true},
  {EKind::kKnob, "REDM.png", 101, 23.f, 129.f, kDrive, true},
};

constexpr double kKnobGearing = 4.0;
constexpr float kResizerSize = 20.f;

} // namespace

void LayoutEditor(IGraphics* pGraphics)
{
  if (!pGraphics)
    return;
  IGraphics& g = *pGraphics;

  g.AttachCornerResizer(kScale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, kResizerSize);
  g.AttachBackground("BG.png");
  g.EnableMouseOver(true);
  g.EnableMultiTouch(g.PlatformSupportsMultiTouch());
  g.AttachBubbleControl(DEFAULT_TEXT);
  // Without the font the bubble still shows its box; there is nothing better to fall back to.
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");

  for (const ControlRow& row : kControls)
  {
    // Each row loads its own bitmap; the shared cache decodes each file once.
    const IBitmap bitmap = g.LoadBitmap(row.image, row.frames, false, 0);
    IControl* pControl = nullptr;
    if (row.kind == EKind::kSwitch)
      pControl = new IBSwitchControl(row.x, row.y, bitmap, row.paramIdx);
    else
      pControl = new IBKnobControl(row.x, row.y, bitmap, row.paramIdx, kVertical, kKnobGearing);
    IControl* pAttached = g.AttachControl(pControl, kNoTag, "");
    if (row.showsBubble)
      pAttached->SetActionFunction(ShowBubbleVerticalActionFuncSTD);
  }
}

} // namespace korva
