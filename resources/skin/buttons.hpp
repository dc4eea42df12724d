// Two-frame switch strips: top frame off (value 0), bottom frame on (value 1).
#pragma once

#include "canvas.hpp"
#include "fonts.hpp"

namespace korva::skin
{

// Section switch: a round illuminated push button, its amber lens dark when off, lit when on.
void drawSectionButton(cairo_t* cr, bool on);
Surface renderSectionButtonStrip(int scale);

// Oversampling switch: a wide push button with a lamp and a "2x" legend.
void drawOversamplingButton(cairo_t* cr, const Fonts& fonts, bool on);
Surface renderOversamplingStrip(const Fonts& fonts, int scale);

} // namespace korva::skin
