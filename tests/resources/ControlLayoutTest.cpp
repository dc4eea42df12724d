// The control rectangles that the images give the editor's layout: one frame of each image
// with its top-left corner at the layout's point, all inside the 790 by 213 editor and
// none over another.

#include "GoldenLayout.h"
#include "PngImage.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace korva::test
{
namespace
{

constexpr int editorWidth = golden::background.frameWidth, editorHeight = golden::background.frameHeight;

struct Rect
{
  int order;
  int left, top, right, bottom;
};

// One frame of the plain (scale 1) image, in points, at the control's corner.
std::vector<Rect> controlRects()
{
  std::vector<Rect> rects;
  int order = 0;
  for (const golden::Control& c : golden::controls)
  {
    const PngImage image(resourcesDir / golden::scaledFile(c.image.file, 1));
    EXPECT_TRUE(image.loaded()) << c.image.file;
    rects.push_back({++order, c.x, c.y, c.x + image.width(), c.y + image.frameHeight(c.image.frames)});
  }
  return rects;
}

TEST(ControlLayout, EveryControlLiesWhollyInsideTheEditor)
{
  for (const Rect& r : controlRects())
  {
    EXPECT_GT(r.right, r.left) << "control " << r.order;
    EXPECT_GT(r.bottom, r.top) << "control " << r.order;
    EXPECT_GE(r.left, 0) << "control " << r.order;
    EXPECT_GE(r.top, 0) << "control " << r.order;
    EXPECT_LE(r.right, editorWidth) << "control " << r.order;
    EXPECT_LE(r.bottom, editorHeight) << "control " << r.order;
  }
}

TEST(ControlLayout, NoTwoControlsOverlap)
{
  const std::vector<Rect> rects = controlRects();
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t j = i + 1; j < rects.size(); ++j)
    {
      const Rect& a = rects[i];
      const Rect& b = rects[j];
      const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << "controls " << a.order << " and " << b.order;
    }
}

} // namespace
} // namespace korva::test
