// Stands in for iPlug2's IGraphics: an editor's drawing and control context, as its delegate,
// its layout and its controls use it. The drawing primitives are the back end's
// (IGraphicsCairo), the window and its timer the platform's (IGraphicsLinux). Text entry,
// popup menus with items, SVGs, layers, gestures, keyboard handling, tooltips and the
// live-edit and performance displays are left out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IControl.h"
#include "IEditorContext.h"
#include "IGraphicsStructs.h"

namespace iplug
{

class IGEditorDelegate;

namespace igraphics
{

class IBubbleControl;
class ICornerResizerControl;

/** Everything here is [main-thread]. */
class IGraphics : public IEditorContext
{
public:
  /** A context of design size w by h points, redrawn at `fps`, at zoom `scale`; the zoom
   *  limits are 0.5 and 2 times `scale`. Sizes below 1, a frame rate below 1 and a zoom that
   *  is not a positive number fall back to 1, DEFAULT_FPS and 1. */
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = DEFAULT_FPS, float scale = 1.f);
  ~IGraphics() override;

  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- IEditorContext

  IGraphics* GetGraphics() noexcept override { return this; }
  int Width() const noexcept override { return mWidth; }
  int Height() const noexcept override { return mHeight; }
  float GetDrawScale() const noexcept override { return mDrawScale; }
  /** The size the context was made with. */
  int GetInitialWidth() const noexcept override { return mInitialWidth; }
  int GetInitialHeight() const noexcept override { return mInitialHeight; }
  /** Limits the size to the delegate's limits and the zoom as FitScale does, applies them and
   *  redraws everything; with `needsPlatformResize` the view follows. */
  void Resize(int w, int h, float scale, bool needsPlatformResize = true) override;
  /** Moves every control bound to the parameter, without its action function. */
  void SetControlValuesFromDelegate(int paramIdx, double normalizedValue) override;

  // ---- sizes and scales

  /** `scale` limited to the context's zoom limits, an infinity to the nearer one; a zoom that is
   *  not a number gives the current one. */
  float FitScale(float scale) const noexcept;

  IRECT GetBounds() const noexcept { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  int GetFPS() const noexcept { return mFPS; }
  float GetMinScale() const noexcept { return mMinScale; }
  float GetMaxScale() const noexcept { return mMaxScale; }
  /** Pixels per window point of the display (1, or 2 on high-density screens). */
  float GetScreenScale() const noexcept { return mScreenScale; }
  /** Pixels per design point: zoom times screen scale. */
  float GetTotalScale() const noexcept { return mDrawScale * mScreenScale; }
  /** A scale that is not a positive number counts as 1. Rescales every control when it changes. */
  void SetScreenScale(float scale);

  // ---- attaching controls

  /** Takes ownership, connects the control, runs OnInit, OnResize and OnRescale, appends it to
   *  the control list and returns it. */
  IControl* AttachControl(IControl* pControl, int ctrlTag = kNoTag, const char* group = "");
  /** Loads a one-frame bitmap and inserts it at (0, 0) as the first control. */
  void AttachBackground(const char* fileName);
  /** The one corner resizer: a second call discards the new handle. */
  void AttachCornerResizer(EUIResizerMode sizeMode = kScale, bool layoutOnResize = false,
                           const IColor& color = COLOR_TRANSLUCENT, const IColor& mouseOverColor = COLOR_BLACK,
                           const IColor& dragColor = COLOR_BLACK, float size = 20.f);
  void AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode sizeMode = kScale,
                           bool layoutOnResize = false);
  /** A bubble with that text style, white fill, black frame, corner radius 5. */
  void AttachBubbleControl(const IText& text = DEFAULT_TEXT);
  void AttachBubbleControl(IBubbleControl* pControl);
  /** Deletes every control, the resizer and the bubbles. */
  void RemoveAllControls();

  // ---- finding controls

  int NControls() const noexcept { return static_cast<int>(mControls.size()); }
  /** The control at `idx` in attach order (the background first), or nullptr. */
  IControl* GetControl(int idx) const noexcept;
  IControl* GetBackgroundControl() const noexcept { return mBackground; }
  ICornerResizerControl* GetCornerResizer() const noexcept { return mCornerResizer.get(); }
  EUIResizerMode GetResizerMode() const noexcept { return mResizerMode; }
  int NBubbleControls() const noexcept { return static_cast<int>(mBubbleControls.size()); }
  IBubbleControl* GetBubbleControl(int idx = 0) const noexcept;
  void ForAllControls(const std::function<void(IControl&)>& func);
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func);
  void SetAllControlsDirty();

