// Knob film strips: of N frames, frame k shows the knob at normalised value k / (N - 1).
#pragma once

#include "canvas.hpp"

namespace korva::skin
{

struct KnobLook
{
  Size frame;
  Rgb cap;
};

// One frame, origin at the frame's top-left; everything outside the knob stays transparent
// so that the background's scale shows around it.
void drawKnob(cairo_t* cr, const KnobLook& look, double normalised);

Surface renderKnobStrip(const KnobLook& look, int frames, int scale);

} // namespace korva::skin
