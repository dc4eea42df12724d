// Knob film strips: 101 frames, frame k the knob at normalised value k/100.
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

Surface renderKnobStrip(const KnobLook& look, int scale);

} // namespace korva::skin
