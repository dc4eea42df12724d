/*
 * Turns the drawing calls of IGraphics into cairo operations, and loads the images and fonts they
 * use. BeginFrame and RenderTo create a cairo context in mCtx, scaled so that controls draw in
 * design points; the primitives draw through it, and EndFrame or the end of RenderTo destroys it
 * and sets it back to null. Outside that span the primitives return without drawing. Text can be
 * measured at any moment, because measuring has its own small context that lives as long as the
 * object. Fonts must be loaded under an ID before text naming that ID can be measured or drawn.
 */
#include "IGraphicsCairo.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

#include <cairo.h>
#include <stb_image.h>

namespace iplug
{
namespace igraphics
{

namespace
{

// Inclusive upper limit, 256 MiB; ReadFile compares the size with it before allocating the buffer.
constexpr std::streamoff kMaxImageFileBytes = 256 * 1024 * 1024;

/** A decoded image as a premultiplied ARGB32 surface. */
class CairoBitmap final : public APIBitmap
{
public:
  // Takes over the caller's reference to the surface, which must not be destroyed elsewhere. The
  // pixel size is read from the surface itself, so the surface has to be a valid image surface.
  CairoBitmap(cairo_surface_t* surface, int scale)
    : APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), scale)
    , mSurface(surface)
  {
  }
  ~CairoBitmap() override { cairo_surface_destroy(mSurface); }

  cairo_surface_t* GetSurface() const noexcept { return mSurface; }

private:
  cairo_surface_t* mSurface;
};

// Maps a blend method to the cairo operator of the same meaning. No blend means plain source-over,
// as does a value outside the enumeration, which falls past the switch.
cairo_operator_t Operator(const IBlend* pBlend)
{
  if (!pBlend)
    return CAIRO_OPERATOR_OVER;
  switch (pBlend->mMethod)
  {
    case EBlend::SrcOver: return CAIRO_OPERATOR_OVER;
    case EBlend::SrcIn: return CAIRO_OPERATOR_IN;
    case EBlend::SrcOut: return CAIRO_OPERATOR_OUT;
    case EBlend::SrcAtop: return CAIRO_OPERATOR_ATOP;
    case EBlend::DstOver: return CAIRO_OPERATOR_DEST_OVER;
    case EBlend::DstIn: return CAIRO_OPERATOR_DEST_IN;
    case EBlend::DstOut: return CAIRO_OPERATOR_DEST_OUT;
    case EBlend::DstAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case EBlend::Add: return CAIRO_OPERATOR_ADD;
    case EBlend::XOR: return CAIRO_OPERATOR_XOR;
  }
  return CAIRO_OPERATOR_OVER;
}

// Out-of-range components are clamped first, so 300 gives 1.0 and -5 gives 0.0.
double Channel(int v) { return std::clamp(v, 0, 255) / 255.0; }

// Sets both the operator and the source on the context, and both stay set afterwards. Callers
// either wrap this in cairo_save and cairo_restore or put the operator back themselves, otherwise
// the blend would leak into the next drawing. The blend's weight multiplies the colour's own
// alpha: alpha 255 at weight 0.5 gives 0.5.
void SetColor(cairo_t* cr, const IColor& color, const IBlend* pBlend)
{
  cairo_set_operator(cr, Operator(pBlend));
  cairo_set_source_rgba(cr, Channel(color.R), Channel(color.G), Channel(color.B),
                        Channel(color.A) * static_cast<double>(BlendWeight(pBlend)));
}

void RoundRectPath(cairo_t* cr, const IRECT& r, double radius)
{
  radius = std::clamp(radius, 0.0, 0.5 * std::min<double>(r.W(), r.H()));
  // Starts without a current point; otherwise cairo_arc would join the first corner to wherever
  // the previous path ended.
  cairo_new_sub_path(cr);
  if (radius <= 0.0)
  {
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    return;
  }
  constexpr double q = 0.5 * std::numbers::pi;
  // The corners run clockwise from the top right. Cairo adds the straight edges itself, since an
  // arc begins with a line from the current point to its start.
  cairo_arc(cr, r.R - radius, r.T + radius, radius, -q, 0.0);
  cairo_arc(cr, r.R - radius, r.B - radius, radius, 0.0, q);
  cairo_arc(cr, r.L + radius, r.B - radius, radius, q, 2.0 * q);
  cairo_arc(cr, r.L + radius, r.T + radius, radius, 2.0 * q, 3.0 * q);
  cairo_close_path(cr);
}

/** `str` with every byte that is not part of a well-formed UTF-8 sequence replaced by '?':
 *  cairo refuses malformed text and would stop drawing altogether. */
std::string ValidUTF8(const char* str)
{
  std::string out;
  if (!str)
    return out;
  const auto* p = reinterpret_cast<const unsigned char*>(str);
  while (*p)
  {
    // The lead byte gives the sequence length n and the top bits of the code point. A stray
    // continuation byte or a byte from 0xF8 up matches no branch, so n stays 0 and the byte is
    // rejected.
    int n = 0;
    uint32_t cp = 0;
    if (*p < 0x80)
    {
      n = 1;
      cp = *p;
    }
    else if ((*p & 0xE0) == 0xC0)
    {
      n = 2;
      cp = *p & 0x1Fu;
    }
    else if ((*p & 0xF0) == 0xE0)
    {
      n = 3;
      cp = *p & 0x0Fu;
    }
    else if ((*p & 0xF8) == 0xF0)
    {
      n = 4;
      cp = *p & 0x07u;
    }
    bool ok = n > 0;
    // Stops at the first byte that is no continuation. The terminating zero is such a byte, so a
    // sequence cut off by the end of the string does not lead to reading past it.
    for (int i = 1; ok && i < n; ++i)
    {
      ok = (p[i] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    // Smallest code point that needs each length, to reject overlong forms. The bytes C3 A9 give
    // 0xE9, which is at least 0x80 and passes; C0 80 gives 0, which fails. Surrogates and values
    // above 0x10FFFF are refused as well.
    static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMinForLength[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok)
    {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      p += n;
    }
    else
    {
      out.push_back('?');
      // Advances by one byte, not by n, so a valid character right after a broken lead byte is
      // kept. An overlong pair such as C0 80 therefore becomes two question marks.
      ++p;
    }
  }
  return out;
}

// Opens at the end of the file so that tellg gives its size, then rewinds to read it. Empty and
// oversized files count as failures, and so does a read that comes up short.
bool ReadFile(const char* path, std::vector<unsigned char>& data)
{
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxImageFileBytes)
    return false;
  data.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), size));
}

} // namespace

