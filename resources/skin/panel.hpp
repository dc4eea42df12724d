// The background: a 790 by 213 point front panel with the lettering and scales for every
// control, placed around the control rectangles so that no legend lies under a control.
#pragma once

#include "canvas.hpp"
#include "fonts.hpp"

namespace korva::skin
{

void drawPanel(cairo_t* cr, const Fonts& fonts);
Surface renderPanel(const Fonts& fonts, int scale);

} // namespace korva::skin
