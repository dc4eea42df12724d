// `auhost editor` on the built bundle: screenshots at several zooms and screen scales checked
// pixel by pixel against the shipped images, mouse scripts and the changes the host heard,
// and what it does with bad scripts, missing files and no display.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <stb_image.h>

#include "GoldenLayout.h"
#include "GoldenParameters.h"
#include "HostTestSupport.h"

namespace
{

using namespace auhost::test;
namespace golden = korva::test::golden;

/** An RGBA picture read from a PNG file. */
struct Picture
{
  // Sizes are in pixels. rgba holds four bytes per pixel, row after row from the top, and stays
  // empty when the file can't be read.
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;

  // Decoding to four channels whatever the file holds lets at() step by four for an opaque PNG as
  // well as one with alpha. A failure isn't reported here, so callers test loaded() before they
  // read a pixel.
  explicit Picture(const fs::path& file)
  {
    // Receives the channel count stored in the file, which is not needed once four are asked for.
    int n = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (data)
      rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    // Also reached when the load failed; freeing a null pointer does nothing.
    stbi_image_free(data);
  }
  bool loaded() const { return !rgba.empty(); }
  // There is no range check: x and y must lie inside a loaded picture. The pointer leads into rgba
  // and is good only while the picture lives.
  const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

struct Colour
{
  // Channels run from 0 to 255. They are doubles so that sums over many pixels and averages
  // between whole values keep their fractions.
  double r = 0, g = 0, b = 0;
};

double colourDistance(const Colour& a, const Colour& b)
{
  // The mean absolute difference per channel, in steps of 0 to 255: (10, 20, 30) against (13, 20,
  // 27) gives (3 + 0 + 3) / 3 = 2. The tolerances below are in this unit.
  return (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b)) / 3.0;
}

/** The average colour of the screenshot's pixels whose centres lie in the design point
 *  (i, j), at `total` pixels per point. */
Colour shotCell(const Picture& shot, int i, int j, double total)
{
  // The first pixel p whose centre p + 0.5 is at or past c * total. At 1.5 pixels per point,
  // points 0, 1 and 2 start at pixels 0, 1 and 3, so they cover one and two pixels in turn. Each
  // point ends where the next begins, so no pixel is counted twice or left out.
  const auto first = [total](int c) { return static_cast<int>(std::ceil(c * total - 0.5)); };
  Colour sum;
  int n = 0;
  // The limits at shot.w and shot.h keep at() in range should the screenshot be smaller than the
  // design size calls for.
  for (int y = first(j); y < first(j + 1) && y < shot.h; ++y)
    for (int x = first(i); x < first(i + 1) && x < shot.w; ++x)
    {
      const unsigned char* p = shot.at(x, y);
      sum.r += p[0], sum.g += p[1], sum.b += p[2];
      ++n;
    }
  // A point with no pixel in the screenshot counts as black rather than dividing by zero.
  return n ? Colour{sum.r / n, sum.g / n, sum.b / n} : Colour{};
}

/** The average colour of design point (i, j) as a strip's frame composited over the
 *  background would show it: `top` is the frame's first pixel row in the strip, (x, y) the
 *  control's corner, both pictures at `scale` pixels per point. */
Colour expectedCell(const Picture& strip, int top, const Picture& bg, int x, int y, int i, int j, int scale)
{
  Colour sum;
  for (int v = 0; v < scale; ++v)
    for (int u = 0; u < scale; ++u)
    {
      // Frames are stacked downwards in the strip, so `top` picks the frame and the offset from
      // the control's corner picks the pixel. At scale 2, the point three to the right of x reads
      // columns 6 and 7.
      const unsigned char* f = strip.at((i - x) * scale + u, top + (j - y) * scale + v);
      const unsigned char* b = bg.at(i * scale + u, j * scale + v);
      // The strip's alpha is straight, not premultiplied, so each colour is weighted by it here
      // before the background's share is added.
      const double a = f[3] / 255.0;
      sum.r += f[0] * a + b[0] * (1 - a);
      sum.g += f[1] * a + b[1] * (1 - a);
      sum.b += f[2] * a + b[2] * (1 - a);
    }
  const double n = scale * scale;
  return {sum.r / n, sum.g / n, sum.b / n};
}

struct ControlRow
{
  std::string param; // its name for --set
  // All three are in the parameter's own units, such as dB or Hz, and not normalised.
  double value, min, max;
  std::string image; // the file's name without ".png"
  int frames;
  int x, y;
};

// Every control of the golden layout, each set away from its default where that shows a
// different frame.
std::vector<ControlRow> controlRows()
{
  // Keyed by parameter id. A control in the golden layout without an entry here makes shown.at()
  // below throw, so a new control needs a value in this table.
  const std::map<int, double> shown = {
    {korva::kAllBypass, 0},      {korva::kLFHFBypass, 1},   {korva::kLowMidBypass, 0}, {korva::kMidBypass, 1},
    {korva::kHighMidBypass, 0},  {korva::kOversampling, 1}, {korva::kTrim, 6},         {korva::kLowGain, -12},
    {korva::kLowFreq, 300},      {korva::kLowMidGain, -6},  {korva::kLowMidFreq, 50},  {korva::kLowMidQ, 2},
    {korva::kMidGain, 12},       {korva::kMidFreq, 1855},   {korva::kMidQ, 4},         {korva::kHighMidGain, -3},
    {korva::kHighMidFreq, 11.7}, {korva::kHighMidQ, 5},     {korva::kHighGain, 0},     {korva::kHighFreq, 9.3},
    {korva::kDrive, -18},
  };
  std::vector<ControlRow> rows;
  for (const golden::Control& c : golden::controls)
  {
    const golden::Param& p = golden::params[c.param];
    const std::string_view file = c.image.file;
    // Cutting at the last dot leaves the base name, to which shippedImage() adds the scale suffix
    // and the extension.
    rows.push_back({p.name, shown.at(c.param), p.minValue, p.maxValue, std::string(file.substr(0, file.rfind('.'))),
                    c.image.frames, c.x, c.y});
  }
  return rows;
}

// Built during static initialisation, so an exception from controlRows() would end the program
// before any test runs.
const std::vector<ControlRow> kControls = controlRows();

// Maps the value linearly onto the strip and rounds to the nearest frame. With 101 frames, 6 in a
// range of -12 to 12 is 0.75 of the way, and 75.5 is cut to frame 75. With two frames, 0 gives
// frame 0 and 1 gives frame 1. The clamp keeps a value outside the range on an end frame.
int expectedFrame(const ControlRow& c)
{
  const double v = (c.value - c.min) / (c.max - c.min);
  return std::clamp(static_cast<int>((c.frames - 1) * v + 0.5), 0, c.frames - 1);
}

fs::path shippedImage(const std::string& name, int scale)
{
  return fs::path(korvaBundle()) / "Contents" / "Resources" /
         (scale == 1 ? name + ".png" : name + "@" + std::to_string(scale) + "x.png");
}

struct ShotCase
{
  // Multiplied by the screen scale, this gives the screenshot's pixels per design point.
  double zoom;
  double screen;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case; without it the
// struct would be shown as raw bytes.
void PrintTo(const ShotCase& c, std::ostream* os) { *os << "zoom " << c.zoom << ", screen scale " << c.screen; }

class EditorScreenshot : public ::testing::TestWithParam<ShotCase>
{
};

// One screenshot serves two checks: the background is sampled between the controls, then every
// frame of each control's strip is scored against the place where it should be drawn. Scoring all
// the frames tells a wrong frame from a right one that is drawn badly.
TEST_P(EditorScreenshot, DrawsTheBackgroundAndEachControlsFrameWhereTheyBelong)
{
  const auto [zoom, screen] = GetParam();
  const double total = zoom * screen;
  // The screen scale alone picks the variant, and zoom has no part in it: zoom 2 on a scale 1
  // screen still takes the plain images and enlarges them.
  const int scale = static_cast<int>(std::ceil(screen)); // the image variant loaded
  const bool exact = total == scale;                     // variant pixels map one to one onto the screenshot's

  TempDir dir;
  std::vector<std::string> args = {"editor", korvaBundle(),        "--screenshot", (dir / "shot.png").string(),
                                   "--zoom", std::to_string(zoom), "--scale",      std::to_string(screen)};
  for (const ControlRow& c : kControls)
  {
    std::ostringstream set;
    // The stream writes the shortest form, such as 11.7 or 1855, where std::to_string would add
    // zeros up to six decimals.
    set << c.param << "=" << c.value;
    args.insert(args.end(), {"--set", set.str()});
  }
  const RunResult run = runAuhost(args, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A warning, for instance about an image that didn't load, fails the test even though the exit
  // code is 0.
  EXPECT_EQ(run.err, "");

  const Picture shot(dir / "shot.png");
  ASSERT_TRUE(shot.loaded());
  // The design size is 790 by 213 points. At 1.5 pixels per point the height of 319.5 rounds up to
  // 320.
  EXPECT_EQ(shot.w, std::lround(790 * total));
  EXPECT_EQ(shot.h, std::lround(213 * total));

  const Picture bg(shippedImage("BG", scale));
  ASSERT_TRUE(bg.loaded());
  // Exact variants must match to rounding; scaled ones to within what interpolation blurs.
  const double tolerance = exact ? 1.5 : 6.0;

  // The background, away from the controls and the zoom handle's corner.
  const auto underControl = [](int i, int j) {
    // Skips an 80 by 56 point box at each control's corner with two points more on every side, as
    // interpolation can carry a control's edge a little outside its box.
    for (const ControlRow& c : kControls)
      if (i >= c.x - 2 && i < c.x + 82 && j >= c.y - 2 && j < c.y + 58)
        return true;
    // The handle's corner is the last 22 by 22 points of the design.
    return i >= 768 && j >= 191;
  };
  double bgError = 0;
  int bgCells = 0;
  for (int j = 0; j < 213; j += 3)
    for (int i = 0; i < 790; i += 3)
      if (!underControl(i, j))
      {
        // With the background as both strip and backdrop, blending changes nothing whatever the
        // alpha, so expectedCell() returns the plain average of the background there.
        bgError += colourDistance(shotCell(shot, i, j, total), expectedCell(bg, 0, bg, 0, 0, i, j, scale));
        ++bgCells;
      }
  // Every third point each way makes 264 by 71, or 18744 cells, before the controls are taken out.
  // The floor keeps the average from resting on a handful of cells if underControl() leaves out
  // too much.
  ASSERT_GT(bgCells, 5000);
  EXPECT_LT(bgError / bgCells, tolerance) << "the background";

  for (const ControlRow& c : kControls)
  {
    SCOPED_TRACE(c.param);
    const Picture strip(shippedImage(c.image, scale));
    ASSERT_TRUE(strip.loaded());
    // The strip's width is one frame's width and its height is all the frames together, so only
    // the height is divided by the frame count.
    const int frameW = strip.w / scale, frameH = strip.h / scale / c.frames; // in points
    // How well each frame of the strip explains the control's region of the screenshot.
    std::vector<Colour> seen;
    for (int j = c.y; j < c.y + frameH; ++j)
      for (int i = c.x; i < c.x + frameW; ++i)
        seen.push_back(shotCell(shot, i, j, total));
    std::vector<double> errors;
    for (int k = 0; k < c.frames; ++k)
    {
      // In pixels of the strip, unlike frameH, which is in points: with frames 112 pixels high,
      // frame 3 starts at row 336.
      const int top = (strip.h / c.frames) * k;
      double sum = 0;
      // Walks `seen` in the order it was filled, row by row, so both pairs of loops must run
      // alike. The screenshot's averages are worked out once and reused for every frame.
      size_t cell = 0;
      for (int j = c.y; j < c.y + frameH; ++j)
        for (int i = c.x; i < c.x + frameW; ++i)
          sum += colourDistance(seen[cell++], expectedCell(strip, top, bg, c.x, c.y, i, j, scale));
      errors.push_back(sum / (frameW * frameH));
    }
    const int expected = expectedFrame(c);
    // Of equally good frames the first wins, so where two frames of a strip look the same the
    // lower index comes out.
    const int best = static_cast<int>(std::min_element(errors.begin(), errors.end()) - errors.begin());
    EXPECT_LT(errors[static_cast<size_t>(expected)], tolerance) << "frame " << expected;
    // Neighbouring frames of a knob differ so little that scaling can make the next one fit
    // slightly better, hence one frame of leeway. The two frames of a switch must be told apart at
    // any scale.
    if (exact || c.frames == 2)
      EXPECT_EQ(best, expected);
    else
      EXPECT_LE(std::abs(best - expected), 1) << "best frame " << best << ", expected " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(ZoomsAndScreenScales, EditorScreenshot,
                         ::testing::Values(ShotCase{1.0, 1}, ShotCase{1.5, 1}, ShotCase{2.0, 1}, ShotCase{1.0, 2},
                                           ShotCase{1.5, 2}, ShotCase{2.0, 2}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so zoom 1.5
                           // is written as 15, giving zoom15_scale1.
                           std::string name = "zoom" + std::to_string(static_cast<int>(info.param.zoom * 10)) +
                                              "_scale" + std::to_string(static_cast<int>(info.param.screen));
                           return name;
                         });

// A preset's editor size is only a record: the window is the design size at its zoom, so no
// band of black beside the picture and none of it cut off.
TEST(EditorScreenshot, APresetsEditorSizeGivesWayToTheDesignSizeAtItsZoom)
{
  struct Case
  {
    // What the preset claims, one point off the design size in one or both directions; shotW and
    // shotH are what must come out all the same.
    SInt32 width, height;
    Float32 zoom;
    int shotW, shotH;
  } cases[] = {{791, 213, 1.f, 790, 213}, {789, 214, 1.f, 790, 213}, {791, 212, 2.f, 1580, 426}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at zoom " + std::to_string(c.zoom));
    TempDir dir;
    writePreset(dir / "sized.aupreset", [&c](CFMutableDictionaryRef dict) {
      auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
      // The dictionary's data can't be changed in place, so a copy is patched and put back under
      // the same key. Only its first 12 bytes change; the rest of the state stays as it was.
      CFMutableDataRef bytes = CFDataCreateMutableCopy(nullptr, 0, data);
      UInt8* editor = CFDataGetMutableBytePtr(bytes); // width, height, zoom, little-endian
      std::memcpy(editor, &c.width, 4);
      std::memcpy(editor + 4, &c.height, 4);
      std::memcpy(editor + 8, &c.zoom, 4);
      CFDictionarySetValue(dict, CFSTR("data"), bytes);
      // Gives up the reference that came with the copy. It must come after CFDictionarySetValue,
      // when the dictionary holds its own.
      CFRelease(bytes);
    });
    const RunResult run = runAuhost({"editor", korvaBundle(), "--preset", (dir / "sized.aupreset").string(),
                                     "--screenshot", (dir / "shot.png").string()},
                                    dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture shot(dir / "shot.png");
    ASSERT_TRUE(shot.loaded());
    EXPECT_EQ(shot.w, c.shotW);
    EXPECT_EQ(shot.h, c.shotH);
    const Picture bg(shippedImage("BG", 1));
    // A window one point too wide would show its black band in this last column. Halfway down, the
    // sample stays clear of the zoom handle's corner.
    const unsigned char* corner = shot.at(shot.w - 1, shot.h / 2); // the background's right edge
    const unsigned char* shipped = bg.at(bg.w - 1, bg.h / 2);
    EXPECT_LT(colourDistance({corner[0] * 1.0, corner[1] * 1.0, corner[2] * 1.0},
                             {shipped[0] * 1.0, shipped[1] * 1.0, shipped[2] * 1.0}),
              6.0);
  }
}

// A newline at the end adds no empty last line, and empty text gives no lines at all, so callers
// check for that before front() or back().
std::vector<std::string> splitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Compares whole lines, so a change to 0 is not found in a change to 0.24.
bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(EditorEvents, ScriptActionsReachTheControlsAndTheHostHearsThem)
{
  TempDir dir;
  // A drag is relative to where the pointer is, and negative y is up. The full travel is 224
  // points, so 56 of them move Trim by a quarter of its 24 dB, from 0 to 6.
  writeFile(dir / "script.txt", "# Trim up by one frame height, a quarter of its travel\n"
                                "press 100 142\n"
                                "drag 0 -56\n"
                                "release\n"
                                "wait 2000   # the bubble fades\n"
                                "press 395 201  # oversampling\n"
                                "release\n"
                                "\n"
                                "dblclick 100 142\n"
                                "wheel 188 142 1\n"
                                "wheel 188 142 1 shift\n"
                                "press 146 56\n"
                                "drag 0 -56 shift\n"
                                "release\n"
                                "press 77 57 right\n"
                                "release right\n");
  const RunResult run = runAuhost(
    {"editor", korvaBundle(), "--screenshot", (dir / "shot.png").string(), "--events", (dir / "script.txt").string()},
    dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = splitLines(run.out);
  ASSERT_FALSE(lines.empty());
  // A line holds the event, the parameter's id, its quoted name and its value. Begin carries the
  // value from before the gesture's first change.
  EXPECT_EQ(lines.front(), "begin 0 \"Trim\" 0");
  EXPECT_TRUE(hasLine(lines, "change 0 \"Trim\" 6"));
  EXPECT_TRUE(hasLine(lines, "end 0 \"Trim\" 6"));
  EXPECT_TRUE(hasLine(lines, "change 21 \"Oversampling\" 1"));
  EXPECT_TRUE(hasLine(lines, "change 0 \"Trim\" 0"));         // the double-click's default
  // The wheel's steps add up: 24 / 100 = 0.24, then 24 / 1000 = 0.024 more makes 0.264.
  EXPECT_TRUE(hasLine(lines, "change 1 \"Low Gain\" 0.24"));  // a hundredth of 24 dB
  EXPECT_TRUE(hasLine(lines, "change 1 \"Low Gain\" 0.264")); // then a thousandth with Shift
  // The drag adds 270 / 4 / 10 = 6.75 Hz to the 110 Hz it started from. That this is the last line
  // also shows that the right press after it sent nothing.
  EXPECT_EQ(lines.back(), "end 2 \"Low Frequency\" 116.75");  // a tenth of a quarter of 270 Hz
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("\"All Bypass\""), std::string::npos) << "a right press changes nothing";
  EXPECT_TRUE(Picture(dir / "shot.png").loaded());
}

TEST(EditorEvents, ADoublePressHoldsTheKnobAndADragStartsAtTheDefault)
{
  TempDir dir;
  writeFile(dir / "script.txt", "dblpress 100 142  # Trim back to 0 dB, the button left down\n"
                                "drag 0 1          # one point down: a 224th of 24 dB\n"
                                "release\n");
  const RunResult run = runAuhost({"editor", korvaBundle(), "--set", "Trim=5.89", "--screenshot",
                                   (dir / "shot.png").string(), "--events", (dir / "script.txt").string()},
                                  dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The whole output is compared, so an extra or missing event fails too. The first click is a
  // gesture that changes nothing, ending at 5.89. The second press sets the default and keeps its
  // gesture open, so the drag counts from 0: -24 / 224 = -0.107143, with a single end at the
  // release.
  EXPECT_EQ(splitLines(run.out), (std::vector<std::string>{"begin 0 \"Trim\" 5.89", "end 0 \"Trim\" 5.89",
                                                           "begin 0 \"Trim\" 5.89", "change 0 \"Trim\" 0",
                                                           "change 0 \"Trim\" -0.107143", "end 0 \"Trim\" -0.107143"}));
}

TEST(EditorEvents, BadScriptsAreRefusedWithTheirLineAndNothingIsWritten)
{
  struct Case
  {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
    {"press 10 10\nclick 10 10\n", "script.txt:2: unknown action 'click'"},
    {"press 10\n", "script.txt:1: 'press X Y' needs 2 numbers"},
    {"wheel 10 ten 1\n", "script.txt:1: 'ten' is not a number"},
    {"press 10 10 nan\n", "script.txt:1: unknown modifier 'nan'"},
    {"press 10 10 meta\n", "script.txt:1: unknown modifier 'meta'"},
    {"press 10 1e300\n", "script.txt:1: coordinates lie within"},
    {"wait -5\n", "script.txt:1: a wait lasts 0 to 60000 ms"},
    {"wait 60000\nwait 60000\nwait 60000\nwait 60000\nwait 60000\nwait 60000\nwait 60000\nwait 60000\nwait 60000\n"
     "wait 60000\nwait 1\n",
     "script.txt:11: the waits add up"},
    {"drag 1 1\n", "script.txt:1: drag needs the button down"},
    {"press 1 1\npress 2 2\n", "script.txt:2: the button is already down"},
    {"dblpress 1 1\ndblclick 2 2\n", "script.txt:2: the button is already down"},
    {"release\n", "script.txt:1: release needs the button down"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.script);
    TempDir dir;
    writeFile(dir / "script.txt", c.script);
    const RunResult run = runAuhost(
      {"editor", korvaBundle(), "--screenshot", (dir / "shot.png").string(), "--events", (dir / "script.txt").string()},
      dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One newline means the message is a single line, with no further errors after the first.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
  }

  TempDir dir;
  // 2 MiB of '#' would be one long comment if it were read, so the size alone is what gets it
  // refused.
  writeFile(dir / "big.txt", std::string(2 << 20, '#'));
  const RunResult big = runAuhost(
    {"editor", korvaBundle(), "--screenshot", (dir / "shot.png").string(), "--events", (dir / "big.txt").string()},
    dir);
  EXPECT_EQ(big.exitCode, 1);
  EXPECT_NE(big.err.find("is larger than 1024 KiB"), std::string::npos) << big.err;
  const RunResult missing = runAuhost(
    {"editor", korvaBundle(), "--screenshot", (dir / "shot.png").string(), "--events", (dir / "none.txt").string()},
    dir);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open the events file"), std::string::npos) << missing.err;
}

TEST(EditorCommand, OpensWithoutMissingFilesAndNamesThemInOneWarning)
{
  TempDir dir;
  const fs::path copy = dir / "KORVA.component";
  // Files are removed from a copy, so the built bundle stays whole for the other tests.
  fs::copy(korvaBundle(), copy, fs::copy_options::recursive);
  // All three sizes of the background go, so that no other variant can stand in for it. The
  // warning still names just BG.png, the one wanted at the default scale.
  for (const char* name : {"BG.png", "BG@2x.png", "BG@3x.png", "Roboto-Regular.ttf"})
    fs::remove(copy / "Contents" / "Resources" / name);
  ScopedEnv home("HOME", (dir / "home").c_str()); // nothing in a Music folder either

  const RunResult run = runAuhost({"editor", copy.string(), "--screenshot", (dir / "shot.png").string()}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "auhost: warning: the editor could not load BG.png, Roboto-Regular.ttf; it opens without them\n");
  const Picture shot(dir / "shot.png");
  // The window keeps the design size even with no background picture to take it from.
  EXPECT_EQ(shot.w, 790);
  EXPECT_EQ(shot.h, 213);
}

TEST(EditorCommand, RefusesBadOptionsAndAMissingDisplay)
{
  TempDir dir;
  struct Case
  {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string shot = (dir / "shot.png").string();
  // Options that are out of range or don't go together exit with 2; a parameter or a bundle that
  // can't be found exits with 1.
  const Case cases[] = {
    {{"editor", korvaBundle(), "--screenshot", shot, "--zoom", "3"}, 2, "--zoom takes a number from 0.5 to 2"},
    {{"editor", korvaBundle(), "--screenshot", shot, "--scale", "0.5"}, 2, "--scale takes a number from 1 to 3"},
    {{"editor", korvaBundle(), "--screenshot", shot, "--exit-screenshot", shot},
     2,
     "--exit-screenshot goes with a window"},
    {{"editor", korvaBundle(), "--screenshot", shot, "--set", "Nope=1"}, 1, "Nope"},
    {{"editor", (dir / "none.component").string(), "--screenshot", shot}, 1, "none.component"},
  };
  for (const Case& c : cases)
  {
    const RunResult run = runAuhost(c.args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Every case above names the same screenshot path, so one look at the end covers them all.
  EXPECT_FALSE(fs::exists(shot));

  {
    // Without --screenshot the editor opens a window and so needs a display. Each block limits its
    // DISPLAY setting to one run.
    ScopedEnv display("DISPLAY", nullptr);
    const RunResult run = runAuhost({"editor", korvaBundle()}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no X display: DISPLAY is not set"), std::string::npos) << run.err;
  }
  {
    // Here DISPLAY is set but no server is expected to answer, which must give a different message
    // from the unset case.
    ScopedEnv display("DISPLAY", ":4093");
    const RunResult run = runAuhost({"editor", korvaBundle()}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open the X display ':4093'"), std::string::npos) << run.err;
  }
}

} // namespace