IGraphicsCairo::IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : IGraphics(dlg, w, h, fps, scale)
{
  // A one-pixel surface is enough, as nothing is painted on it. Its context is unscaled, so text
  // measures in design points whatever the zoom or screen scale.
  mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  mMeasureCtx = cairo_create(mMeasureSurface);
}

IGraphicsCairo::~IGraphicsCairo()
{
  // The controls go first: none of them may draw or measure once the contexts are gone.
  RemoveAllControls();
  cairo_destroy(mMeasureCtx);
  cairo_surface_destroy(mMeasureSurface);
}

// ---- resources

bool IGraphicsCairo::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !*fontID || !fileName || !*fileName)
    return false;
  WDL_String path;
  // The registry is asked only when the file was found; a missing file and an unusable one both
  // end as a null face and are noted as missing.
  auto face = OSFindResource(fileName, "ttf", path) != kNotFound ? IFontRegistry::Get().Load(path.Get()) : nullptr;
  if (!face)
  {
    NoteMissingResource(fileName);
    return false;
  }
  // Loading again under an ID already in use replaces its face. A failed load returns earlier and
  // leaves the existing face in place.
  mFonts[fontID] = std::move(face);
  return true;
}

bool IGraphicsCairo::HasFont(const char* fontID) const { return fontID && mFonts.count(fontID) > 0; }

std::shared_ptr<const APIBitmap> IGraphicsCairo::LoadAPIBitmap(const char* path, int scale)
{
  std::vector<unsigned char> file;
  // The stb_image functions take the length as an int, so the size has to fit one before the cast
  // below.
  if (!ReadFile(path, file) || file.size() > static_cast<size_t>(INT32_MAX))
    return nullptr;

  int w = 0, h = 0, comp = 0;
  const int length = static_cast<int>(file.size());
  // Reads just the dimensions from the image header. They are checked before decoding, so a small
  // file that declares a huge picture is refused before its pixels are allocated.
  if (!stbi_info_from_memory(file.data(), length, &w, &h, &comp))
    return nullptr;
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || static_cast<long>(w) * h > kMaxBitmapPixels)
    return nullptr;

  // The last argument forces four channels, so the loop below can rely on RGBA whatever the file
  // holds.
  unsigned char* rgba = stbi_load_from_memory(file.data(), length, &w, &h, &comp, 4);
  if (!rgba)
    return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    stbi_image_free(rgba);
    return nullptr;
  }

  // cairo wants native-endian ARGB with the colour premultiplied by alpha.
  cairo_surface_flush(surface);
  // Cairo needs the flush before its pixels are accessed directly and the mark_dirty after they
  // are written. Rows are stepped by the surface's stride in bytes, which need not equal four
  // times the width.
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
  {
    const unsigned char* s = rgba + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < w; ++x, s += 4)
    {
      const uint32_t a = s[3];
      // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
      // 255 leaves the colour unchanged and alpha 0 gives 0.
      const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  stbi_image_free(rgba);
  return std::make_shared<CairoBitmap>(surface, scale);
}

