// The editor's layout function: fills a newly opened context with the zoom handle, the
// background, the value bubble and its font, and the 21 film-strip controls.
#pragma once

#include "IGraphics.h"

namespace korva
{

/** Lays KORVA's editor out in `pGraphics`, a context without controls, in design points of
 *  the 790 by 213 editor. Results of the image and font loads are not checked: a missing
 *  image gives a control of no size that draws nothing, a missing font a bubble without
 *  text. Runs once per opening. [main-thread] */
void LayoutEditor(iplug::igraphics::IGraphics* pGraphics);

} // namespace korva