  // ---- the bubble

  /** Shows the bubble beside (x, y): with multi-touch off the first bubble serves every
   *  control. Does nothing without a bubble. */
  void ShowBubbleControl(IControl* pCaller, float x, float y, const char* str, EDirection dir = kHorizontal,
                         IRECT minimumContentBounds = IRECT());

  // ---- flags

  void EnableMouseOver(bool enable) noexcept { mEnableMouseOver = enable; }
  bool MouseOverIsEnabled() const noexcept { return mEnableMouseOver; }
  void EnableMultiTouch(bool enable) noexcept { mEnableMultiTouch = enable; }
  bool MultiTouchEnabled() const noexcept { return mEnableMultiTouch; }
  virtual bool PlatformSupportsMultiTouch() const { return false; }

  // ---- mouse input, in design points, as the view delivers it

  /** The resizer is hit first, then the last-attached control holding the point. A right
   *  press, or a left press with Command (IMouseMod::M), opens the control's context menu
   *  instead. A left press on a bound control begins the host's gesture. */
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  /** Ends the gesture and releases the control; then updates the hover. */
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  /** A control that takes double-clicks as presses gets a press; else its double-click. */
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  /** Hover, when mouse-over tracking is on: the resizer, else the last-attached control holding
   *  the point, never the background. Returns whether a control is hovered. */
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  /** The pointer left the view. */
  void OnMouseOut();

  /** The control a press is holding, or nullptr. */
  IControl* GetCapturedControl() const noexcept { return mMouseCapture; }
  bool ControlIsCaptured(const IControl* pControl) const noexcept { return pControl && mMouseCapture == pControl; }
  IControl* GetMouseOverControl() const noexcept { return mMouseOver; }
  /** Forgets the press and the hover without telling the controls (the view went away). */
  void ReleaseMouseCapture() noexcept;

  // ---- the pointer

  /** Hides or shows the pointer (a knob hides it while dragging). The hidden pointer is held
   *  where the last press was: after each drag movement it is moved back there, so a drag never
   *  runs into the screen's edge, and it reappears there. */
  virtual void HideMouseCursor(bool hide = true);
  bool IsMouseCursorHidden() const noexcept { return mCursorHidden; }
  /** Puts the pointer at (x, y) design points. The platform's part: the view moves the pointer
   *  and takes care that the move itself does not reach the controls as a drag. */
  virtual void MoveMouseCursor(float x, float y) = 0;
  /** Shows that cursor; returns the previous one. */
  virtual ECursor SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const noexcept { return mCursor; }

  // ---- resources

  /** Finds and loads an image: target scale 0 is the screen scale rounded up; the shared
   *  cache first, then the variants in the order of SearchImageResource. Only png, jpg and
   *  jpeg files are loaded; anything missing, unsupported or undecodable gives an empty
   *  bitmap. */
  virtual IBitmap LoadBitmap(const char* fileName, int nStates = 1, bool framesAreHorizontal = false,
                             int targetScale = 0);
  /** The same image reloaded at the current screen scale. */
  IBitmap GetScaledBitmap(const IBitmap& src);
  /** Tries the scales in order (1: 1, 3, 2; 2: 2, 3, 1; 3: 3, 2, 1), the plain name at scale 1,
   *  "%s@%dx%s" at the others; gives the path and the scale found. */
  EResourceLocation SearchImageResource(const char* name, const char* type, WDL_String& result, int targetScale,
                                        int& sourceScale);
  /** Finds the font file (type "ttf") and registers its face under `fontID`; false when the
   *  file is missing or is no font. */
  virtual bool LoadFont(const char* fontID, const char* fileName) = 0;
  /** Where this context's resource files are found. */
  virtual EResourceLocation OSFindResource(const char* name, const char* type, WDL_String& result) = 0;
  /** Distinguishes the bitmap caches of different bundles. */
  virtual const char* GetResourceNamespace() const { return ""; }
  /** The image and font files this context asked for and could not load (not found, of an
   *  unsupported type, or not decodable), each once, in the order first asked for. */
  const std::vector<std::string>& GetMissingResources() const noexcept { return mMissingResources; }