// ---- frames

bool IGraphicsCairo::BeginFrame(const IRECTList& rects)
{
  // Without a usable target no context is created, and mCtx stays as it was.
  if (!mFrameTarget || cairo_surface_status(mFrameTarget) != CAIRO_STATUS_SUCCESS)
    return false;
  mCtx = cairo_create(mFrameTarget);
  const double s = GetTotalScale();
  cairo_scale(mCtx, s, s);
  for (int i = 0; i < rects.Size(); ++i)
  {
    // Whole pixels, so antialiased edges at the clip never leave seams.
    const IRECT r = rects.Get(i).GetPixelAligned(static_cast<float>(s));
    cairo_rectangle(mCtx, r.L, r.T, r.W(), r.H());
  }
  // The rectangles gathered in the path become one clip covering their union, and cairo_clip
  // clears the path. With an empty list the clip is empty and nothing is painted.
  cairo_clip(mCtx);
  cairo_set_source_rgb(mCtx, 0.0, 0.0, 0.0);
  // SOURCE overwrites the old pixels inside the clip with opaque black instead of blending with
  // them, so translucent controls do not build up over the previous frame.
  cairo_set_operator(mCtx, CAIRO_OPERATOR_SOURCE);
  cairo_paint(mCtx);
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
  return true;
}

void IGraphicsCairo::EndFrame()
{
  cairo_destroy(mCtx);
  mCtx = nullptr;
  // Completes pending drawing, so the surface's pixels can be read once the frame is over.
  cairo_surface_flush(mFrameTarget);
}

// Draws all controls into a surface of the caller's, independently of the frame target. It refuses
// to run while another context is active, since it borrows mCtx for the primitives. The negated
// comparison also catches a scale that is not a number.
bool IGraphicsCairo::RenderTo(cairo_surface_t* surface, double pixelsPerPoint, double originX, double originY)
{
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !(pixelsPerPoint > 0.0) ||
      !std::isfinite(pixelsPerPoint) || !std::isfinite(originX) || !std::isfinite(originY) || mCtx)
    return false;
  mCtx = cairo_create(surface);
  cairo_scale(mCtx, pixelsPerPoint, pixelsPerPoint);
  // Translating after scaling keeps the origin in design points: at 2 pixels per point and origin
  // x 10, a point at x 15 lands on pixel (15 - 10) * 2 = 10.
  cairo_translate(mCtx, -originX, -originY);
  cairo_set_source_rgb(mCtx, 0.0, 0.0, 0.0);
  cairo_set_operator(mCtx, CAIRO_OPERATOR_SOURCE);
  cairo_paint(mCtx);
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
  DrawControls(nullptr);
  // A cairo error sticks to its context, so one check after drawing covers all the steps, but it
  // has to come before the context is destroyed.
  const bool ok = cairo_status(mCtx) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(mCtx);
  mCtx = nullptr;
  cairo_surface_flush(surface);
  return ok;
}

// ---- primitives

