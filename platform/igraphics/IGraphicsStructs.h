// Stands in for iPlug2's IGraphicsStructs.h: the value types of the graphics layer: rectangles,
// colours, text styles, blends, mouse modifiers and the loaded bitmap. SVGs, ILayer, IPattern,
// IShadow, ISVG and the per-platform font descriptors are left out.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "IGraphicsConstants.h"
#include "wdlstring.h"

namespace iplug
{
namespace igraphics
{

class IControl;
class IGraphics;

/** Run by IControl::SetDirty(true) after a user change. [main-thread] */
using IActionFunction = std::function<void(IControl*)>;

/** Orientation of a knob's drag, a film strip's frames or a bubble's placement. */
enum class EDirection
{
  Vertical = 0,
  Horizontal = 1
};
inline constexpr EDirection kVertical = EDirection::Vertical;
inline constexpr EDirection kHorizontal = EDirection::Horizontal;

/** What dragging the corner resizer changes: the zoom, or the design size. */
enum class EUIResizerMode
{
  Scale = 0,
  Size = 1
};
inline constexpr EUIResizerMode kScale = EUIResizerMode::Scale;

enum class EAlign
{
  Near,
  Center,
  Far
};

enum class EVAlign
{
  Top,
  Middle,
  Bottom
};

enum class EBlend
{
  SrcOver,
  SrcIn,
  SrcOut,
  SrcAtop,
  DstOver,
  DstIn,
  DstOut,
  DstAtop,
  Add,
  XOR,
  Default = SrcOver
};

/** Pointer shapes the platform can show. */
enum class ECursor
{
  ARROW,
  IBEAM,
  WAIT,
  CROSS,
  UPARROW,
  SIZENWSE,
  SIZENESW,
  SIZEWE,
  SIZENS,
  SIZEALL,
  INO,
  HAND,
  APPSTARTING,
  HELP
};

/** Where a resource file was found. */
enum EResourceLocation
{
  kNotFound = 0,
  kAbsolutePath
};

/** A colour as alpha, red, green and blue, each 0..255. */
struct IColor
{
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor(int a = 255, int r = 0, int g = 0, int b = 0)
    : A(a)
    , R(r)
    , G(g)
    , B(b)
  {
  }
  constexpr bool operator==(const IColor& rhs) const = default;
};

inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);

inline constexpr IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
inline constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

/** How a drawing operation combines with what is below it, and at what weight (0..1). */
struct IBlend
{
  EBlend mMethod;
  float mWeight;

  constexpr explicit IBlend(EBlend method = EBlend::Default, float weight = 1.f)
    : mMethod(method)
    , mWeight(std::clamp(weight, 0.f, 1.f))
  {
  }
};

/** The weight of a blend, or 1 without one. */
inline float BlendWeight(const IBlend* pBlend) { return pBlend ? pBlend->mWeight : 1.f; }

/** A text style: size in points, colour, font name (as registered with LoadFont), alignment,
 *  angle, and the colours of a text entry. */
struct IText
{
  float mSize = DEFAULT_TEXT_SIZE;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  char mFont[MAX_FONT_NAME_LEN] = {};
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;

  /** Without a font name the style uses DEFAULT_FONT. */
  IText(float size = DEFAULT_TEXT_SIZE, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* fontID = nullptr,
        EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle, float angle = 0.f,
        const IColor& textEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& textEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR)
    : mSize(size)
    , mFGColor(color)
    , mAlign(align)
    , mVAlign(valign)
    , mAngle(angle)
    , mTextEntryBGColor(textEntryBGColor)
    , mTextEntryFGColor(textEntryFGColor)
  {
    std::strncpy(mFont, fontID && *fontID ? fontID : DEFAULT_FONT, MAX_FONT_NAME_LEN - 1);
  }
};

/** The framework's default style: "Roboto-Regular", 14 points, black, centred both ways. */
inline const IText DEFAULT_TEXT{};

/** A rectangle in points: left, top, right, bottom. */
struct IRECT
{
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b)
    : L(l)
    , T(t)
    , R(r)
    , B(b)
  {
  }

  /** A rectangle of size w by h with its top-left corner at (x, y). */
  static constexpr IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  constexpr float W() const { return R - L; }
  constexpr float H() const { return B - T; }
  constexpr float MW() const { return 0.5f * (L + R); }
  constexpr float MH() const { return 0.5f * (T + B); }

  /** True when all four values are zero. */
  constexpr bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  /** True when it encloses no area. */
  constexpr bool IsDegenerate() const { return !(R > L && B > T); }

  constexpr bool operator==(const IRECT& rhs) const = default;

