// Loading film strips: which scale variant is taken, the shared cache, and the empty bitmap
// for anything that cannot be loaded.
#include "GraphicsTestSupport.h"
#include "IControls.h"

using namespace iplug::igraphics::test;

namespace
{

uint32_t Grey(int) { return 0xFF808080u; }

class Bitmaps : public EditorFixture
{
protected:
  /** Writes NAME.png (8 by 6 points) at each scale in `scales`. */
  void WriteVariants(const std::string& stem, std::initializer_list<int> scales)
  {
    for (int s : scales)
      WriteStrip(bundle.Resources() / (s == 1 ? stem + ".png" : stem + "@" + std::to_string(s) + "x.png"), 8, 6, 1, s,
                 &Grey);
  }
};

TEST_F(Bitmaps, VariantsAreSearchedInTheOrderOfTheTargetScale)
{
  IGraphics& g = Open(nullptr);
  struct Case
  {
    std::initializer_list<int> present;
    int target;
    int expected;
  } cases[] = {
    {{1, 2, 3}, 1, 1}, {{1, 2, 3}, 2, 2}, {{1, 2, 3}, 3, 3}, {{2, 3}, 1, 3}, {{2}, 1, 2},
    {{1, 3}, 2, 3},    {{1}, 2, 1},       {{1, 2}, 3, 2},    {{1}, 3, 1},
  };
  int n = 0;
  for (const Case& c : cases)
  {
    std::string stem = "V";
    stem += std::to_string(n++);
    WriteVariants(stem, c.present);
    const IBitmap b = g.LoadBitmap((stem + ".png").c_str(), 1, false, c.target);
    ASSERT_TRUE(b.IsValid()) << stem;
    EXPECT_EQ(b.GetScale(), c.expected) << stem << " target " << c.target;
    // Sizes in points whatever variant was found.
    EXPECT_EQ(b.W(), 8) << stem;
    EXPECT_EQ(b.H(), 6) << stem;
  }
}

TEST_F(Bitmaps, TargetZeroIsTheScreenScaleRoundedUp)
{
  WriteVariants("S", {1, 2, 3});
  IGraphics& g = Open(nullptr);
  g.SetScreenScale(1.5f);
  EXPECT_EQ(g.LoadBitmap("S.png", 1, false, 0).GetScale(), 2);
  g.SetScreenScale(3.f);
  EXPECT_EQ(g.LoadBitmap("S.png", 1, false, 0).GetScale(), 3);
}

TEST_F(Bitmaps, OneDecodePerNameAndScale)
{
  WriteVariants("C", {1});
  WriteStrip(bundle.Resources() / "T@3x.png", 4, 4, 1, 3, &Grey);
  IGraphics& g = Open(nullptr);

  const IBitmap first = g.LoadBitmap("C.png", 2);
  const IBitmap second = g.LoadBitmap("C.png", 101);
  EXPECT_EQ(first.GetAPIBitmap(), second.GetAPIBitmap());
  EXPECT_EQ(second.N(), 101); // each bitmap keeps the frame count asked for

  // Served from the cache once decoded: the file is no longer needed.
  fs::remove(bundle.Resources() / "C.png");
  EXPECT_EQ(g.LoadBitmap("C.png").GetAPIBitmap(), first.GetAPIBitmap());

  // Found at 3 for target 2: the image cached under scale 3 is shared by later loads at 3.
  const IBitmap t2 = g.LoadBitmap("T.png", 1, false, 2);
  const IBitmap t3 = g.LoadBitmap("T.png", 1, false, 3);
  EXPECT_EQ(t2.GetScale(), 3);
  EXPECT_EQ(t2.GetAPIBitmap(), t3.GetAPIBitmap());

  // Another editor of the same bundle shares the decoded image.
  TestDelegate other;
  IGraphicsLinux g2(other, 790, 213, 60, 1.f);
  g2.SetBundleID(bundle.ID().c_str());
  EXPECT_EQ(g2.LoadBitmap("C.png").GetAPIBitmap(), first.GetAPIBitmap());
}

TEST_F(Bitmaps, AnythingUnloadableGivesAnEmptyBitmapAndAControlOfNoSize)
{
  WriteText(bundle.Resources() / "GARBAGE.png", "not a png at all");
  WriteStrip(bundle.Resources() / "PIC.gif", 4, 4, 1, 1, &Grey); // a PNG in disguise: the extension decides
  WriteStrip(bundle.Resources() / "NOEXT", 4, 4, 1, 1, &Grey);
  IGraphics& g = Open(nullptr);

  for (const char* name : {"MISSING.png", "GARBAGE.png", "PIC.gif", "NOEXT", "", "../x.png"})
  {
    const IBitmap b = g.LoadBitmap(name, 101);
    EXPECT_FALSE(b.IsValid()) << name;
    EXPECT_EQ(b.W(), 0) << name;
    EXPECT_EQ(b.H(), 0) << name;
    EXPECT_EQ(b.N(), 0) << name;
  }
  EXPECT_FALSE(g.LoadBitmap(nullptr).IsValid());

  // A knob made from it has no size, draws nothing and ignores drags; the editor still draws.
  IControl* knob = g.AttachControl(new IBKnobControl(10.f, 10.f, g.LoadBitmap("MISSING.png", 101), 0));
  EXPECT_TRUE(knob->GetRECT().IsDegenerate());
  g.OnMouseDown(10.f, 10.f, IMouseMod(true));
  g.OnMouseDrag(10.f, 0.f, 0.f, -10.f, IMouseMod(true));
  g.OnMouseUp(10.f, 0.f, IMouseMod(true));
  EXPECT_EQ(knob->GetValue(), 0.0);
  UI().OnViewTick();
  EXPECT_EQ(PixelAt(UI().GetView()->GetBackingSurface(), 10, 10), 0xFF000000u);
}

TEST_F(Bitmaps, JpegIsLoadedByItsLowerCasedExtension)
{
  const fs::path file = bundle.Resources() / "PHOTO.JPEG";
  fs::create_directories(file.parent_path());
  std::vector<unsigned char> rgb(6 * 4 * 3, 200);
  ASSERT_TRUE(stbi_write_jpg(file.c_str(), 6, 4, 3, rgb.data(), 90));
  IGraphics& g = Open(nullptr);
  const IBitmap b = g.LoadBitmap(file.c_str());
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.W(), 6);
  EXPECT_EQ(b.H(), 4);
}

} // namespace
