// The value bubble's action functions: while the user changes a control, its parameter's value
// and label in the context's bubble beside it.
#pragma once

#include "IControl.h"

namespace iplug
{
namespace igraphics
{

/** The bubble above the middle of the caller's top edge (below it when there is no room
 *  above), minimum content box 50 by 20 points, showing the parameter's display text and
 *  label. Does nothing for a control without a parameter or outside a context with a bubble.
 *  [main-thread] */
void ShowBubbleVerticalActionFuncSTD(IControl* pCaller);

/** As the vertical one, right of the middle of the caller's right edge (left of the control
 *  when there is no room on the right). [main-thread] */
void ShowBubbleHorizontalActionFuncSTD(IControl* pCaller);

} // namespace igraphics
} // namespace iplug
