#include "KORVABubble.h"

#include "IGraphics.h"
#include "IPlugParameter.h"

namespace iplug
{
namespace igraphics
{

namespace
{

// Smaller than the framework's 50 by 30: the bubble's text is a single 14-point line.
constexpr IRECT kMinimumContentBounds{0.f, 0.f, 50.f, 20.f};

/** The caller's context when it holds a bubble and the caller has a parameter, else null. */
IGraphics* BubbleContext(const IControl* pCaller)
{
  if (!pCaller || !pCaller->GetParam())
    return nullptr;
  IGraphics* pGraphics = pCaller->GetUI();
  return pGraphics && pGraphics->NBubbleControls() > 0 ? pGraphics : nullptr;
}

} // namespace

void ShowBubbleVerticalActionFuncSTD(IControl* pCaller)
{
  IGraphics* pGraphics = BubbleContext(pCaller);
  if (!pGraphics)
    return;
  const IRECT bounds = pCaller->GetRECT();
  WDL_String display;
  pCaller->GetParam()->GetDisplayWithLabel(display, true);
  const float x = (bounds.L + bounds.R) * 0.5f;
  const float y = bounds.T;
  pGraphics->ShowBubbleControl(pCaller, x, y, display.Get(), kVertical, kMinimumContentBounds);
}

void ShowBubbleHorizontalActionFuncSTD(IControl* pCaller)
{
  IGraphics* pGraphics = BubbleContext(pCaller);
  if (!pGraphics)
    return;
  const IRECT bounds = pCaller->GetRECT();
  WDL_String display;
  pCaller->GetParam()->GetDisplayWithLabel(display, true);
  const float x = bounds.R;
  const float y = (bounds.T + bounds.B) * 0.5f;
  pGraphics->ShowBubbleControl(pCaller, x, y, display.Get(), kHorizontal, kMinimumContentBounds);
}

} // namespace igraphics
} // namespace iplug
