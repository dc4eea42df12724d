// Our platform context in place of iPlug2's IGraphicsMac: the editor's view (an NSView of the
// AppKit stand-in, drawn offscreen and, on an X display, shown in an X11 window), its frame
// timer on the main run loop, the pointer, and where resources are found. Tooltips, text
// entry, menus, the clipboard and file dialogs are left out.
#pragma once

#include <string>

#include "IGraphicsCairo.h"

namespace iplug
{
namespace igraphics
{

class IGraphicsLinuxView;

/** Everything here is [main-thread]. */
class IGraphicsLinux : public IGraphicsCairo
{
public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale);
  /** Closes the view if it is still open; the delegate is not told (it is going away). */
  ~IGraphicsLinux() override;

  /** Detaches a view the context still has (as CloseWindow does); makes a new one of the design size times the
   *  zoom; takes the main screen's scale; runs the delegate's layout (only for a context
   *  without controls: a second view shows the same controls); tells the delegate the editor
   *  is open; adds the view to `pParent` (an NSView*) if given; starts the frame timer.
   *  Returns the view (an NSView*), which belongs to the context: retain it to keep it. */
  void* OpenWindow(void* pParent) override;
  /** Ends a press the view holds (closing the host's gesture), stops the timer, detaches the
   *  view, takes it out of its superview and releases it; the drawing target goes with it. */
  void CloseWindow() override;

  void SetBundleID(const char* bundleID) { mBundleID = bundleID ? bundleID : ""; }
  const char* GetBundleID() const noexcept { return mBundleID.c_str(); }
  void SetSharedResourcesSubPath(const char* subPath) { mSharedResourcesSubPath = subPath ? subPath : ""; }
  const char* GetSharedResourcesSubPath() const noexcept { return mSharedResourcesSubPath.c_str(); }

  /** LocateResource with the context's bundle identifier and shared-resources sub-path. */
  EResourceLocation OSFindResource(const char* name, const char* type, WDL_String& result) override;
  const char* GetResourceNamespace() const override { return mBundleID.c_str(); }

  void HideMouseCursor(bool hide = true) override;
  /** Through the view: the pointer on the display, or the one a host's events drive. */
  void MoveMouseCursor(float x, float y) override;
  ECursor SetMouseCursor(ECursor cursor) override;

  /** The open view, or nullptr. */
  IGraphicsLinuxView* GetView() const noexcept { return mView; }

  /** One frame: advances the animations, draws what is dirty and shows it. Run by the view's
   *  timer; tests may call it between run-loop steps. */
  void OnViewTick();

protected:
  void PlatformResize() override;

private:
  friend class IGraphicsLinuxView;
  /** Cuts the view loose; with `endPress` a press it holds is released first. */
  void DetachView(bool endPress);

  IGraphicsLinuxView* mView = nullptr;
  std::string mBundleID;
  std::string mSharedResourcesSubPath;
};

} // namespace igraphics
} // namespace iplug