void IGraphicsCairo::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY, const IBlend* pBlend)
{
  // The cast is unchecked: the bitmap must hold a CairoBitmap, the kind LoadAPIBitmap makes.
  const auto* image = static_cast<const CairoBitmap*>(bitmap.GetAPIBitmap());
  if (!mCtx || !image || bounds.IsDegenerate())
    return;

  // The frame alone, padded at its edges, so filtering never pulls in the neighbouring frame.
  const double s = image->GetScale();
  // The source offset is in design points and the image in its own pixels. For an image at scale
  // 2, srcY 120 with bounds 40 high selects rows 240 to 319. The size is cut at the image's edge,
  // so an offset beyond the image draws nothing.
  const double fx = std::clamp(srcX * s, 0.0, static_cast<double>(image->GetWidth()));
  const double fy = std::clamp(srcY * s, 0.0, static_cast<double>(image->GetHeight()));
  const double fw = std::min<double>(bounds.W() * s, image->GetWidth() - fx);
  const double fh = std::min<double>(bounds.H() * s, image->GetHeight() - fy);
  if (fw <= 0.0 || fh <= 0.0)
    return;
  cairo_surface_t* frame = cairo_surface_create_for_rectangle(image->GetSurface(), fx, fy, fw, fh);

  cairo_save(mCtx);
  // Padding extends the edge pixels without end, so the clip is what confines the painting. It
  // follows the frame's actual size; bounds larger than the rest of the image are left partly
  // uncovered rather than stretched.
  cairo_rectangle(mCtx, bounds.L, bounds.T, fw / s, fh / s);
  cairo_clip(mCtx);
  cairo_translate(mCtx, bounds.L, bounds.T);
  cairo_scale(mCtx, 1.0 / s, 1.0 / s);
  cairo_set_source_surface(mCtx, frame, 0.0, 0.0);
  cairo_pattern_set_extend(cairo_get_source(mCtx), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(mCtx), CAIRO_FILTER_GOOD);
  cairo_set_operator(mCtx, Operator(pBlend));
  cairo_paint_with_alpha(mCtx, BlendWeight(pBlend));
  cairo_restore(mCtx);
  // The pattern held its own reference to this sub-surface while painting; this releases the one
  // created above.
  cairo_surface_destroy(frame);
}

void IGraphicsCairo::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                                  const IBlend* pBlend)
{
  if (!mCtx)
    return;
  cairo_save(mCtx);
  // cairo_save does not cover the path, so a path begun earlier with the Path methods is discarded
  // here.
  cairo_new_path(mCtx);
  cairo_move_to(mCtx, x1, y1);
  cairo_line_to(mCtx, x2, y2);
  cairo_line_to(mCtx, x3, y3);
  cairo_close_path(mCtx);
  SetColor(mCtx, color, pBlend);
  cairo_fill(mCtx);
  cairo_restore(mCtx);
}

void IGraphicsCairo::DrawFastDropShadow(const IRECT& innerBounds, const IRECT& outerBounds, float xyDrop,
                                        float roundness, float blur, const IBlend* pBlend)
{
  if (!mCtx || innerBounds.IsDegenerate())
    return;
  // A blur in a few steps: rounded rects growing by `blur`, each adding a little darkness.
  constexpr int kSteps = 5;
  cairo_save(mCtx);
  cairo_rectangle(mCtx, outerBounds.L, outerBounds.T, outerBounds.W(), outerBounds.H());
  cairo_clip(mCtx);
  const IRECT shadow = innerBounds.GetTranslated(xyDrop, xyDrop);
  for (int i = kSteps; i >= 1; --i)
  {
    // With blur 10 the padding applied below is 5, 3, 1, -1 and -3, from the outermost step in.
    // Where all five overlap, alpha 18 of 255 adds up to about 0.31 with source-over.
    const float pad = blur * static_cast<float>(i) / kSteps;
    cairo_new_path(mCtx);
    RoundRectPath(mCtx, shadow.GetPadded(pad - 0.5f * blur), roundness + pad);
    SetColor(mCtx, IColor(18, 0, 0, 0), pBlend);
    cairo_fill(mCtx);
  }
  cairo_restore(mCtx);
}

// Shared by measuring and drawing, so both accept the same fonts and sizes. Fails for an ID not
// loaded here and for a size that is zero, negative or not finite, leaving the context untouched.
bool IGraphicsCairo::SelectFont(cairo_t* cr, const IText& text) const
{
  const auto it = mFonts.find(text.mFont);
  if (it == mFonts.end() || !(text.mSize > 0.f) || !std::isfinite(text.mSize))
    return false;
  cairo_set_font_face(cr, it->second->GetCairoFace());
  cairo_set_font_size(cr, text.mSize);
  return true;
}

float IGraphicsCairo::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
  const IRECT area = bounds;
  if (!SelectFont(mMeasureCtx, text))
  {
    // The empty box sits at the centre of the area, whatever the alignment.
    bounds = IRECT(area.MW(), area.MH(), area.MW(), area.MH());
    return 0.f;
  }
  const std::string utf8 = ValidUTF8(str);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(mMeasureCtx, utf8.c_str(), &te);
  cairo_font_extents(mMeasureCtx, &fe);
  // The width is the advance, which counts trailing spaces, and the height is the font's ascent
  // plus descent, so the box height does not change with the letters. Text 40 wide centred in an
  // area from 0 to 100 starts at 30.
  const float w = static_cast<float>(te.x_advance);
  const float h = static_cast<float>(fe.ascent + fe.descent);

  float l = area.L;
  if (text.mAlign == EAlign::Center)
    l = area.MW() - 0.5f * w;
  else if (text.mAlign == EAlign::Far)
    l = area.R - w;
  float t = area.T;
  if (text.mVAlign == EVAlign::Middle)
    t = area.MH() - 0.5f * h;
  else if (text.mVAlign == EVAlign::Bottom)
    t = area.B - h;
  bounds = IRECT(l, t, l + w, t + h);
  return w;
}

