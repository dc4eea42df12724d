// Our own seam between the editor delegate and the graphics layer (in the framework the two are
// compiled together): the operations of a graphics context that the delegate drives.
#pragma once

namespace iplug
{

namespace igraphics
{
class IGraphics;
}

/** A graphics context as its editor delegate sees it. The graphics layer's IGraphics is the only
 *  implementation; the delegate owns the context from creation to deletion. [main-thread] */
class IEditorContext
{
public:
  virtual ~IEditorContext() = default;

  /** The context itself, for the layout function. */
  virtual igraphics::IGraphics* GetGraphics() noexcept = 0;

  /** Creates (or re-creates) the context's view, lays the editor out and returns the view. */
  virtual void* OpenWindow(void* pParent) = 0;
  /** Stops the view's timer, removes and releases the view and the drawing resources. */
  virtual void CloseWindow() = 0;

  /** Design size in points, and the zoom. */
  virtual int Width() const noexcept = 0;
  virtual int Height() const noexcept = 0;
  virtual float GetDrawScale() const noexcept = 0;
  /** The design size the context was made with, at which its picture is laid out. */
  virtual int GetInitialWidth() const noexcept = 0;
  virtual int GetInitialHeight() const noexcept = 0;

  /** Fits width, height and zoom to the editor's limits and applies them. */
  virtual void Resize(int w, int h, float scale, bool needsPlatformResize) = 0;

  /** A parameter changed outside the editor: move every control bound to it, without running
   *  its action function and without telling the host. */
  virtual void SetControlValuesFromDelegate(int paramIdx, double normalizedValue) = 0;
};

} // namespace iplug
