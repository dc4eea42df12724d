// The editor's images as the bundle ships them: names, scale variants, frame stacking, and
// frames that show what their value says.

#include "GoldenLayout.h"
#include "PngImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace korva::test
{
namespace
{

using golden::Strip;

// Checks the image files on disk by decoding them and comparing sizes, alpha and brightness with
// the golden layout tables. Most tests are parameterised by strip, and the suites instantiated at
// the end decide which strips each fixture receives. Pixel tests repeat at each scale, with limits
// that follow the image size. Two helpers reduce a frame to one number, the pointer's angle or the
// count of lit pixels, which the knob and switch tests then judge.
constexpr int scales[] = {1, 2, 3};

// The file names without the extension, as test names.
std::string testName(const Strip& s) { return std::string(s.file.substr(0, s.file.rfind('.'))); }

// The fixtures are empty; they exist as separate types so that each can be given its own list of
// strips.
class EveryImage : public testing::TestWithParam<Strip>
{
};
class ControlStrip : public testing::TestWithParam<Strip>
{
};
class KnobStrip : public testing::TestWithParam<Strip>
{
};
class SwitchStrip : public testing::TestWithParam<Strip>
{
};

TEST_P(EveryImage, ScaleVariantsAreExactMultiplesOfThePlainImage)
{
  const Strip strip = GetParam();
  const PngImage plain(resourcesDir / golden::scaledFile(strip.file, 1));
  ASSERT_TRUE(plain.loaded()) << golden::scaledFile(strip.file, 1);
  EXPECT_GT(plain.width(), 0);
  // frameHeight() divides as integers, so a remainder would shift the start of the later frames. A
  // 31-pixel strip of 2 frames, for example, leaves 1 over.
  EXPECT_EQ(plain.height() % strip.frames, 0) << "strip height in points must hold whole frames";
  for (int scale : {2, 3})
  {
    const PngImage variant(resourcesDir / golden::scaledFile(strip.file, scale));
    ASSERT_TRUE(variant.loaded()) << golden::scaledFile(strip.file, scale);
    EXPECT_EQ(variant.width(), scale * plain.width()) << golden::scaledFile(strip.file, scale);
    EXPECT_EQ(variant.height(), scale * plain.height()) << golden::scaledFile(strip.file, scale);
  }
}

TEST(Background, CoversTheEditorOpaquelyAtEveryScale)
{
  for (int scale : scales)
  {
    const PngImage bg(resourcesDir / golden::scaledFile(golden::background.file, scale));
    // Stops the test here on a failed load, since pixel() would otherwise compute addresses from a
    // null pointer.
    ASSERT_TRUE(bg.loaded());
    ASSERT_EQ(bg.width(), golden::background.frameWidth * scale);
    ASSERT_EQ(bg.height(), golden::background.frameHeight * scale);
    int seeThrough = 0;
    // Counting first gives one failure per scale instead of one per pixel.
    for (int y = 0; y < bg.height(); ++y)
      for (int x = 0; x < bg.width(); ++x)
        seeThrough += bg.pixel(x, y)[3] != 255;
    EXPECT_EQ(seeThrough, 0) << "at scale " << scale;
  }
}

TEST_P(ControlStrip, NoTwoFramesAlikeAtNeighboursOrEndsAndMiddle)
{
  const Strip strip = GetParam();
  for (int scale : scales)
  {
    const PngImage image(resourcesDir / golden::scaledFile(strip.file, scale));
    ASSERT_TRUE(image.loaded());
    for (int k = 0; k + 1 < strip.frames; ++k)
      EXPECT_FALSE(image.sameFrame(strip.frames, k, k + 1)) << "frames " << k << " and " << k + 1;
    // With two frames the loop above has already compared the only pair. With 101 frames this
    // compares 0, 50 and 100, which catches a strip that repeats itself further apart than
    // neighbours.
    if (strip.frames > 2)
    {
      const int last = strip.frames - 1, middle = strip.frames / 2;
      EXPECT_FALSE(image.sameFrame(strip.frames, 0, last));
      EXPECT_FALSE(image.sameFrame(strip.frames, 0, middle));
      EXPECT_FALSE(image.sameFrame(strip.frames, middle, last));
    }
  }
}

// The background's scale lies around each knob inside the control's rectangle, so the knob
// must leave that ring and the frame's corners clear.
TEST_P(KnobStrip, TransparentAroundTheKnobInEveryFrame)
{
  const Strip strip = GetParam();
  for (int scale : scales)
  {
    const PngImage image(resourcesDir / golden::scaledFile(strip.file, scale));
    ASSERT_TRUE(image.loaded());
    const int side = image.width(), frameHeight = image.frameHeight(strip.frames);
    // One centre value serves both axes below, which holds only for a square frame.
    ASSERT_EQ(side, frameHeight) << "knob frames are square";
    // For a side of 50 the centre is 25 and everything more than 20 pixels from it must be clear.
    // The 0.5 added to x and y measures from the middle of each pixel.
    const double clearFrom = 0.40 * side, centre = side / 2.0;
    int covered = 0;
    for (int k = 0; k < strip.frames; ++k)
      for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < side; ++x)
          if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > clearFrom)
            covered += image.pixel(x, k * frameHeight + y)[3] != 0;
    EXPECT_EQ(covered, 0) << "opaque pixels outside the knob at scale " << scale;
  }
}

