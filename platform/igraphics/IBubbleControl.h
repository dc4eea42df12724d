// Stands in for iPlug2's IBubbleControl: the bubble that shows a value beside the control
// being changed, with its fade in, hold and fade out. Multi-touch bubbles are left out.
#pragma once

#include "IControl.h"

namespace iplug
{
namespace igraphics
{

/** Where the bubble's pointer points. */
enum class EArrowDir
{
  Left,
  Right,
  Up,
  Down
};

/** One bubble, kept by the context apart from its controls and drawn over them.
 *  Everything here is [main-thread]; time is CFAbsoluteTimeGetCurrent(). */
class IBubbleControl : public IControl
{
public:
  enum class EState
  {
    Hidden,
    FadingIn,
    Showing,
    FadingOut
  };

  static constexpr float kMaxOpacity = 0.95f;
  static constexpr double kFadeTime = 0.2;
  static constexpr double kHoldTime = 1.0;
  static constexpr double kCheckInterval = 0.2;
  /** Room around the body for the shadow and the pointer, and the pointer's size. */
  static constexpr float kOuterPad = 10.f;
  static constexpr float kHorizontalPadding = 5.f;
  static constexpr float kArrowSize = 10.f;
  /** The body's outline. Half of it lies outside the body, so at the pointer's tip, which is on
   *  the outer box's edge, it reaches past that box. */
  static constexpr float kOutlineWidth = 2.f;

  IBubbleControl(const IText& text = DEFAULT_TEXT, const IColor& fillColor = COLOR_WHITE,
                 const IColor& strokeColor = COLOR_BLACK, float roundness = 5.f);

  /** Sets text and position; a hidden bubble starts to fade in, any other only moves. The
   *  content box is the text's measured box, at least as wide and as high as
   *  `minimumContentBounds` (all zero: no minimum). */
  void ShowBubble(IControl* pCaller, float x, float y, const char* str, EDirection dir, IRECT minimumContentBounds);

  /** Fades in over 200 ms to 0.95, holds at least 1000 ms, then every 200 ms checks whether
   *  the caller is still held by the pointer; once it is not, fades out over 200 ms. */
  void Animate(double now);

  void Draw(IGraphics& g) override;
  /** The bubble takes no input. */
  bool IsHit(float, float) const override { return false; }

  EState GetState() const noexcept { return mState; }
  float GetOpacity() const noexcept { return mOpacity; }
  const char* GetText() const noexcept { return mStr.Get(); }
  /** The outer box (shadow and pointer included), the body and the text's box. */
  const IRECT& GetOuterRECT() const noexcept { return mRECT; }
  IRECT GetBodyRECT() const noexcept { return mRECT.GetPadded(-kOuterPad); }
  const IRECT& GetContentRECT() const noexcept { return mContentRECT; }
  /** What the bubble may paint: the outer box grown by the outline's width. It is redrawn
   *  whenever the bubble changes, moves or hides. */
  IRECT GetDrawnRECT() const noexcept { return mRECT.GetPadded(kOutlineWidth); }
  EArrowDir GetArrowDir() const noexcept { return mArrowDir; }
  /** The pointer's tip, on the outer box's edge. */
  float GetArrowX() const noexcept { return mArrowX; }
  float GetArrowY() const noexcept { return mArrowY; }
  const IControl* GetCaller() const noexcept { return mCaller; }
  const IText& GetTextStyle() const noexcept { return mText; }

private:
  void SetOpacity(float opacity);

  IText mText;
  IColor mFillColor;
  IColor mStrokeColor;
  float mRoundness;

  WDL_String mStr;
  IControl* mCaller = nullptr;
  IRECT mContentRECT;
  EArrowDir mArrowDir = EArrowDir::Down;
  float mArrowX = 0.f;
  float mArrowY = 0.f;
  EState mState = EState::Hidden;
  float mOpacity = 0.f;
  double mStateStart = 0.0;
  double mNextCheck = 0.0;
};

/** The framework's bubble action functions: the bubble above the control's top edge
 *  (vertical) or right of its right edge (horizontal), with a minimum content box of 50 by 30.
 *  They do nothing for a control without a parameter or outside a context. [main-thread] */
void ShowBubbleVerticalActionFunc(IControl* pCaller);
void ShowBubbleHorizontalActionFunc(IControl* pCaller);

} // namespace igraphics
} // namespace iplug
