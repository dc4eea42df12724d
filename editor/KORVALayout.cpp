#include "KORVALayout.h"

#include "IControls.h"
#include "KORVABubble.h"
#include "KORVALayoutTable.h"

namespace korva
{

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

constexpr double kKnobGearing = 4.0;
constexpr float kResizerSize = 20.f;

} // namespace

void LayoutEditor(IGraphics* pGraphics)
{
  if (!pGraphics)
    return;
  IGraphics& g = *pGraphics;

  g.AttachCornerResizer(kScale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, kResizerSize);
  g.AttachBackground(kBackgroundImage.file);
  g.EnableMouseOver(true);
  g.EnableMultiTouch(g.PlatformSupportsMultiTouch());
  g.AttachBubbleControl(DEFAULT_TEXT);
  // Without the font the bubble still shows its box; there is nothing better to fall back to.
  g.LoadFont(kBubbleFontName, kBubbleFontFile);

  for (const ControlRow& row : kControls)
  {
    // Each row loads its own bitmap; the shared cache decodes each file once.
    const IBitmap bitmap = g.LoadBitmap(row.image.file, row.image.frames, false, 0);
    IControl* pControl = nullptr;
    if (row.kind == EControlKind::kSwitch)
      pControl = new IBSwitchControl(row.x, row.y, bitmap, row.param);
    else
      pControl = new IBKnobControl(row.x, row.y, bitmap, row.param, kVertical, kKnobGearing);
    IControl* pAttached = g.AttachControl(pControl, kNoTag, "");
    if (row.showsBubble)
      pAttached->SetActionFunction(ShowBubbleVerticalActionFuncSTD);
  }
}

} // namespace korva
