/*
 * Owns an editor's controls, routes the pointer to them, finds their images and draws them. The
 * control list is drawn first to last, then the corner resizer, then the bubbles; hit testing
 * starts at the resizer, walks the list backwards and leaves bubbles out. A press captures one
 * control, which gets the drags and the release, with the delegate told when a gesture on a bound
 * parameter starts and ends. Controls mark themselves dirty, IsDirty collects their rectangles,
 * and Draw repaints what meets the given rectangles, then clears the marks.
 */
#include "IGraphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <CoreFoundation/CFDate.h>

#include "IBitmapCache.h"
#include "IBubbleControl.h"
#include "ICornerResizerControl.h"
#include "IGEditorDelegate.h"

namespace iplug
{
namespace igraphics
{

namespace
{

/** The extension of the name's last path component, with its dot ("" when there is none). */
std::string DottedExtension(const std::string& name)
{
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "skin.v2/knob" has no extension, while
  // "skin.v2/knob.png" gives ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return name.substr(dot);
}

std::string Lower(std::string s)
{
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The upper limit is applied last and so wins if the two cross. The result is at least 1, even for
// a zero or negative value with no limits set.
int LimitTo(int value, int lo, int hi)
{
  // Limits that were never configured (zero) impose nothing.
  if (lo > 0 && value < lo)
    value = lo;
  if (hi > 0 && value > hi)
    value = hi;
  return value > 0 ? value : 1;
}

} // namespace

// A size, rate or scale that cannot be used is replaced, and the zoom limits are multiples of the
// starting zoom rather than fixed values.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(&dlg)
  , mWidth(w > 0 ? w : 1)
  , mHeight(h > 0 ? h : 1)
  , mInitialWidth(mWidth)
  , mInitialHeight(mHeight)
  , mFPS(fps > 0 ? fps : DEFAULT_FPS)
  , mDrawScale(std::isfinite(scale) && scale > 0.f ? scale : 1.f)
  , mMinScale(mDrawScale * kMinZoomFactor)
  , mMaxScale(mDrawScale * kMaxZoomFactor)
{
}

IGraphics::~IGraphics() { RemoveAllControls(); }

// ---- sizes

float IGraphics::FitScale(float scale) const noexcept
{
  // NaN keeps the current zoom, as std::clamp would let it through; infinities end at a limit.
  return std::isnan(scale) ? mDrawScale : std::clamp(scale, mMinScale, mMaxScale);
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  // Limits come before the comparison, so dragging on past a limit ends in the early return and
  // causes no further resizing.
  scale = FitScale(scale);
  w = LimitTo(w, mDelegate->GetMinWidth(), mDelegate->GetMaxWidth());
  h = LimitTo(h, mDelegate->GetMinHeight(), mDelegate->GetMaxHeight());
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;

  const bool sizeChanged = w != mWidth || h != mHeight;
  // The new size and zoom are stored before any control is called, because the hooks read them
  // back from the context.
  mWidth = w;
  mHeight = h;
  mDrawScale = scale;

  // The layout runs once per opening; a new design size only tells the controls.
  if (sizeChanged)
    for (auto& c : mControls)
      c->OnResize();
  // The resizer is not in mControls, so it is moved by hand. Other controls get no OnRescale from
  // here; a caller that changes the zoom has to send it once the zoom is settled.
  if (mCornerResizer)
    mCornerResizer->OnRescale();
  if (needsPlatformResize)
    PlatformResize();
  SetAllControlsDirty();
}

void IGraphics::SetScreenScale(float scale)
{
  if (!std::isfinite(scale) || scale <= 0.f)
    scale = 1.f;
  if (scale == mScreenScale)
    return;
  // Must be set before the controls rescale, since LoadBitmap takes its target scale from it.
  mScreenScale = scale;
  PlatformResize();
  ForAllControls([](IControl& c) { c.OnRescale(); });
  SetAllControlsDirty();
}

void IGraphics::SetControlValuesFromDelegate(int paramIdx, double normalizedValue)
{
  ForControlWithParam(paramIdx, [normalizedValue](IControl& c) { c.SetValueFromDelegate(normalizedValue); });
}

// ---- attaching

void IGraphics::ConnectControl(IControl* pControl, int ctrlTag, const char* group)
{
  // The attachment comes first so that the hooks can already use GetUI() and GetParam(). A null
  // group becomes an empty string.
  pControl->SetAttachment(mDelegate, this, ctrlTag, group ? group : "");
  pControl->OnInit();
  pControl->OnResize();
  pControl->OnRescale();
}

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group)
{
  // Ownership is taken at once, so the control is freed if a hook throws. It joins mControls only
  // after its hooks have run, so they cannot find it through GetControl.
  std::unique_ptr<IControl> owned(pControl);
  if (!owned)
    return nullptr;
  ConnectControl(pControl, ctrlTag, group);
  mControls.emplace_back(std::move(owned));
  pControl->SetDirty(false);
  return pControl;
}

void IGraphics::AttachBackground(const char* fileName)
{
  auto background = std::make_unique<IBitmapControl>(0.f, 0.f, LoadBitmap(fileName, 1, false), kNoParameter);
  IControl* pControl = background.get();
  ConnectControl(pControl, kNoTag, "");
  // Placed first so that it is drawn beneath everything else; the index of every control already
  // attached goes up by one.
  mControls.insert(mControls.begin(), std::move(background));
  mBackground = pControl;
  pControl->SetDirty(false);
}

void IGraphics::AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize, const IColor& color,
                                    const IColor& mouseOverColor, const IColor& dragColor, float size)
{
  if (mCornerResizer)
    return;
  AttachCornerResizer(new ICornerResizerControl(GetBounds(), size, color, mouseOverColor, dragColor), sizeMode,
                      layoutOnResize);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode sizeMode, bool layoutOnResize)
{
  // The pointer is owned from here in every case, so a second resizer is deleted on return and the
  // caller must not use it again.
  std::unique_ptr<ICornerResizerControl> owned(pControl);
  if (!owned || mCornerResizer)
    return;
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  mCornerResizer = std::move(owned);
  ConnectControl(pControl, kNoTag, "");
}

void IGraphics::AttachBubbleControl(const IText& text)
{
  AttachBubbleControl(new IBubbleControl(text, COLOR_WHITE, COLOR_BLACK, 5.f));
}

void IGraphics::AttachBubbleControl(IBubbleControl* pControl)
{
  std::unique_ptr<IBubbleControl> owned(pControl);
  if (!owned)
    return;
  mBubbleControls.emplace_back(std::move(owned));
  ConnectControl(pControl, kNoTag, "");
}

void IGraphics::RemoveAllControls()
{
  // The capture and hover pointers refer to controls about to be destroyed, so they are dropped
  // first.
  ReleaseMouseCapture();
  mBackground = nullptr;
  mControls.clear();
  mCornerResizer.reset();
  mBubbleControls.clear();
}

// ---- finding

IControl* IGraphics::GetControl(int idx) const noexcept
{
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IBubbleControl* IGraphics::GetBubbleControl(int idx) const noexcept
{
  return idx >= 0 && idx < NBubbleControls() ? mBubbleControls[static_cast<size_t>(idx)].get() : nullptr;
}

// The callback must not attach or remove controls, since that could invalidate the iterators of
// these loops.
void IGraphics::ForAllControls(const std::function<void(IControl&)>& func)
{
  for (auto& c : mControls)
    func(*c);
  if (mCornerResizer)
    func(*mCornerResizer);
  for (auto& b : mBubbleControls)
    func(*b);
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func)
{
  // Unbound controls all share this index, so without the test they would be treated as bound to
  // one parameter.
  if (paramIdx == kNoParameter)
    return;
  for (auto& c : mControls)
    if (c->GetParamIdx() == paramIdx)
      func(*c);
}

void IGraphics::SetAllControlsDirty()
{
  // Passing false matters: with true, every bound control would send its value to the delegate.
  // The whole area is invalidated as well, to cover places where no control lies.
  ForAllControls([](IControl& c) { c.SetDirty(false); });
  InvalidateRect(GetBounds());
}

// ---- the bubble

void IGraphics::ShowBubbleControl(IControl* pCaller, float x, float y, const char* str, EDirection dir,
                                  IRECT minimumContentBounds)
{
  // One pointer on this platform, so even with multi-touch on the first bubble serves.
  if (IBubbleControl* bubble = GetBubbleControl(0))
    bubble->ShowBubble(pCaller, x, y, str, dir, minimumContentBounds);
}

// ---- mouse

IControl* IGraphics::GetMouseControl(float x, float y, bool mouseOver) const
{
  if (!std::isfinite(x) || !std::isfinite(y))
    return nullptr;
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // The last control drawn lies on top, so the search runs backwards. The background can be
  // pressed but does not count as hovered.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl* c = it->get();
    if (c->IsHidden() || (mouseOver && c == mBackground))
      continue;
    if (c->IsHit(x, y))
      return c;
  }
  return nullptr;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // While one control is held, a press with another button is ignored.
  if (mMouseCapture)
    return;
  IControl* c = GetMouseControl(x, y, false);
  if (!c)
    return;

  if (IsContextMenuGesture(mod))
  {
    // The menu would be shown here; the controls of this layer add no items.
    IPopupMenu menu;
    c->CreateContextMenu(menu);
    return;
  }

  // Capturing first opens the parameter gesture before the control's handler can send a value, as
  // a switch does on the press itself.
  CapturePress(c, x, y, mod);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::CapturePress(IControl* c, float x, float y, const IMouseMod& mod)
{
  mMouseCapture = c;
  mPressX = x;
  mPressY = y;
  // Only a left press on a control with a bound parameter opens a gesture; mGestureParam remembers
  // which one OnMouseUp has to close.
  if (mod.L && c->GetParam())
  {
    mGestureParam = c->GetParamIdx();
    mDelegate->BeginInformHostOfParamChangeFromUI(mGestureParam);
  }
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  IControl* c = mMouseCapture;
  if (!c)
    return;
  // Called while the capture and the gesture are still open, so a value sent on release falls
  // inside the gesture.
  c->OnMouseUp(x, y, mod);
  mMouseCapture = nullptr;
  if (mGestureParam != kNoParameter)
  {
    const int paramIdx = mGestureParam;
    // Cleared before the delegate is called, so that a call back into this context finds no open
    // gesture.
    mGestureParam = kNoParameter;
    mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
  }
  // The hovered control was frozen during the capture; this brings it up to date with where the
  // pointer ended.
  OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (!mMouseCapture || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dX) || !std::isfinite(dY))
    return;
  mMouseCapture->OnMouseDrag(x, y, dX, dY, mod);
  // Putting the hidden pointer back at the press point keeps a long drag from stopping at the edge
  // of the screen.
  if (mCursorHidden)
    MoveMouseCursor(mPressX, mPressY);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  if (mMouseCapture)
    return;
  IControl* c = GetMouseControl(x, y, false);
  if (!c)
    return;
  // OnMouseDown repeats the hit test and does its own capture, so nothing may be captured before
  // this branch.
  if (c->GetMouseDblAsSingleClick() || IsContextMenuGesture(mod))
  {
    OnMouseDown(x, y, mod);
    return;
  }

  // The second press of a double-click holds the control until its release, like any press.
  CapturePress(c, x, y, mod);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  if (!std::isfinite(d))
    return;
  if (IControl* c = GetMouseControl(x, y, false))
    c->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mEnableMouseOver)
    return false;
  if (mMouseCapture)
    return mMouseOver != nullptr;
  IControl* c = GetMouseControl(x, y, true);
  if (c != mMouseOver)
  {
    // The old control is left before the new one is entered, so a cursor restored on leaving
    // cannot replace one set on entering.
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = c;
  }
  if (c)
    c->OnMouseOver(x, y, mod);
  return c != nullptr;
}