  // ---- drawing primitives (design points), implemented by the back end

  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY,
                          const IBlend* pBlend = nullptr) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                            const IBlend* pBlend = nullptr) = 0;
  /** A soft shadow of `innerBounds` moved down and right by `xyDrop`, fading over `blur`. */
  virtual void DrawFastDropShadow(const IRECT& innerBounds, const IRECT& outerBounds, float xyDrop, float roundness,
                                  float blur, const IBlend* pBlend = nullptr) = 0;
  /** Text in a face this context has loaded; text in any other face is not drawn. */
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  /** Sets `bounds` to the text's box, aligned in `bounds` as drawn; returns its width. An
   *  unknown face measures as an empty box. */
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) const = 0;

  // Paths: built with these, then filled or stroked (which clears them).
  virtual void PathClear() = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  /** An arc around (cx, cy), angles in degrees clockwise from 12 o'clock. */
  virtual void PathArc(float cx, float cy, float r, float a1, float a2) = 0;
  virtual void PathClose() = 0;
  virtual void PathFill(const IColor& color, const IBlend* pBlend = nullptr) = 0;
  virtual void PathStroke(const IColor& color, float thickness, const IBlend* pBlend = nullptr) = 0;

  /** Everything drawn between the two is composited at once with the blend's weight. */
  virtual void StartGroup() = 0;
  virtual void EndGroup(const IBlend* pBlend) = 0;

  // ---- frames

  /** Advances the animations (the bubbles) to `now` (CFAbsoluteTime seconds). */
  void Animate(double now);
  /** Gathers the rectangles of the dirty controls (a bubble's: all it may paint) and of
   *  InvalidateRect since the last frame. */
  bool IsDirty(IRECTList& rects) const;
  /** Draws, in `rects` only, every control that meets them, in draw order: the background, the
   *  controls in attach order, the resizer, the bubbles; then clears the dirty flags. */
  void Draw(const IRECTList& rects);
  /** Redraws `bounds` at the next frame even though no control there is dirty. */
  void InvalidateRect(const IRECT& bounds) { mInvalidated.Add(bounds); }
  /** How many frames have drawn something (for tests and diagnostics). */
  int GetFrameCount() const noexcept { return mFrameCount; }

  IGEditorDelegate* GetDelegate() const noexcept { return mDelegate; }

protected:
  /** The view follows the context's size, zoom or screen scale. */
  virtual void PlatformResize() {}
  /** Called around Draw with the clip to apply; the back end makes its drawing target ready.
   *  False: nothing to draw into. */
  virtual bool BeginFrame(const IRECTList& rects) = 0;
  virtual void EndFrame() = 0;
  /** Decodes the image file at `path`, made for screen scale `scale`; nullptr when it cannot. */
  virtual std::shared_ptr<const APIBitmap> LoadAPIBitmap(const char* path, int scale) = 0;
  /** Draws the controls meeting `pRects` (all of them for nullptr), in draw order. */
  void DrawControls(const IRECTList* pRects);
  /** Adds a file to GetMissingResources(). */
  void NoteMissingResource(const char* fileName);

private:
  void ConnectControl(IControl* pControl, int ctrlTag, const char* group);
  IControl* GetMouseControl(float x, float y, bool mouseOver) const;
  /** A press holds `c` until its release; a left press on a bound control begins the host's gesture. */
  void CapturePress(IControl* c, float x, float y, const IMouseMod& mod);
  bool IsContextMenuGesture(const IMouseMod& mod) const { return mod.R || (mod.L && mod.M); }

  IGEditorDelegate* mDelegate;
  int mWidth;
  int mHeight;
  int mInitialWidth;
  int mInitialHeight;
  int mFPS;
  float mDrawScale;
  float mMinScale;
  float mMaxScale;
  float mScreenScale = 1.f;

  std::vector<std::unique_ptr<IControl>> mControls;
  IControl* mBackground = nullptr;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = kScale;
  bool mLayoutOnResize = false;
  std::vector<std::unique_ptr<IBubbleControl>> mBubbleControls;
  IRECTList mInvalidated;
  std::vector<std::string> mMissingResources;

  bool mEnableMouseOver = false;
  bool mEnableMultiTouch = false;
  IControl* mMouseCapture = nullptr;
  int mGestureParam = kNoParameter;
  IControl* mMouseOver = nullptr;
  bool mCursorHidden = false;
  float mPressX = 0.f; // where the last press was: a hidden pointer is held there
  float mPressY = 0.f;
  ECursor mCursor = ECursor::ARROW;
  int mFrameCount = 0;
};

} // namespace igraphics
} // namespace iplug
