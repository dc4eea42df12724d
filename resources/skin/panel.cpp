#include "panel.hpp"

#include "palette.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korva::skin
{

namespace
{

// The panel's lettering around each control: the word under it, and for a knob the ends of
// its parameter's range and, above it, the centre value of a range around zero or else the
// parameter's unit. The controls' places come from the editor's control table.
struct Caption
{
  EParams param;
  std::string_view text;
};

constexpr Caption captions[] = {
  {kTrim, "TRIM"},        {kLowGain, "GAIN"},          {kLowFreq, "FREQ"},
  {kLowMidGain, "GAIN"},  {kLowMidFreq, "FREQ"},       {kLowMidQ, "Q"},
  {kMidGain, "GAIN"},     {kMidFreq, "FREQ"},          {kMidQ, "Q"},
  {kHighMidGain, "GAIN"}, {kHighMidFreq, "FREQ"},      {kHighMidQ, "Q"},
  {kHighGain, "GAIN"},    {kHighFreq, "FREQ"},         {kDrive, "DRIVE"},
  {kAllBypass, "EQ IN"},  {kLFHFBypass, "SHELVES IN"}, {kLowMidBypass, "IN"},
  {kMidBypass, "IN"},     {kHighMidBypass, "IN"},      {kOversampling, "OVERSAMPLING"},
};

std::string_view captionOf(EParams param)
{
  for (const Caption& c : captions)
    if (c.param == param)
      return c.text;
  throw std::logic_error("no caption for parameter " + std::to_string(param));
}

// A range end as the panel prints it: a true minus sign, a plus on the upper end of a range
// around zero, thousands as "k" (2500 is "2.5k"), the shortest digits that give the value.
std::string rangeNumber(double value, bool aroundZero)
{
  const double magnitude = std::abs(value);
  const bool thousands = magnitude >= 1000;
  char digits[32];
  const std::to_chars_result written =
    std::to_chars(digits, digits + sizeof digits, thousands ? magnitude / 1000 : magnitude);
  std::string text = value < 0 ? "\u2212" : aroundZero && value > 0 ? "+" : "";
  return text.append(digits, written.ptr).append(thousands ? "k" : "");
}

// Units of measure keep their symbol's case (Hz, kHz); a word such as "Oct" is lettered in
// capitals like the rest of the panel.
std::string unitLettering(std::string_view label)
{
  std::string text(label);
  if (!label.ends_with("Hz"))
    for (char& c : text)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct KnobLegend
{
  double x, y;
  Size frame;
  std::string_view name;
  std::string minimum, maximum;
  std::string top; // centre value or unit, above the knob
};

KnobLegend knobLegend(const ControlRow& row)
{
  const ParamSpec* spec = FindParamSpec(row.param);
  if (!spec)
    throw std::logic_error("no parameter " + std::to_string(row.param));
  const bool aroundZero = spec->minValue < 0 && spec->maxValue > 0;
  return {row.x,
          row.y,
          frameOf(row.image),
          captionOf(row.param),
          rangeNumber(spec->minValue, aroundZero),
          rangeNumber(spec->maxValue, aroundZero),
          aroundZero ? rangeNumber((spec->minValue + spec->maxValue) / 2, false) : unitLettering(spec->label)};
}

// Each band's area: its title centred over the top edge between two dividers. A divider
// runs down between the upper row of knobs at xTop and the lower row at xBottom, with a
// dog-leg through the gap between the rows.
struct Section
{
  std::string_view title;
  double left, right;
};
constexpr Section sections[] = {
  {"LOW", 104, 191}, {"LOW MID", 191, 373}, {"MID", 373, 466}, {"HIGH MID", 466, 651}, {"HIGH", 651, 766},
};
struct Divider
{
  double xTop, xBottom;
};
constexpr Divider dividers[] = {{104, 144}, {191, 233}, {373, 327}, {466, 512}, {651, 605}};

constexpr double titleLine = 10.5;
constexpr double rowGapTop = 88, rowGapBottom = 110;
constexpr double dividerEnd = 188;

constexpr double earWidth = 17;

// Small deterministic generator for the brushed grain (same output on every machine).
class Grain
{
public:
  double next() // uniform in [0, 1)
  {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

void brushedMetal(cairo_t* cr, double x, double w, Rgb base, Grain& grain)
{
  const double h = panelSize.height;
  Pattern sheen{cairo_pattern_create_linear(0, 0, 0, h)};
  addStop(sheen.get(), 0, shade(base, 0.06));
  addStop(sheen.get(), 0.5, base);
  addStop(sheen.get(), 1, shade(base, -0.18));
  cairo_set_source(cr, sheen.get());
  cairo_rectangle(cr, x, 0, w, h);
  cairo_fill(cr);

  cairo_set_line_width(cr, 0.5);
  for (double y = 0.25; y < h; y += 0.5)
  {
    const double v = grain.next();
    setColour(cr, v < 0.5 ? palette::black : palette::white, std::abs(v - 0.5) * 0.07);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w, y);
    cairo_stroke(cr);
  }
  const int streaks = static_cast<int>(w * 1.2);
  for (int i = 0; i < streaks; ++i)
  {
    const double sx = x + grain.next() * w, sy = grain.next() * h, len = 10 + grain.next() * 120;
    const bool light = grain.next() < 0.5;
    setColour(cr, light ? palette::white : palette::black, 0.025 + grain.next() * 0.03);
    cairo_set_line_width(cr, 0.3 + grain.next() * 0.4);
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, sx + len, sy);
    cairo_stroke(cr);
  }
}

void screw(cairo_t* cr, double cx, double cy, double slotAngle)
{
  const double r = 4.3;
  setColour(cr, palette::black, 0.55);
  circle(cr, cx, cy + 0.6, r + 0.9);
  cairo_fill(cr);

  Pattern head{cairo_pattern_create_radial(cx - 1.4, cy - 1.8, 0.3, cx, cy, r)};
  addStop(head.get(), 0, hex(0xeef0f2));
  addStop(head.get(), 0.55, hex(0xa3a7ad));
  addStop(head.get(), 1, hex(0x55595f));
  cairo_set_source(cr, head.get());
  circle(cr, cx, cy, r);
  cairo_fill(cr);

  // Cross recess, turned to where the screw happened to stop.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, slotAngle);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 1.2);
  setColour(cr, hex(0x202225));
  for (double a : {0.0, std::numbers::pi / 2})
  {
    cairo_move_to(cr, -2.4 * std::cos(a), -2.4 * std::sin(a));
    cairo_line_to(cr, 2.4 * std::cos(a), 2.4 * std::sin(a));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void ears(cairo_t* cr, Grain& grain)
{
  const double h = panelSize.height, right = panelSize.width - earWidth;
  for (double x : {0.0, right})
  {
    brushedMetal(cr, x, earWidth, shade(palette::panel, 0.1), grain);
  }
  // Folds between the ears and the front.
  for (double x : {earWidth, right})
  {
    setColour(cr, palette::black, 0.65);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, h);
    cairo_stroke(cr);
    setColour(cr, palette::white, 0.12);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, x + 0.75, 0);
    cairo_line_to(cr, x + 0.75, h);
    cairo_stroke(cr);
  }
  const double cxLeft = earWidth / 2, cxRight = right + earWidth / 2;
  screw(cr, cxLeft, 21, 0.3);
  screw(cr, cxLeft, h - 21, 1.1);
  screw(cr, cxRight, 21, 0.75);
  screw(cr, cxRight, h - 21, 0.1);
}

void panelEdges(cairo_t* cr)
{
  const double w = panelSize.width, h = panelSize.height;
  setColour(cr, palette::white, 0.16);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, 0, 0.5);
  cairo_line_to(cr, w, 0.5);
  cairo_stroke(cr);
  setColour(cr, palette::black, 0.7);
  cairo_move_to(cr, 0, h - 0.5);
  cairo_line_to(cr, w, h - 0.5);
  cairo_stroke(cr);
}

// Silk-screened lines: section titles with rules either side, and the dividers.
void sectionFrames(cairo_t* cr, const Fonts& fonts)
{
  const TextStyle titleStyle{fonts.medium(), 7.5, 1.3};
  cairo_set_line_width(cr, 0.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  for (const Section& s : sections)
  {
    const double centre = (s.left + s.right) / 2;
    const double half = textWidth(cr, titleStyle, s.title) / 2 + 5;
    setColour(cr, palette::ink, 0.45);
    cairo_move_to(cr, s.left + 4, titleLine);
    cairo_line_to(cr, centre - half, titleLine);
    cairo_move_to(cr, centre + half, titleLine);
    cairo_line_to(cr, s.right - 4, titleLine);
    cairo_stroke(cr);
    setColour(cr, palette::ink);
    drawText(cr, titleStyle, s.title, centre, titleLine + 2.7, Align::centre);
  }

  setColour(cr, palette::ink, 0.45);
  for (const Divider& d : dividers)
  {
    cairo_move_to(cr, d.xTop, titleLine + 4);
    cairo_line_to(cr, d.xTop, rowGapTop);
    cairo_line_to(cr, d.xBottom, rowGapBottom);
    cairo_line_to(cr, d.xBottom, dividerEnd);
    cairo_stroke(cr);
  }
}

void knobScale(cairo_t* cr, const Fonts& fonts, const KnobLegend& k)
{
  const double cx = k.x + k.frame.width / 2.0, cy = k.y + k.frame.height / 2.0;
  const double r = knobRadius(k.frame.width);
  const double inner = r + 2.6, majorOuter = r + 6.0, minorOuter = r + 4.6;

  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  setColour(cr, palette::ink, 0.9);
  constexpr int ticks = 21;
  for (int i = 0; i < ticks; ++i)
  {
    const bool major = i % 2 == 0;
    const bool centre = i == ticks / 2;
    const double a = knobAngle(i / (ticks - 1.0));
    const double dx = std::sin(a), dy = -std::cos(a);
    const double outer = major ? majorOuter : minorOuter;
    cairo_set_line_width(cr, centre ? 1.1 : major ? 0.8 : 0.5);
    cairo_move_to(cr, cx + dx * inner, cy + dy * inner);
    cairo_line_to(cr, cx + dx * outer, cy + dy * outer);
    cairo_stroke(cr);
  }

  // End values just outside the end ticks, tucked below and outward.
  const TextStyle numbers{fonts.regular(), 6.0, 0.1};
  const double corner = majorOuter * std::numbers::sqrt2 / 2;
  const double numberBaseline = cy + corner + 4.9;
  drawText(cr, numbers, k.minimum, cx - corner + 1.2, numberBaseline, Align::right);
  drawText(cr, numbers, k.maximum, cx + corner - 1.2, numberBaseline, Align::left);
  drawText(cr, numbers, k.top, cx, cy - majorOuter - 1.4, Align::centre);

  drawText(cr, {fonts.medium(), 7.0, 0.9}, k.name, cx, k.y + k.frame.height + 8.0, Align::centre);
}

void switchLegend(cairo_t* cr, const Fonts& fonts, const ControlRow& row)
{
  const Size frame = frameOf(row.image);
  setColour(cr, palette::ink);
  drawText(cr, {fonts.medium(), 6.5, 0.8}, captionOf(row.param), row.x + frame.width / 2.0, row.y + frame.height + 7.5,
           Align::centre);
}

// The oversampling switch's word sits to its left, on its middle.
void oversamplingLegend(cairo_t* cr, const Fonts& fonts, const ControlRow& row)
{
  const Size frame = frameOf(row.image);
  setColour(cr, palette::ink);
  drawText(cr, {fonts.medium(), 6.5, 0.8}, captionOf(row.param), row.x - 6, row.y + frame.height / 2.0 + 2.3,
           Align::right);
}

void branding(cairo_t* cr, const Fonts& fonts)
{
  setColour(cr, palette::ink);
  drawText(cr, {fonts.bold(), 17.0, 2.2}, "KORVA", 25, 29, Align::left);
  setColour(cr, palette::ink, 0.75);
  drawText(cr, {fonts.medium(), 5.6, 1.45}, "EQUALISER", 26, 38, Align::left);

  setColour(cr, palette::ink, 0.6);
  drawText(cr, {fonts.medium(), 6.0, 1.6}, "VORNHALDE", panelSize.width - earWidth - 26, 204, Align::right);
}

} // namespace

void drawPanel(cairo_t* cr, const Fonts& fonts)
{
  Grain grain;
  brushedMetal(cr, 0, panelSize.width, palette::panel, grain);
  ears(cr, grain);
  panelEdges(cr);

  sectionFrames(cr, fonts);
  for (const ControlRow& row : kControls)
    if (row.kind == EControlKind::kKnob)
      knobScale(cr, fonts, knobLegend(row));
  for (const ControlRow& row : kControls)
    if (row.kind == EControlKind::kSwitch && row.param != kOversampling)
      switchLegend(cr, fonts, row);
  for (const ControlRow& row : kControls)
    if (row.param == kOversampling)
      oversamplingLegend(cr, fonts, row);

  branding(cr, fonts);
}

Surface renderPanel(const Fonts& fonts, int scale)
{
  return renderStrip(panelSize, 1, scale, true, [&](cairo_t* cr, int) { drawPanel(cr, fonts); });
}

} // namespace korva::skin