void IGraphics::OnMouseOut()
{
  if (mMouseOver)
  {
    IControl* c = mMouseOver;
    mMouseOver = nullptr;
    c->OnMouseOut();
  }
}

// Forgets the pointers without calling into the controls.
void IGraphics::ReleaseMouseCapture() noexcept
{
  mMouseCapture = nullptr;
  mMouseOver = nullptr;
  mGestureParam = kNoParameter;
}

void IGraphics::HideMouseCursor(bool hide) { mCursorHidden = hide; }

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  mCursor = cursor;
  return previous;
}

// ---- resources

IBitmap IGraphics::LoadBitmap(const char* fileName, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!fileName || !*fileName)
    return IBitmap();
  const std::string name(fileName);
  const std::string ext = Lower(DottedExtension(name));
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg")
  {
    NoteMissingResource(fileName);
    return IBitmap();
  }

  // A scale of 0 or less means the screen's, rounded up: 1.5 asks for the 2x image. The limit to
  // 1..3 also matches the rows of kOrders in SearchImageResource.
  if (targetScale <= 0)
    targetScale = static_cast<int>(std::ceil(mScreenScale));
  targetScale = std::clamp(targetScale, 1, 3);

  IBitmapCache& cache = IBitmapCache::Get();
  const std::string ns = GetResourceNamespace();
  // A hit at the target scale avoids the file search. The key holds no frame count or direction,
  // so one image can serve bitmaps that divide it differently.
  if (auto image = cache.Find(ns, name, targetScale))
    return IBitmap(std::move(image), nStates, framesAreHorizontal, fileName);

  WDL_String path;
  int sourceScale = 0;
  if (SearchImageResource(fileName, ext.c_str() + 1, path, targetScale, sourceScale) == kNotFound)
  {
    NoteMissingResource(fileName);
    return IBitmap();
  }

  // The search may settle on another scale that is already cached: with a target of 2 and only a
  // plain file, the first lookup misses but this one, at scale 1, can hit.
  auto image = cache.Find(ns, name, sourceScale);
  if (!image)
  {
    image = LoadAPIBitmap(path.Get(), sourceScale);
    if (!image)
    {
      NoteMissingResource(fileName);
      return IBitmap();
    }
    image = cache.Add(ns, name, sourceScale, std::move(image));
  }
  return IBitmap(std::move(image), nStates, framesAreHorizontal, fileName);
}

