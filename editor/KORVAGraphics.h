// The editor's make-graphics function: KORVA's editor context, made at its design size and
// told where the editor's images and font are found.
#pragma once

#include "IGraphics.h"

namespace iplug
{
class IGEditorDelegate;

namespace igraphics
{

/** A new Linux graphics context for `dlg` of design size w by h points, redrawn at `fps`, at
 *  zoom `scale` (limits 0.5 and 2 times it), looking for resources in the bundle with KORVA's
 *  identifier, then in the "KORVA" folder of the user's Music folder. The caller owns it. An
 *  exception from the constructor passes on, with the memory freed. [main-thread] */
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale);

} // namespace igraphics
} // namespace iplug
