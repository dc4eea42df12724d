/*
 * Shows a parameter's value in a bubble that fades in, holds and fades out. An action function
 * takes the text and anchor from the control and hands them to the control's context; the member
 * ShowBubble measures the text, places the box and starts the fade. Animate then moves the state
 * on from the time it is given, and Draw paints whatever state, opacity and geometry the two have
 * left. The box, the pointer's tip and the text must therefore be set together, before the next
 * Draw.
 */
#include "IBubbleControl.h"

#include <cmath>

#include <CoreFoundation/CFDate.h>

#include "IGraphics.h"
#include "IPlugParameter.h"

namespace iplug
{
namespace igraphics
{

IBubbleControl::IBubbleControl(const IText& text, const IColor& fillColor, const IColor& strokeColor, float roundness)
  : IControl(IRECT())
  , mText(text)
  , mFillColor(fillColor)
  , mStrokeColor(strokeColor)
  , mRoundness(std::isfinite(roundness) && roundness > 0.f ? roundness : 0.f)
{
  mHide = true;
  mDirty = false;
}

void IBubbleControl::ShowBubble(IControl* pCaller, float x, float y, const char* str, EDirection dir,
                                IRECT minimumContentBounds)
{
  IGraphics* ui = GetUI();
  if (!ui || !std::isfinite(x) || !std::isfinite(y))
    return;

  mStr.Set(str ? str : "");
  mCaller = pCaller;

  // The minimum applies to the content before padding. Text of 40 by 12 with a minimum of 50 by 30
  // gives content of 50 by 30 and an outer box of 80 by 50.
  IRECT measured;
  ui->MeasureText(mText, mStr.Get(), measured);
  float contentW = std::max(measured.W(), 0.f);
  float contentH = std::max(measured.H(), 0.f);
  if (!minimumContentBounds.Empty())
  {
    contentW = std::max(contentW, minimumContentBounds.W());
    contentH = std::max(contentH, minimumContentBounds.H());
  }

  const float outerW = contentW + 2.f * (kOuterPad + kHorizontalPadding);
  const float outerH = contentH + 2.f * kOuterPad;
  const IRECT callerRECT = pCaller ? pCaller->GetRECT() : IRECT(x, y, x, y);
  IRECT outer;

  if (dir == kVertical)
  {
    outer = IRECT(x - 0.5f * outerW, y - outerH, x + 0.5f * outerW, y);
    mArrowDir = EArrowDir::Down;
    mArrowX = x;
    mArrowY = outer.B;
    // No room above, so the box flips below the caller. With y = 40 at the top of a caller 20 high
    // and outerH = 50, the top moves from -10 to 60, the caller's bottom edge. Without a caller
    // the height is 0 and the box starts at y.
    if (outer.T < 0.f)
    {
      outer = outer.GetTranslated(0.f, callerRECT.H() + outerH);
      mArrowDir = EArrowDir::Up;
      mArrowY = outer.T;
    }
  }
  else
  {
    outer = IRECT(x, y - 0.5f * outerH, x + outerW, y + 0.5f * outerH);
    mArrowDir = EArrowDir::Left;
    mArrowX = outer.L;
    mArrowY = y;
    // Too close to the right edge, so the box moves to the caller's left side. The vertical
    // position and mArrowY stay valid because only x changes.
    if (outer.R > static_cast<float>(ui->Width()) - 15.f)
    {
      outer = IRECT(callerRECT.L - outerW, outer.T, callerRECT.L, outer.B);
      mArrowDir = EArrowDir::Right;
      mArrowX = outer.R;
    }
  }

  // Must run before mRECT is replaced, or the area painted at the old position would not be
  // redrawn.
  if (mState != EState::Hidden)
    ui->InvalidateRect(GetDrawnRECT());
  mRECT = outer;
  mContentRECT = GetBodyRECT().GetPadded(kHorizontalPadding, 0.f, -kHorizontalPadding, 0.f);

  // A visible bubble keeps its state, opacity and timers, so repeated calls during a drag neither
  // restart the fade nor extend the hold.
  if (mState == EState::Hidden)
  {
    mState = EState::FadingIn;
    mStateStart = CFAbsoluteTimeGetCurrent();
    mOpacity = 0.f;
    mHide = false;
  }
  SetDirty(false);
}

void IBubbleControl::SetOpacity(float opacity)
{
  if (opacity != mOpacity)
  {
    mOpacity = opacity;
    SetDirty(false);
  }
}

void IBubbleControl::Animate(double now)
{
  // Frames fall on a grid of 1/fps: a step due at a frame's time must not slip to the next
  // frame by a rounding error.
  constexpr double kSlack = 1e-6;
  switch (mState)
  {
    case EState::Hidden: break;
    case EState::FadingIn:
    {
      const double t = now - mStateStart;
      if (t >= kFadeTime - kSlack)
      {
        mState = EState::Showing;
        // Counted from the start of the fade, not from this frame, so a late frame does not
        // lengthen the hold: a start at 10.0 puts the first check at 11.2.
        mNextCheck = mStateStart + kFadeTime + kHoldTime;
        SetOpacity(kMaxOpacity);
      }
      else
      {
        SetOpacity(kMaxOpacity * static_cast<float>(std::max(t, 0.0) / kFadeTime));
      }
      break;
    }
    case EState::Showing:
    {
      if (now < mNextCheck - kSlack)
        break;
      const IGraphics* ui = GetUI();
      if (ui && ui->ControlIsCaptured(mCaller))
      {
        // Skips checks that were missed and keeps the 0.2 s grid. If the check due at 11.2 runs at
        // 11.7, the next one falls at 11.8.
        while (mNextCheck <= now + kSlack)
          mNextCheck += kCheckInterval;
      }
      else
      {
        mState = EState::FadingOut;
        mStateStart = now;
      }
      break;
    }
    case EState::FadingOut:
    {
      const double t = now - mStateStart;
      if (t >= kFadeTime - kSlack)
      {
        mState = EState::Hidden;
        // The caller is borrowed, so the pointer is dropped as soon as the bubble no longer needs
        // it.
        mCaller = nullptr;
        mHide = true;
        SetOpacity(0.f);
        if (IGraphics* ui = GetUI())
          ui->InvalidateRect(GetDrawnRECT());
      }
      else
      {
        // The elapsed time is held at 0 or more, so a time before the start cannot push the
        // opacity above its maximum. Halfway, at 0.1 s, it is 0.475.
        SetOpacity(kMaxOpacity * static_cast<float>(1.0 - std::max(t, 0.0) / kFadeTime));
      }
      break;
    }
  }
}

void IBubbleControl::Draw(IGraphics& g)
{
  if (mState == EState::Hidden || mOpacity <= 0.f)
    return;

  const IRECT body = GetBodyRECT();
  // At most half the shorter side, so opposite corner arcs cannot overlap.
  const float r = std::min(mRoundness, 0.5f * std::min(body.W(), body.H()));
  const float half = 0.5f * kArrowSize;
  const float ax = std::clamp(mArrowX, body.L + r + half, body.R - r - half);
  const float ay = std::clamp(mArrowY, body.T + r + half, body.B - r - half);
  // The opacity goes to EndGroup and not to the single draw calls, so shadow, body and text fade
  // as one picture.
  const IBlend blend(EBlend::Default, mOpacity);

  g.StartGroup();
  g.DrawFastDropShadow(body, mRECT, 2.f, r, 6.f);

  // The body's outline with the pointer let into the side it points from.
  g.PathClear();
  // The path runs clockwise from the top left, and one of the four pointer branches applies. The
  // bottom and left sides are walked backwards, so their pointers start at the larger coordinate.
  // The tip lies kArrowSize outside the body, which meets the outer box's edge because kOuterPad
  // has the same value.
  g.PathMoveTo(body.L + r, body.T);
  if (mArrowDir == EArrowDir::Up)
  {
    g.PathLineTo(ax - half, body.T);
    g.PathLineTo(ax, body.T - kArrowSize);
    g.PathLineTo(ax + half, body.T);
  }
  g.PathLineTo(body.R - r, body.T);
  g.PathArc(body.R - r, body.T + r, r, 0.f, 90.f);
  if (mArrowDir == EArrowDir::Right)
  {
    g.PathLineTo(body.R, ay - half);
    g.PathLineTo(body.R + kArrowSize, ay);
    g.PathLineTo(body.R, ay + half);
  }
  g.PathLineTo(body.R, body.B - r);
  g.PathArc(body.R - r, body.B - r, r, 90.f, 180.f);
  if (mArrowDir == EArrowDir::Down)
  {
    g.PathLineTo(ax + half, body.B);
    g.PathLineTo(ax, body.B + kArrowSize);
    g.PathLineTo(ax - half, body.B);
  }
  g.PathLineTo(body.L + r, body.B);
  g.PathArc(body.L + r, body.B - r, r, 180.f, 270.f);
  if (mArrowDir == EArrowDir::Left)
  {
    g.PathLineTo(body.L, ay + half);
    g.PathLineTo(body.L - kArrowSize, ay);
    g.PathLineTo(body.L, ay - half);
  }
  g.PathLineTo(body.L, body.T + r);
  g.PathArc(body.L + r, body.T + r, r, 270.f, 360.f);
  g.PathClose();
  g.PathFill(mFillColor, nullptr);
  g.PathStroke(mStrokeColor, kOutlineWidth, nullptr);

  g.DrawText(mText, mStr.Get(), body);
  g.EndGroup(&blend);
}

namespace
{

void ShowBubble(IControl* pCaller, EDirection dir, const IRECT& minimumContentBounds)
{
  if (!pCaller)
    return;
  IGraphics* ui = pCaller->GetUI();
  const IParam* param = pCaller->GetParam();
  if (!ui || !param)
    return;
  WDL_String display;
  param->GetDisplayWithLabel(display, true);
  const IRECT b = pCaller->GetRECT();
  // The anchor is the middle of the top or right edge. The member ShowBubble counts on the top
  // edge when it flips the box by the caller's height.
  if (dir == kVertical)
    ui->ShowBubbleControl(pCaller, (b.L + b.R) * 0.5f, b.T, display.Get(), kVertical, minimumContentBounds);
  else
    ui->ShowBubbleControl(pCaller, b.R, (b.T + b.B) * 0.5f, display.Get(), kHorizontal, minimumContentBounds);
}

} // namespace

void ShowBubbleVerticalActionFunc(IControl* pCaller) { ShowBubble(pCaller, kVertical, IRECT(0.f, 0.f, 50.f, 30.f)); }

void ShowBubbleHorizontalActionFunc(IControl* pCaller)
{
  ShowBubble(pCaller, kHorizontal, IRECT(0.f, 0.f, 50.f, 30.f));
}

} // namespace igraphics
} // namespace iplug
