// Shared test support for the graphics layer: temporary folders and bundles, film strips
// written as PNG files, a recording editor delegate, pixel access, and the manual clock.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <CoreFoundation/CFRunLoopManualClock.h>
#include <CoreFoundation/CoreFoundation.h>

#include "IGEditorDelegate.h"
#include "IGraphicsLinux.h"
#include "IGraphicsLinuxView.h"

namespace iplug::igraphics::test
{

namespace fs = std::filesystem;
// So that a test's `using namespace iplug::igraphics::test` brings the layers' names too.
using namespace iplug;
using namespace iplug::igraphics;

/** A folder that is removed with everything in it at the end of its scope. */
class TempDir
{
public:
  TempDir()
  {
    std::string pattern = (fs::temp_directory_path() / "korva-igraphics-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    mPath = made ? fs::path(made) : fs::path();
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return mPath; }

private:
  fs::path mPath;
};

inline void WriteText(const fs::path& file, const std::string& text)
{
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

/** A solid colour as 0xAARRGGBB. */
using FrameColour = std::function<uint32_t(int frame)>;

/** A strip of `frames` frames of w by h points, stacked vertically, written at `scale` pixels
 *  per point; frame k filled with colour(k). */
inline void WriteStrip(const fs::path& file, int w, int h, int frames, int scale, const FrameColour& colour)
{
  fs::create_directories(file.parent_path());
  const int pw = w * scale;
  const int ph = h * scale * frames;
  std::vector<unsigned char> rgba(static_cast<size_t>(pw) * ph * 4);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
    {
      const uint32_t c = colour(y / (h * scale));
      unsigned char* p = &rgba[(static_cast<size_t>(y) * pw + x) * 4];
      p[0] = (c >> 16) & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = c & 0xFF;
      p[3] = (c >> 24) & 0xFF;
    }
  ASSERT_TRUE(stbi_write_png(file.c_str(), pw, ph, 4, rgba.data(), pw * 4));
}

/** Frame k of a 101-frame strip: red = k, green = 255 - k. */
inline uint32_t KnobFrameColour(int k)
{
  return 0xFF000000u | (static_cast<uint32_t>(k) << 16) | (static_cast<uint32_t>(255 - k) << 8);
}

/** A bundle folder with a unique identifier and an (empty) Resources folder, registered with
 *  CFBundle so LocateResource finds it by identifier. */
class TestBundle
{
public:
  explicit TestBundle(const fs::path& parent)
  {
    static int counter = 0;
    mID = "com.korva.tests.igraphics." + std::to_string(++counter);
    mPath = parent / ("Test" + std::to_string(counter) + ".component");
    WriteText(mPath / "Contents" / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>" +
                mID + "</string></dict></plist>\n");
    fs::create_directories(Resources());
    const std::string p = mPath.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(p.c_str()), static_cast<CFIndex>(p.size()), true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    EXPECT_NE(bundle, nullptr);
    if (bundle)
      CFRelease(bundle);
  }

  const std::string& ID() const { return mID; }
  fs::path Resources() const { return mPath / "Contents" / "Resources"; }

private:
  std::string mID;
  fs::path mPath;
};

/** Points HOME at a folder of the test's own (and drops XDG_CONFIG_HOME) for its scope. */
class ScopedHome
{
public:
  explicit ScopedHome(const fs::path& home)
  {
    Save("HOME", mHome);
    Save("XDG_CONFIG_HOME", mConfig);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~ScopedHome()
  {
    Restore("HOME", mHome);
    Restore("XDG_CONFIG_HOME", mConfig);
  }

private:
  struct Saved
  {
    bool set = false;
    std::string value;
  };
  static void Save(const char* name, Saved& s)
  {
    const char* v = std::getenv(name);
    s.set = v != nullptr;
    s.value = v ? v : "";
  }
  static void Restore(const char* name, const Saved& s)
  {
    if (s.set)
      ::setenv(name, s.value.c_str(), 1);
    else
      ::unsetenv(name);
  }
  Saved mHome;
  Saved mConfig;
};

/** An editor delegate with two parameters (0: -12..12 dB, default 0; 1: a 0/1 switch) and the
 *  editor limits of KORVA, that records what the editor tells it. */
class TestDelegate : public IGEditorDelegate
{
public:
  enum ECall
  {
    kBegin,
    kValue,
    kEnd
  };
  struct Call
  {
    ECall what;
    int paramIdx;
    double value;
  };

  TestDelegate()
    : IGEditorDelegate(2)
  {
    GetParam(0)->InitDouble("Gain", 0., -12., 12., 0.1, "dB");
    GetParam(1)->InitInt("Switch", 0, 0, 1);
    SetSizeConstraints(395, 1580, 106, 426);
  }

  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { calls.push_back({kBegin, paramIdx, 0.}); }
  void SendParameterValueFromUI(int paramIdx, double value) override
  {
    calls.push_back({kValue, paramIdx, value});
    IGEditorDelegate::SendParameterValueFromUI(paramIdx, value);
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { calls.push_back({kEnd, paramIdx, 0.}); }

  int Count(ECall what) const
  {
    int n = 0;
    for (const Call& c : calls)
      n += c.what == what;
    return n;
  }

  std::vector<Call> calls;
};

/** The colour of a pixel of an ARGB32 image surface, as 0xAARRGGBB (premultiplied). */
inline uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

/** The manual clock for the test's life, starting at 1000 s. */
class ManualClock
{
public:
  ManualClock() { CFRunLoopManualClockEnable(1000.0); }
  ~ManualClock() { CFRunLoopManualClockDisable(); }
  /** Runs the main run loop for `ms` milliseconds of manual time. */
  static void Run(double ms) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, ms / 1000.0, false); }
  static double Now() { return CFAbsoluteTimeGetCurrent(); }
};

/** An open editor on a TestDelegate: resources in a test bundle, a layout of the test's own,
 *  the manual clock running. */
class EditorFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    delegate.mMakeGraphicsFunc = [this]() {
      auto* g = new IGraphicsLinux(delegate, 790, 213, 60, 1.f);
      g->SetBundleID(bundle.ID().c_str());
      g->SetSharedResourcesSubPath("KORVA");
      return g;
    };
    delegate.mLayoutFunc = [this](IGraphics* g) {
      if (layout)
        layout(*g);
    };
  }

  void TearDown() override { delegate.CloseWindow(); }

  /** Opens the editor with `layoutFunc` as its layout. */
  IGraphicsLinux& Open(std::function<void(IGraphics&)> layoutFunc)
  {
    layout = std::move(layoutFunc);
    delegate.OpenWindow(nullptr);
    return *static_cast<IGraphicsLinux*>(delegate.GetUI());
  }

  IGraphicsLinux& UI() { return *static_cast<IGraphicsLinux*>(delegate.GetUI()); }

  TempDir temp;
  ScopedHome home{temp.Path() / "home"};
  TestBundle bundle{temp.Path()};
  ManualClock clock;
  TestDelegate delegate;
  std::function<void(IGraphics&)> layout;
};

} // namespace iplug::igraphics::test