void IGraphics::NoteMissingResource(const char* fileName)
{
  const std::string name(fileName ? fileName : "");
  // Each name is listed once, however often a rescale asks for it again.
  if (std::find(mMissingResources.begin(), mMissingResources.end(), name) == mMissingResources.end())
    mMissingResources.push_back(name);
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& src)
{
  return LoadBitmap(src.GetResourceName().Get(), src.N(), src.GetFramesAreHorizontal(), 0);
}

EResourceLocation IGraphics::SearchImageResource(const char* name, const char* type, WDL_String& result,
                                                 int targetScale, int& sourceScale)
{
  // One row for each target scale, 1 to 3: the exact scale comes first, then larger images before
  // smaller ones.
  static constexpr int kOrders[3][3] = {{1, 3, 2}, {2, 3, 1}, {3, 2, 1}};
  if (!name || !*name || targetScale < 1 || targetScale > 3)
    return kNotFound;

  const std::string plain(name);
  const std::string ext = DottedExtension(plain);
  const std::string stem = plain.substr(0, plain.size() - ext.size());

  for (int scale : kOrders[targetScale - 1])
  {
    std::string candidate = plain;
    if (scale != 1)
    {
      WDL_String variant;
      variant.SetFormatted(static_cast<int>(plain.size()) + 16, "%s@%dx%s", stem.c_str(), scale, ext.c_str());
      candidate = variant.Get();
    }
    const EResourceLocation found = OSFindResource(candidate.c_str(), type, result);
    if (found != kNotFound)
    {
      sourceScale = scale;
      return found;
    }
  }
  return kNotFound;
}

