// Our drawing back end in place of iPlug2's IGraphicsNanoVG: the graphics layer's primitives
// on cairo (antialiased paths, image patterns, FreeType text), drawing into an image surface.
// GPU framebuffers, layers, SVGs, gradients and text entry are left out.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "IFontRegistry.h"
#include "IGraphics.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

/** Everything here is [main-thread]. */
class IGraphicsCairo : public IGraphics
{
public:
  IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale);
  ~IGraphicsCairo() override;

  bool LoadFont(const char* fontID, const char* fileName) override;
  /** True when this context has loaded a face under `fontID`. */
  bool HasFont(const char* fontID) const;

  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY,
                  const IBlend* pBlend = nullptr) override;
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* pBlend = nullptr) override;
  void DrawFastDropShadow(const IRECT& innerBounds, const IRECT& outerBounds, float xyDrop, float roundness, float blur,
                          const IBlend* pBlend = nullptr) override;
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const override;

  /** The path stays until PathClear, so one outline can be filled and then stroked. */
  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathArc(float cx, float cy, float r, float a1, float a2) override;
  void PathClose() override;
  void PathFill(const IColor& color, const IBlend* pBlend = nullptr) override;
  void PathStroke(const IColor& color, float thickness, const IBlend* pBlend = nullptr) override;

  void StartGroup() override;
  void EndGroup(const IBlend* pBlend) override;

  /** Draws every control into `surface` (an image surface), `pixelsPerPoint` pixels per design
   *  point, with the design point (originX, originY) at its top-left corner, over an opaque
   *  black ground. False when the surface cannot be drawn into. */
  bool RenderTo(cairo_surface_t* surface, double pixelsPerPoint, double originX = 0.0, double originY = 0.0);

protected:
  /** The surface frames are drawn into, at GetTotalScale() pixels per point; nullptr for none. */
  void SetFrameTarget(cairo_surface_t* surface) noexcept { mFrameTarget = surface; }
  bool BeginFrame(const IRECTList& rects) override;
  void EndFrame() override;
  std::shared_ptr<const APIBitmap> LoadAPIBitmap(const char* path, int scale) override;

private:
  bool SelectFont(cairo_t* cr, const IText& text) const;

  cairo_t* mCtx = nullptr;
  cairo_surface_t* mFrameTarget = nullptr;
  cairo_surface_t* mMeasureSurface = nullptr;
  cairo_t* mMeasureCtx = nullptr;
  std::map<std::string, std::shared_ptr<const IFontFace>> mFonts;
};

} // namespace igraphics
} // namespace iplug
