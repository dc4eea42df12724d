#include "knob.hpp"

#include "palette.hpp"

#include <cmath>
#include <numbers>

namespace korva::skin
{

namespace
{

constexpr double tau = 2 * std::numbers::pi;

// A radial line from r0 to r1 at angle a (clockwise from up) around (c, c).
void spoke(cairo_t* cr, double c, double a, double r0, double r1)
{
  const double dx = std::sin(a), dy = -std::cos(a);
  cairo_move_to(cr, c + dx * r0, c + dy * r0);
  cairo_line_to(cr, c + dx * r1, c + dy * r1);
}

struct Stop
{
  double offset;
  Rgb colour;
  double alpha;
};

// A ring of radius `radius` around (c, c), lit from above: a vertical gradient through three
// stops across [c - span, c + span].
void litRing(cairo_t* cr, double c, double span, double radius, double width, const Stop (&stops)[3])
{
  Pattern light{cairo_pattern_create_linear(0, c - span, 0, c + span)};
  for (const Stop& s : stops)
    addStop(light.get(), s.offset, s.colour, s.alpha);
  cairo_set_source(cr, light.get());
  cairo_set_line_width(cr, width);
  circle(cr, c, c, radius);
  cairo_stroke(cr);
}

} // namespace

void drawKnob(cairo_t* cr, const KnobLook& look, double normalised)
{
  const double c = look.frame.width / 2.0;
  const double r = knobRadius(look.frame.width);
  const double capR = r * 0.64;
  const double angle = knobAngle(normalised);
  // The light comes from above, so shading stays put while grooves and pointers turn.

  // Contact shadow, a little below the knob.
  {
    // Kept inside r + 2.5 so that it never darkens the background's ticks.
    Pattern shadow{cairo_pattern_create_radial(c, c + 0.8, r * 0.85, c, c + 0.8, r + 1.7)};
    addStop(shadow.get(), 0, palette::black, 0.6);
    addStop(shadow.get(), 1, palette::black, 0);
    cairo_set_source(cr, shadow.get());
    circle(cr, c, c + 0.8, r + 1.7);
    cairo_fill(cr);
  }

  // Skirt: dark body with knurled rim.
  {
    Pattern body{cairo_pattern_create_linear(0, c - r, 0, c + r)};
    addStop(body.get(), 0, hex(0x505459));
    addStop(body.get(), 0.5, hex(0x2a2c30));
    addStop(body.get(), 1, hex(0x121315));
    cairo_set_source(cr, body.get());
    circle(cr, c, c, r);
    cairo_fill(cr);

    cairo_set_line_width(cr, 0.55);
    constexpr int grooves = 36;
    for (int i = 0; i < grooves; ++i)
      spoke(cr, c, angle + tau * (i + 0.5) / grooves, r - 2.4, r - 0.2);
    setColour(cr, palette::black, 0.55);
    cairo_stroke(cr);

    litRing(cr, c, r, r - 0.4, 0.8,
            {{0, palette::white, 0.35}, {0.45, palette::white, 0.04}, {1, palette::black, 0.5}});
  }

  // Pointer line across the skirt.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2.4);
  setColour(cr, palette::black, 0.45);
  spoke(cr, c, angle, capR + 0.6, r - 0.9);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.5);
  setColour(cr, palette::white);
  spoke(cr, c, angle, capR + 0.6, r - 0.9);
  cairo_stroke(cr);

  // Coloured cap with a soft dome highlight.
  {
    setColour(cr, palette::black, 0.45);
    circle(cr, c, c + 0.6, capR + 0.5);
    cairo_fill(cr);

    Pattern dome{cairo_pattern_create_radial(c - capR * 0.3, c - capR * 0.45, 0, c, c, capR * 1.15)};
    addStop(dome.get(), 0, shade(look.cap, 0.45));
    addStop(dome.get(), 0.45, look.cap);
    addStop(dome.get(), 1, shade(look.cap, -0.45));
    cairo_set_source(cr, dome.get());
    circle(cr, c, c, capR);
    cairo_fill(cr);

    litRing(cr, c, capR, capR - 0.3, 0.6,
            {{0, palette::white, 0.45}, {0.5, palette::white, 0}, {1, palette::black, 0.35}});
  }

  // Pointer continued on the cap, in whichever of black or white stands out against it.
  const double capLuma = 0.3 * look.cap.r + 0.59 * look.cap.g + 0.11 * look.cap.b;
  setColour(cr, capLuma > 0.6 ? hex(0x1a1a1a) : palette::white, 0.95);
  cairo_set_line_width(cr, 1.3);
  spoke(cr, c, angle, capR * 0.25, capR - 0.9);
  cairo_stroke(cr);
}

Surface renderKnobStrip(const KnobLook& look, int frames, int scale)
{
  return renderStrip(look.frame, frames, scale, false,
                     [&](cairo_t* cr, int k) { drawKnob(cr, look, k / static_cast<double>(frames - 1)); });
}

} // namespace korva::skin
