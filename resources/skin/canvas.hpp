// Owning handles for cairo objects, colours, and the film-strip surface every image is drawn on.
#pragma once

#include "geometry.hpp"

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace korva::skin
{

struct SurfaceDeleter
{
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter
{
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter
{
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

struct Rgb
{
  double r, g, b;
};

constexpr Rgb hex(std::uint32_t rgb)
{
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

// Mixes a colour toward white (amount > 0) or black (amount < 0).
Rgb shade(Rgb c, double amount);

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
// Adds a full circle as a new sub-path.
void circle(cairo_t* cr, double cx, double cy, double r);
void addStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0);

// Draws `frameCount` frames of `frame` points, stacked top to bottom, on one surface of
// exactly frame.width * scale by frame.height * frameCount * scale pixels. `drawFrame` gets a
// context in design points with the origin at the frame's top-left, clipped to the frame.
using FrameDrawer = std::function<void(cairo_t*, int frameIndex)>;
Surface renderStrip(Size frame, int frameCount, int scale, bool opaque, const FrameDrawer& drawFrame);

// Throws std::runtime_error naming the file when it cannot be written.
void writePng(cairo_surface_t* surface, const std::filesystem::path& file);

} // namespace korva::skin
