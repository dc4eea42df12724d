// The control rectangles that the images give the editor's layout: one frame of each image
// with its top-left corner at the layout's point, all inside the 790 by 213 editor and
// none over another.

#include "PngImage.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace korva::test
{
namespace
{

struct Control
{
  int order;
  std::string_view image;
  int frames;
  int x, y;
};

// Attach order, image, frames and top-left corner of every switch and knob.
constexpr Control controls[] = {
  {1, "BUTTON", 2, 63, 43},    {2, "BUTTON", 2, 711, 133},   {3, "BUTTON", 2, 269, 43},    {4, "BUTTON", 2, 409, 133},
  {5, "BUTTON", 2, 547, 43},   {6, "OVER", 2, 355, 191},     {7, "RED", 101, 72, 114},     {8, "WHITE", 101, 160, 114},
  {9, "BLUE", 101, 118, 28},   {10, "WHITE", 101, 250, 114}, {11, "BLUE", 101, 300, 28},   {12, "BLUE", 101, 209, 28},
  {13, "WHITE", 101, 390, 21}, {14, "BLUE", 101, 439, 118},  {15, "BLUE", 101, 349, 118},  {16, "WHITE", 101, 530, 114},
  {17, "BLUE", 101, 578, 28},  {18, "BLUE", 101, 487, 28},   {19, "WHITE", 101, 625, 114}, {20, "BLUE", 101, 669, 28},
  {21, "REDM", 101, 23, 129},
};

constexpr int editorWidth = 790, editorHeight = 213;

struct Rect
{
  int order;
  int left, top, right, bottom;
};

// One frame of the plain (scale 1) image, in points, at the control's corner.
std::vector<Rect> controlRects()
{
  std::vector<Rect> rects;
  for (const Control& c : controls)
  {
    const PngImage image(resourcesDir / imageFile(c.image, 1));
    EXPECT_TRUE(image.loaded()) << c.image;
    rects.push_back({c.order, c.x, c.y, c.x + image.width(), c.y + image.frameHeight(c.frames)});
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
