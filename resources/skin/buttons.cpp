/*
 * Paints the editor's two kinds of push button with cairo, layer upon layer from back to front:
 * recess, then collar or face, then lamp and glint. The lamp and glint helpers set their own
 * source and fill their own path, so the order of the calls is the order of the layers. The render
 * functions pass a drawing lambda to renderStrip, which calls it once per frame with the origin
 * moved to that frame's corner; frame 1 is the lit state.
 */
#include "buttons.hpp"

#include "palette.hpp"

#include <numbers>

namespace korva::skin
{

namespace
{

// Adds the outline only; the caller fills or strokes it. cairo_arc joins the current point to the
// start of its arc with a straight line, so the four corners, taken clockwise from the top right,
// produce the sides as well. Starting a new sub-path keeps an earlier current point from being
// joined in. r must not exceed half of w or h, or the corners overlap.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
  constexpr double quarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
  cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
  cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

// A hole in the panel: dark at the top, its lower lip catching the light.
Pattern recessGradient(double top, double bottom)
{
  Pattern p{cairo_pattern_create_linear(0, top, 0, bottom)};
  addStop(p.get(), 0, hex(0x08090a));
  addStop(p.get(), 0.6, hex(0x1c1e21));
  addStop(p.get(), 1, hex(0x5d6167));
  return p;
}

// A glowing lamp of radius r at (cx, cy), with a halo reaching out to haloR.
void litLamp(cairo_t* cr, double cx, double cy, double r, double haloR)
{
  // The halo goes down first so that the lens covers its strong middle. Its alpha reaches zero at
  // haloR, the radius of the circle filled, so the glow ends without a visible edge.
  Pattern halo{cairo_pattern_create_radial(cx, cy, r * 0.6, cx, cy, haloR)};
  addStop(halo.get(), 0, palette::lamp, 0.55);
  addStop(halo.get(), 1, palette::lamp, 0);
  cairo_set_source(cr, halo.get());
  circle(cr, cx, cy, haloR);
  cairo_fill(cr);

  Pattern lens{cairo_pattern_create_radial(cx, cy - r * 0.15, 0, cx, cy, r)};
  addStop(lens.get(), 0, palette::lampCore);
  addStop(lens.get(), 0.45, shade(palette::lamp, 0.2));
  addStop(lens.get(), 1, shade(palette::lamp, -0.25));
  cairo_set_source(cr, lens.get());
  circle(cr, cx, cy, r);
  cairo_fill(cr);
}

void darkLamp(cairo_t* cr, double cx, double cy, double r)
{
  Pattern lens{cairo_pattern_create_radial(cx, cy - r * 0.35, 0, cx, cy, r)};
  addStop(lens.get(), 0, shade(palette::lampDark, 0.25));
  addStop(lens.get(), 0.6, palette::lampDark);
  addStop(lens.get(), 1, shade(palette::lampDark, -0.55));
  cairo_set_source(cr, lens.get());
  circle(cr, cx, cy, r);
  cairo_fill(cr);
}

// Glassy reflection across the upper part of a round lens.
void glint(cairo_t* cr, double cx, double cy, double r, double strength)
{
  // Set before the scaling below, because cairo ties a source to the transform in force when it is
  // set; set later, the gradient would be squashed along with the ellipse.
  Pattern g{cairo_pattern_create_linear(0, cy - r, 0, cy)};
  addStop(g.get(), 0, palette::white, strength);
  addStop(g.get(), 1, palette::white, 0);
  cairo_set_source(cr, g.get());
  cairo_save(cr);
  cairo_translate(cr, cx, cy - r * 0.42);
  cairo_scale(cr, 1, 0.55);
  circle(cr, 0, 0, r * 0.7);
  // Restoring the transform does not discard the path, so the fill still sees the ellipse. It
  // spans cy - 0.805r to cy - 0.035r: 0.7r * 0.55 = 0.385r on either side of cy - 0.42r.
  cairo_restore(cr);
  cairo_fill(cr);
}

} // namespace

void drawSectionButton(cairo_t* cr, bool on)
{
  // For the 28-point frame c is 14, bezelR 12.8 and lensR 9.8. The collar's radius is then 11.2,
  // which leaves a ring of recess 1.6 points wide around it.
  const double c = buttonFrame.width / 2.0;
  const double bezelR = c - 1.2;
  const double lensR = bezelR - 3.0;

  Pattern recess = recessGradient(c - bezelR, c + bezelR);
  cairo_set_source(cr, recess.get());
  circle(cr, c, c, bezelR);
  cairo_fill(cr);

  // Chrome collar around the lens.
  Pattern collar{cairo_pattern_create_linear(0, c - lensR, 0, c + lensR)};
  addStop(collar.get(), 0, hex(0xb9bdc3));
  addStop(collar.get(), 0.5, hex(0x62666c));
  addStop(collar.get(), 1, hex(0x2a2c30));
  cairo_set_source(cr, collar.get());
  circle(cr, c, c, lensR + 1.4);
  cairo_fill(cr);

  // A pressed-in button sits a touch lower in its collar.
  const double lensY = on ? c + 0.35 : c;
  if (on)
    litLamp(cr, c, lensY, lensR, lensR + 1.4);
  else
    darkLamp(cr, c, lensY, lensR);
  glint(cr, c, lensY, lensR, on ? 0.55 : 0.3);

  setColour(cr, palette::black, 0.5);
  cairo_set_line_width(cr, 0.5);
  circle(cr, c, lensY, lensR);
  cairo_stroke(cr);
}

Surface renderSectionButtonStrip(int scale)
{
  return renderStrip(buttonFrame, kSectionSwitchImage.frames, scale, false,
                     [](cairo_t* cr, int k) { drawSectionButton(cr, k == 1); });
}

void drawOversamplingButton(cairo_t* cr, const Fonts& fonts, bool on)
{
  const double w = oversamplingFrame.width, h = oversamplingFrame.height;

  Pattern recess = recessGradient(0.5, h - 0.5);
  cairo_set_source(cr, recess.get());
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
  cairo_fill(cr);

  const double inset = 2.2;
  const double drop = on ? 0.35 : 0;
  Pattern face{cairo_pattern_create_linear(0, inset, 0, h - inset)};
  addStop(face.get(), 0, on ? hex(0x55595f) : hex(0x6a6e75));
  addStop(face.get(), 1, on ? hex(0x2c2e32) : hex(0x34373c));
  cairo_set_source(cr, face.get());
  roundedRect(cr, inset, inset + drop, w - 2 * inset, h - 2 * inset, 2.6);
  // The path is kept so that the stroke below outlines the same shape.
  cairo_fill_preserve(cr);
  setColour(cr, palette::black, 0.6);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  // Bright top edge of the button face.
  setColour(cr, palette::white, on ? 0.12 : 0.22);
  cairo_set_line_width(cr, 0.6);
  cairo_move_to(cr, inset + 2.6, inset + drop + 0.6);
  cairo_line_to(cr, w - inset - 2.6, inset + drop + 0.6);
  cairo_stroke(cr);

  const double lampX = 11.5, lampY = h / 2 + drop, lampR = 2.8;
  setColour(cr, palette::black, 0.7);
  circle(cr, lampX, lampY, lampR + 0.8);
  cairo_fill(cr);
  if (on)
    litLamp(cr, lampX, lampY, lampR, lampR + 3.2);
  else
    darkLamp(cr, lampX, lampY, lampR);
  glint(cr, lampX, lampY, lampR, 0.4);

  setColour(cr, on ? palette::ink : shade(palette::ink, -0.35));
  // Centred between the lamp's right edge and the face's right edge: (14.3 + 77.8) / 2 = 46.05 for
  // the 80-point frame. The baseline moves with drop, so the legend sinks together with the face
  // and lamp.
  drawText(cr, {fonts.medium(), 9.0, 0.4}, "2\u00d7", (lampX + lampR + w - inset) / 2, h / 2 + 3.3 + drop,
           Align::centre);
}

Surface renderOversamplingStrip(const Fonts& fonts, int scale)
{
  return renderStrip(oversamplingFrame, kOversamplingSwitchImage.frames, scale, false,
                     [&](cairo_t* cr, int k) { drawOversamplingButton(cr, fonts, k == 1); });
}

} // namespace korva::skin