// ---- frames

void IGraphics::Animate(double now)
{
  for (auto& b : mBubbleControls)
    b->Animate(now);
}

bool IGraphics::IsDirty(IRECTList& rects) const
{
  const auto add = [&rects](const IControl& c) {
    // Hidden controls are not skipped here, although DrawControls leaves them out.
    if (c.IsDirty())
      rects.Add(c.GetRECT());
  };
  for (const auto& c : mControls)
    add(*c);
  if (mCornerResizer)
    add(*mCornerResizer);
  // Bubbles report the rectangle they were drawn in, which is also what DrawControls tests them
  // by.
  for (const auto& b : mBubbleControls)
    if (b->IsDirty())
      rects.Add(b->GetDrawnRECT());
  for (int i = 0; i < mInvalidated.Size(); ++i)
    rects.Add(mInvalidated.Get(i));
  return rects.Size() > 0;
}

void IGraphics::DrawControls(const IRECTList* pRects)
{
  const auto draw = [&](IControl& c) {
    // A control that is not dirty is still drawn when it meets a rectangle, because the layers
    // beneath it are repainted there. With no list, every visible control is drawn.
    if (!c.IsHidden() && (!pRects || pRects->Intersects(c.GetRECT())))
      c.Draw(*this);
  };
  for (auto& c : mControls)
    draw(*c);
  if (mCornerResizer)
    draw(*mCornerResizer);
  for (auto& b : mBubbleControls)
    if (!b->IsHidden() && (!pRects || pRects->Intersects(b->GetDrawnRECT())))
      b->Draw(*this);
}

void IGraphics::Draw(const IRECTList& rects)
{
  if (BeginFrame(rects))
  {
    DrawControls(&rects);
    EndFrame();
    ++mFrameCount;
  }
  // Marks are cleared after drawing, so a control that calls SetDirty from its own Draw does not
  // get another frame by it.
  ForAllControls([](IControl& c) { c.ClearDirty(); });
  mInvalidated.Clear();
}

} // namespace igraphics
} // namespace iplug
