// Stands in for iPlug2's IControl.h: the base of every on-screen control, the film-strip
// mixin and the switch and knob bases. Multi-value controls, tooltips, animations other
// than the bubble's, text entry, MIDI learn and the vector controls are left out.
#pragma once

#include "IGraphicsStructs.h"
#include "IPlugConstants.h"

namespace iplug
{

class IGEditorDelegate;
class IParam;

namespace igraphics
{

/** One control: a rectangle in design points, an optional bound parameter and one value in
 *  0..1, starting at 0. A context owns its controls from AttachControl on.
 *  Everything here is [main-thread]. */
class IControl
{
public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  virtual ~IControl() = default;

  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- mouse, as routed by IGraphics (coordinates in design points)

  virtual void OnMouseDown(float x, float y, const IMouseMod& mod)
  {
    (void)x;
    (void)y;
    (void)mod;
  }
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod)
  {
    (void)x;
    (void)y;
    (void)mod;
  }
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
  {
    (void)x;
    (void)y;
    (void)dX;
    (void)dY;
    (void)mod;
  }
  /** Default: back to the bound parameter's default, as a user change. */
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
  {
    (void)x;
    (void)y;
    (void)mod;
    (void)d;
  }
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  /** Fills the menu shown for a right press (or a Command press); nothing by default. */
  virtual void CreateContextMenu(IPopupMenu& menu) { (void)menu; }

  // ---- lifecycle hooks

  /** Attached: the delegate and the context are known. */
  virtual void OnInit() {}
  /** The context's design size changed (and once when attached). */
  virtual void OnResize() {}
  /** The zoom or the screen scale changed (and once when attached). */
  virtual void OnRescale() {}

  // ---- drawing

  virtual void Draw(IGraphics& g) = 0;
  virtual bool IsHit(float x, float y) const { return mRECT.Contains(x, y); }

  // ---- value

  double GetValue() const noexcept { return mValue; }
  /** Sets the value as is; SetDirty(true) limits it to 0..1. */
  void SetValue(double value) noexcept { mValue = value; }
  /** A change from outside the editor (the host, the delegate): sets the value and marks the
   *  control dirty without running the action function; ignored while the pointer holds it. */
  virtual void SetValueFromDelegate(double value);
  /** The bound parameter's default, normalised; an unbound control keeps its value. */
  void SetValueToDefault();

  /** Marks the control for redrawing. With `triggerAction` (a user change) it first limits the
   *  value to 0..1 (NaN becomes 0), sends it to the bound parameter through the delegate, then
   *  runs the action function. */
  virtual void SetDirty(bool triggerAction = true);
  bool IsDirty() const noexcept { return mDirty; }
  void ClearDirty() noexcept { mDirty = false; }

  // ---- parameter

  int GetParamIdx() const noexcept { return mParamIdx; }
  /** The parameter bound to the control's value, or nullptr (unbound, out of range, detached). */
  const IParam* GetParam(int valIdx = 0) const noexcept;

  // ---- geometry and state

  const IRECT& GetRECT() const noexcept { return mRECT; }
  bool IsHidden() const noexcept { return mHide; }
  bool GetMouseIsOver() const noexcept { return mMouseIsOver; }
  /** A double-click reaches the control as another press. */
  bool GetMouseDblAsSingleClick() const noexcept { return mDblAsSingleClick; }
  const IBlend& GetBlend() const noexcept { return mBlend; }

  IControl* SetActionFunction(IActionFunction actionFunc)
  {
    mActionFunc = std::move(actionFunc);
    return this;
  }
  const IActionFunction& GetActionFunction() const noexcept { return mActionFunc; }

  int GetTag() const noexcept { return mTag; }
  const char* GetGroup() const noexcept { return mGroup.Get(); }

  // ---- the context's side

  IGraphics* GetUI() const noexcept { return mGraphics; }
  /** Called by IGraphics when it attaches the control. */
  void SetAttachment(IGEditorDelegate* pDelegate, IGraphics* pGraphics, int tag, const char* group);

protected:
  IRECT mRECT;
  int mParamIdx;
  double mValue = 0.0;
  IBlend mBlend;
  IActionFunction mActionFunc;
  bool mDirty = true;
  bool mHide = false;
  bool mMouseIsOver = false;
  bool mDblAsSingleClick = false;

private:
  IGraphics* mGraphics = nullptr;
  IGEditorDelegate* mDelegate = nullptr;
  int mTag = kNoTag;
  WDL_String mGroup;
};

/** The film-strip part of a bitmap control: holds the bitmap and draws the frame for the
 *  control's value. */
class IBitmapBase
{
public:
  IBitmapBase(const IBitmap& bitmap, EBlend blend = EBlend::Default)
    : mBitmap(bitmap)
    , mBlendMethod(blend)
  {
  }
  virtual ~IBitmapBase() = default;

  /** Frame 0 for one frame; else int((N - 1) * value + 0.5) limited to 0..N-1. */
  static int FrameForValue(int nFrames, double value) noexcept;

  const IBitmap& GetBitmap() const noexcept { return mBitmap; }

protected:
  /** The chosen frame at its natural size, centred in the control's rectangle. */
  void DrawBitmap(IGraphics& g, const IControl& control) const;
  /** Reloads the bitmap by its resource name at the context's screen scale. */
  void RescaleBitmap(IGraphics& g);

  IBitmap mBitmap;
  EBlend mBlendMethod;
};

/** A film strip showing its value, or a still image (the background). */
class IBitmapControl : public IControl, public IBitmapBase
{
public:
  /** At (x, y), one frame in size. */
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter, EBlend blend = EBlend::Default);
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                 EBlend blend = EBlend::Default);

  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
  void OnRescale() override;
};

/** A control that steps through a fixed number of states; a double-click is another press. */
class ISwitchControlBase : public IControl
{
public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr,
                     int numStates = 2);

  /** The next state, wrapping after the last. */
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;

protected:
  int mNumStates;
};

/** A control turned by dragging and by the wheel. */
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection direction = kVertical,
                   double gearing = DEFAULT_GEARING);

  /** Remembers the value as the drag value and hides the pointer. */
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  /** Shows the pointer again. */
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  /** Back to the default, then as a press: the second press holds the knob and hides the
   *  pointer until its release, and a drag before then starts from the default. */
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  /** Moves the drag value by the pointer's movement over the drag bounds' extent and the
   *  gearing (ten times finer with Shift or Control), limited to 0..1 each step. */
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  /** d * 0.01, or d * 0.001 with Shift or Control. */
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  /** Shift or Control held. */
  virtual bool IsFineControl(const IMouseMod& mod, bool wheel) const;
  /** The extent a drag is measured against: the control's rectangle. */
  virtual IRECT GetKnobDragBounds() const { return mRECT; }

  EDirection GetDirection() const noexcept { return mDirection; }
  double GetGearing() const noexcept { return mGearing; }

protected:
  /** A press that holds the knob: the value becomes the drag value and the pointer is hidden
   *  (and so held where pressed) until the release. */
  void BeginDrag();

  EDirection mDirection;
  double mGearing;
  double mMouseDragValue = 0.0;
  bool mMouseDown = false;
};

} // namespace igraphics
} // namespace iplug