// Angle, clockwise from straight up, at which the frame's ring through the pointer is brightest.
double pointerAngleDegrees(const PngImage& image, int frames, int frame)
{
  const int side = image.width();
  // The sampled ring at 0.29 of the side lies inside the 0.40 radius that the transparency test
  // allows the knob.
  const double centre = side / 2.0, radius = 0.29 * side;
  double bestAngle = 0;
  int bestBrightness = -1;
  // The range stops before 180 so that straight down is sampled once, as -180.
  for (int degree = -180; degree < 180; ++degree)
  {
    const double a = degree * std::numbers::pi / 180;
    // Sine drives x and negated cosine drives y because rows count downwards: 0 degrees samples
    // above the centre and 90 to its right.
    const int x = static_cast<int>(centre + radius * std::sin(a));
    const int y = static_cast<int>(centre - radius * std::cos(a));
    const std::uint8_t* p = image.pixel(x, frame * image.frameHeight(frames) + y);
    // Weighting by alpha gives a fully transparent pixel 0, whatever colour it stores.
    const int brightness = (p[0] + p[1] + p[2]) * p[3];
    // The strict comparison keeps the first of equally bright angles. Starting from -1 means a
    // wholly transparent ring yields -180.
    if (brightness > bestBrightness)
    {
      bestBrightness = brightness;
      bestAngle = degree;
    }
  }
  return bestAngle;
}

TEST_P(KnobStrip, FrameKPointsAtValueKOver100)
{
  struct Case
  {
    int frame;
    double degrees;
  };
  // The expected angle is -135 + 2.7 * frame, so frame 25 gives -67.5. The scan tries whole
  // degrees only, and the tolerance of 5 absorbs that rounding.
  constexpr Case cases[] = {{0, -135}, {25, -67.5}, {50, 0}, {75, 67.5}, {100, 135}};
  const Strip strip = GetParam();
  for (int scale : scales)
  {
    const PngImage image(resourcesDir / golden::scaledFile(strip.file, scale));
    ASSERT_TRUE(image.loaded());
    for (const Case& c : cases)
      EXPECT_NEAR(pointerAngleDegrees(image, strip.frames, c.frame), c.degrees, 5.0)
        << "frame " << c.frame << " at scale " << scale;
  }
}

// Pixels of a frame bright enough to read as lit: a glowing lamp or lettering.
int litPixels(const PngImage& image, int frames, int frame)
{
  int lit = 0;
  const int h = image.frameHeight(frames);
  for (int y = frame * h; y < (frame + 1) * h; ++y)
    for (int x = 0; x < image.width(); ++x)
    {
      const std::uint8_t* p = image.pixel(x, y);
      // Judging by the strongest channel lets a saturated colour count as lit: 220, 40, 40 passes
      // although its average is only 100.
      lit += p[3] >= 128 && std::max({p[0], p[1], p[2]}) >= 200;
    }
  return lit;
}

TEST_P(SwitchStrip, TopFrameIsOffAndBottomFrameIsLit)
{
  const Strip strip = GetParam();
  for (int scale : scales)
  {
    const PngImage image(resourcesDir / golden::scaledFile(strip.file, scale));
    ASSERT_TRUE(image.loaded());
    const int off = litPixels(image, strip.frames, 0), on = litPixels(image, strip.frames, 1);
    // The margin scales with area, as pixel counts do. With no lit pixels in the off frame, the on
    // frame needs more than 4 at scale 1 and more than 36 at scale 3.
    EXPECT_GT(on, 2 * off + 4 * scale * scale) << "at scale " << scale;
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the extension and its
// dot have to go.
const auto byFile = [](const auto& info) { return testName(info.param); };
INSTANTIATE_TEST_SUITE_P(Images, EveryImage, testing::ValuesIn(golden::strips), byFile);
// Starts at the second entry, so the first strip gets only the EveryImage checks from these
// suites.
INSTANTIATE_TEST_SUITE_P(Images, ControlStrip, testing::ValuesIn(golden::strips + 1, std::end(golden::strips)), byFile);
INSTANTIATE_TEST_SUITE_P(Images, KnobStrip, testing::ValuesIn(golden::knobStrips), byFile);
INSTANTIATE_TEST_SUITE_P(Images, SwitchStrip, testing::ValuesIn(golden::switchStrips), byFile);

} // namespace
} // namespace korva::test
