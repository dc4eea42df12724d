/*
 * Builds a Linux graphics context and sets its resource locations before handing it out.
 */
#include "KORVAGraphics.h"

#include <memory>

#include "IGraphicsLinux.h"
#include "KORVAConfig.h"

namespace iplug
{
namespace igraphics
{

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
{
  // The unique_ptr frees the context if a setter throws; release() ends that.
  auto graphics = std::make_unique<IGraphicsLinux>(dlg, w, h, fps, scale);
  graphics->SetBundleID(korva::kBundleID);
  graphics->SetSharedResourcesSubPath(korva::kSharedResourcesSubPath);
  return graphics.release();
}

} // namespace igraphics
} // namespace iplug
