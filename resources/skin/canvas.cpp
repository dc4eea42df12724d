/*
 * Wraps the cairo calls that the drawing code shares and turns cairo's status codes into
 * exceptions. renderStrip creates the surface, prepares one context for all frames and runs the
 * caller's drawer in each; writePng then stores such a surface.
 */
#include "canvas.hpp"

#include <algorithm>
#include <numbers>
#include <stdexcept>
#include <string>

namespace korva::skin
{

Rgb shade(Rgb c, double amount)
{
  // Moves each channel the fraction k of the way to white or black: 0.4 becomes 0.55 at amount
  // 0.25 and 0.3 at -0.25. An amount of 0 returns the colour unchanged.
  const double t = std::clamp(amount, -1.0, 1.0);
  const double target = t > 0 ? 1.0 : 0.0;
  const double k = t > 0 ? t : -t;
  return {c.r + (target - c.r) * k, c.g + (target - c.g) * k, c.b + (target - c.b) * k};
}

void setColour(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void circle(cairo_t* cr, double cx, double cy, double r)
{
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
}

void addStop(cairo_pattern_t* p, double offset, Rgb c, double alpha)
{
  cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

namespace
{

// Outlines only, no hinting: glyph shapes must not depend on the machine's font settings.
void useDeterministicText(cairo_t* cr)
{
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

} // namespace

Surface renderStrip(Size frame, int frameCount, int scale, bool opaque, const FrameDrawer& drawFrame)
{
  // A 28 by 28 frame, two frames and scale 2 give 56 by 112 pixels. The ARGB32 surface starts
  // fully transparent, so whatever a drawer leaves untouched stays see-through.
  Surface surface{cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, frame.width * scale,
                                             frame.height * frameCount * scale)};
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot create an image surface: ") +
                             cairo_status_to_string(cairo_surface_status(surface.get())));

  Context cr{cairo_create(surface.get())};
  useDeterministicText(cr.get());
  cairo_scale(cr.get(), scale, scale);
  for (int k = 0; k < frameCount; ++k)
  {
    // Save and restore undo the clip, the translation and any state the drawer changed, so no
    // frame affects the next. The offset is in points because the scale is already set.
    cairo_save(cr.get());
    cairo_translate(cr.get(), 0, static_cast<double>(frame.height) * k);
    cairo_rectangle(cr.get(), 0, 0, frame.width, frame.height);
    cairo_clip(cr.get());
    drawFrame(cr.get(), k);
    cairo_restore(cr.get());
  }
  // A cairo context keeps its first error and ignores later drawing, so one check after the loop
  // covers every frame.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr.get())));
  cairo_surface_flush(surface.get());
  return surface;
}

void writePng(cairo_surface_t* surface, const std::filesystem::path& file)
{
  const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + file.string() + ": " + cairo_status_to_string(status));
}

} // namespace korva::skin