void IGraphicsCairo::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend)
{
  if (!mCtx || !str || !*str)
    return;
  IRECT box = bounds;
  MeasureText(text, str, box);
  cairo_save(mCtx);
  if (!SelectFont(mCtx, text))
  {
    cairo_restore(mCtx);
    return;
  }
  cairo_font_extents_t fe;
  cairo_font_extents(mCtx, &fe);
  if (text.mAngle != 0.f && std::isfinite(text.mAngle))
  {
    // Rotates around the centre of the given bounds, not of the text box. The text is aligned as
    // if unrotated and then turned, clockwise for positive angles because y points down.
    cairo_translate(mCtx, bounds.MW(), bounds.MH());
    cairo_rotate(mCtx, text.mAngle * std::numbers::pi / 180.0);
    cairo_translate(mCtx, -bounds.MW(), -bounds.MH());
  }
  SetColor(mCtx, text.mFGColor, pBlend);
  // Cairo places text by its baseline, which lies one ascent below the top of the box.
  cairo_move_to(mCtx, box.L, box.T + fe.ascent);
  const std::string utf8 = ValidUTF8(str);
  cairo_show_text(mCtx, utf8.c_str());
  cairo_restore(mCtx);
}

// ---- paths

void IGraphicsCairo::PathClear()
{
  if (mCtx)
    cairo_new_path(mCtx);
}

void IGraphicsCairo::PathMoveTo(float x, float y)
{
  if (mCtx)
    cairo_move_to(mCtx, x, y);
}

void IGraphicsCairo::PathLineTo(float x, float y)
{
  if (mCtx)
    cairo_line_to(mCtx, x, y);
}

void IGraphicsCairo::PathArc(float cx, float cy, float r, float a1, float a2)
{
  if (!mCtx || !(r > 0.f))
    return;
  // Degrees clockwise from 12 o'clock to cairo's radians clockwise from 3 o'clock.
  const auto rad = [](float deg) { return (static_cast<double>(deg) - 90.0) * std::numbers::pi / 180.0; };
  // 0 degrees becomes -90, the top, and 90 becomes 0, the right. When a2 is less than a1, cairo
  // adds full turns to it, so 300 to 60 runs through the top. An existing current point is joined
  // to the arc's start by a line.
  cairo_arc(mCtx, cx, cy, r, rad(a1), rad(a2));
}

void IGraphicsCairo::PathClose()
{
  if (mCtx)
    cairo_close_path(mCtx);
}

void IGraphicsCairo::PathFill(const IColor& color, const IBlend* pBlend)
{
  if (!mCtx)
    return;
  SetColor(mCtx, color, pBlend);
  cairo_fill_preserve(mCtx);
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
}

void IGraphicsCairo::PathStroke(const IColor& color, float thickness, const IBlend* pBlend)
{
  if (!mCtx)
    return;
  SetColor(mCtx, color, pBlend);
  // The width goes through the context's scale: 1 point at a total scale of 2 is 2 pixels.
  cairo_set_line_width(mCtx, thickness);
  cairo_set_line_join(mCtx, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(mCtx);
  // There is no save and restore around this, so the operator is reset by hand for the next
  // drawing.
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
}

void IGraphicsCairo::StartGroup()
{
  // Also saves the drawing state, which EndGroup restores when it pops the group; the two calls
  // must be paired and may nest.
  if (mCtx)
    cairo_push_group(mCtx);
}

void IGraphicsCairo::EndGroup(const IBlend* pBlend)
{
  if (!mCtx)
    return;
  // Makes the finished group the source, so shapes that overlap inside it fade as one picture at
  // weight 0.5 instead of showing through each other.
  cairo_pop_group_to_source(mCtx);
  cairo_set_operator(mCtx, Operator(pBlend));
  cairo_paint_with_alpha(mCtx, BlendWeight(pBlend));
  cairo_set_operator(mCtx, CAIRO_OPERATOR_OVER);
  cairo_new_path(mCtx);
}

} // namespace igraphics
} // namespace iplug
