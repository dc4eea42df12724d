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

/** The caller's display text with its label in the context's bubble: above the middle of the
 *  caller's top edge (vertical) or right of the middle of its right edge (horizontal). */
void ShowBubble(IControl* pCaller, EDirection direction)
{
  IGraphics* pGraphics = BubbleContext(pCaller);
  if (!pGraphics)
    return;
  const IRECT bounds = pCaller->GetRECT();
  WDL_String display;
  pCaller->GetParam()->GetDisplayWithLabel(display, true);
  const float x = direction == kVertical ? (bounds.L + bounds.R) * 0.5f : bounds.R;
  const float y = direction == kVertical ? bounds.T : (bounds.T + bounds.B) * 0.5f;
  pGraphics->ShowBubbleControl(pCaller, x, y, display.Get(), direction, kMinimumContentBounds);
}

} // namespace

void ShowBubbleVerticalActionFuncSTD(IControl* pCaller) { ShowBubble(pCaller, kVertical); }

void ShowBubbleHorizontalActionFuncSTD(IControl* pCaller) { ShowBubble(pCaller, kHorizontal); }

} // namespace igraphics
} // namespace iplug