  /** Holds the point: left and top edges inclusive, right and bottom exclusive. */
  constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  constexpr bool Intersects(const IRECT& rhs) const
  {
    return !IsDegenerate() && !rhs.IsDegenerate() && rhs.L < R && rhs.R > L && rhs.T < B && rhs.B > T;
  }

  constexpr IRECT GetPadded(float pad) const { return IRECT(L - pad, T - pad, R + pad, B + pad); }
  constexpr IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
  constexpr IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  constexpr IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }

  /** A w by h rectangle centred on this one's centre. */
  constexpr IRECT GetCentredInside(float w, float h) const
  {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }

  /** The smallest rectangle on the pixel grid of `scale` pixels per point that holds this one. */
  IRECT GetPixelAligned(float scale) const
  {
    if (!(scale > 0.f))
      return *this;
    return IRECT(std::floor(L * scale) / scale, std::floor(T * scale) / scale, std::ceil(R * scale) / scale,
                 std::ceil(B * scale) / scale);
  }
};

/** A list of rectangles, e.g. the dirty regions of one frame. */
class IRECTList
{
public:
  void Add(const IRECT& rect)
  {
    if (!rect.IsDegenerate())
      mRects.push_back(rect);
  }
  void Clear() { mRects.clear(); }
  int Size() const { return static_cast<int>(mRects.size()); }
  const IRECT& Get(int i) const { return mRects[static_cast<size_t>(i)]; }
  bool Intersects(const IRECT& rect) const
  {
    return std::any_of(mRects.begin(), mRects.end(), [&](const IRECT& r) { return r.Intersects(rect); });
  }

private:
  std::vector<IRECT> mRects;
};

/** The buttons and keys held during a mouse event. On Linux, C is the Control key, A the Alt
 *  key and M ("Command" on a Mac keyboard) the Super key. */
struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;
  bool M = false;

  constexpr IMouseMod(bool l = false, bool r = false, bool s = false, bool c = false, bool a = false, bool m = false)
    : L(l)
    , R(r)
    , S(s)
    , C(c)
    , A(a)
    , M(m)
  {
  }
};

/** A decoded image as the drawing back end holds it, shared through the bitmap cache. Its size
 *  is in pixels; `scale` is the screen scale the image was made for. */
class APIBitmap
{
public:
  virtual ~APIBitmap() = default;
  int GetWidth() const noexcept { return mWidth; }
  int GetHeight() const noexcept { return mHeight; }
  int GetScale() const noexcept { return mScale; }

protected:
  APIBitmap(int width, int height, int scale)
    : mWidth(width)
    , mHeight(height)
    , mScale(scale)
  {
  }

private:
  int mWidth;
  int mHeight;
  int mScale;
};

/** A loaded film strip: the shared image, its size in points, its frame count and stacking, and
 *  the resource name it was loaded by. An empty bitmap has no image, zero sizes and no frames. */
class IBitmap
{
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<const APIBitmap> image, int nFrames, bool framesAreHorizontal, const char* name)
    : mImage(std::move(image))
    , mN(nFrames > 0 ? nFrames : 1)
    , mFramesAreHorizontal(framesAreHorizontal)
    , mResourceName(name)
  {
    if (!mImage)
      mN = 0;
  }

  /** Width and height in points: pixels divided by the image's scale, truncated. */
  int W() const noexcept { return mImage ? mImage->GetWidth() / mImage->GetScale() : 0; }
  int H() const noexcept { return mImage ? mImage->GetHeight() / mImage->GetScale() : 0; }
  /** Frame count: 0 for an empty bitmap. */
  int N() const noexcept { return mN; }
  /** One frame's width and height in points (integer division). */
  int FW() const noexcept { return mN > 0 && mFramesAreHorizontal ? W() / mN : W(); }
  int FH() const noexcept { return mN > 0 && !mFramesAreHorizontal ? H() / mN : H(); }
  bool GetFramesAreHorizontal() const noexcept { return mFramesAreHorizontal; }
  /** The scale of the variant that was loaded (1 for an empty bitmap). */
  int GetScale() const noexcept { return mImage ? mImage->GetScale() : 1; }
  const APIBitmap* GetAPIBitmap() const noexcept { return mImage.get(); }
  const WDL_String& GetResourceName() const noexcept { return mResourceName; }
  bool IsValid() const noexcept { return mImage != nullptr; }

private:
  std::shared_ptr<const APIBitmap> mImage;
  int mN = 0;
  bool mFramesAreHorizontal = false;
  WDL_String mResourceName;
};

/** A context menu. The controls here add no items to it, so no menu is ever shown. */
class IPopupMenu
{
};

} // namespace igraphics
} // namespace iplug
