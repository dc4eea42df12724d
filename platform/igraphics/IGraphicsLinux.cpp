#include "IGraphicsLinux.h"

#include <AppKit/NSScreen.h>
#include <CoreFoundation/CFDate.h>

#include "IGEditorDelegate.h"
#include "IGraphicsLinuxView.h"
#include "IPlugPaths.h"

namespace iplug
{
namespace igraphics
{

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : IGraphicsCairo(dlg, w, h, fps, scale)
{
}

IGraphicsLinux::~IGraphicsLinux() { DetachView(false); }

void IGraphicsLinux::DetachView(bool endPress)
{
  if (!mView)
    return;
  // A press that the view was holding ends here, so the host's gesture is closed.
  if (IControl* captured = GetCapturedControl(); captured && endPress)
    OnMouseUp(captured->GetRECT().MW(), captured->GetRECT().MH(), IMouseMod());
  ReleaseMouseCapture();
  IGraphicsCairo::HideMouseCursor(false);
  IGraphicsCairo::SetMouseCursor(ECursor::ARROW);
  SetFrameTarget(nullptr);
  IGraphicsLinuxView* view = mView;
  mView = nullptr;
  view->Detach();
  // Out of the host's view tree too (a view that is a window's content view stays there).
  view->removeFromSuperview();
  view->release();
}

void* IGraphicsLinux::OpenWindow(void* pParent)
{
  DetachView(true);

  mView = new IGraphicsLinuxView(*this);
  SetScreenScale(static_cast<float>(NSScreen::mainScreen()->backingScaleFactor()));
  PlatformResize();

  IGEditorDelegate* delegate = GetDelegate();
  if (NControls() == 0 && !GetCornerResizer() && NBubbleControls() == 0)
    delegate->LayoutUI(this);
  delegate->OnUIOpen();

  if (pParent)
    static_cast<NSView*>(pParent)->addSubview(mView);
  // Adding it to a parent may have closed the editor already (a parent on its way out).
  if (!mView)
    return nullptr;
  mView->StartTimer(GetFPS());
  SetAllControlsDirty();
  return static_cast<NSView*>(mView);
}

void IGraphicsLinux::CloseWindow() { DetachView(true); }

EResourceLocation IGraphicsLinux::OSFindResource(const char* name, const char* type, WDL_String& result)
{
  return LocateResource(name, type, result, mBundleID.c_str(), mSharedResourcesSubPath.c_str());
}

void IGraphicsLinux::HideMouseCursor(bool hide)
{
  IGraphicsCairo::HideMouseCursor(hide);
  if (mView)
    mView->ApplyCursor();
}

void IGraphicsLinux::MoveMouseCursor(float x, float y)
{
  if (mView)
    mView->MovePointer(x, y);
}

ECursor IGraphicsLinux::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = IGraphicsCairo::SetMouseCursor(cursor);
  if (mView)
    mView->ApplyCursor();
  return previous;
}

void IGraphicsLinux::PlatformResize()
{
  if (!mView)
    return;
  mView->UpdateSize();
  SetFrameTarget(mView->GetBackingSurface());
  SetAllControlsDirty();
}

void IGraphicsLinux::OnViewTick()
{
  Animate(CFAbsoluteTimeGetCurrent());
  IRECTList rects;
  if (!IsDirty(rects))
    return;
  Draw(rects);
  if (mView)
    mView->Present(rects);
}

} // namespace igraphics
} // namespace iplug
