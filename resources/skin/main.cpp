// korva_skin: draws the editor's images at screen scales 1, 2 and 3.
//
//   korva_skin <output-dir> <font-dir>
//
// Writes BG, BUTTON, OVER, RED, WHITE, BLUE and REDM as "<name>.png" (scale 1) and
// "<name>@2x.png", "<name>@3x.png" into <output-dir>. <font-dir> holds Roboto-Regular,
// Roboto-Medium and Roboto-Bold .ttf. The output is the same, byte for byte, on every run.
// On failure prints one line to stderr and exits non-zero.

#include "buttons.hpp"
#include "fonts.hpp"
#include "knob.hpp"
#include "palette.hpp"
#include "panel.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace korva::skin
{
namespace
{

struct Image
{
  FilmStrip strip;
  std::function<Surface(int scale)> render;
};

// "BLUE.png" at scale 2 is "BLUE@2x.png": the name without its extension, "@<scale>x", then
// the extension.
std::string fileName(std::string_view file, int scale)
{
  if (scale == 1)
    return std::string(file);
  const std::size_t dot = file.rfind('.');
  return std::string(file.substr(0, dot)) + "@" + std::to_string(scale) + "x" + std::string(file.substr(dot));
}

Image knob(const FilmStrip& strip, const KnobLook& look)
{
  return {strip, [strip, look](int s) { return renderKnobStrip(look, strip.frames, s); }};
}

void run(const std::filesystem::path& outputDir, const std::filesystem::path& fontDir)
{
  const Fonts fonts(fontDir);

  std::error_code error;
  std::filesystem::create_directories(outputDir, error);
  if (error)
    throw std::runtime_error("cannot create " + outputDir.string() + ": " + error.message());

  const Image images[] = {
    {kBackgroundImage, [&](int s) { return renderPanel(fonts, s); }},
    {kSectionSwitchImage, [](int s) { return renderSectionButtonStrip(s); }},
    {kOversamplingSwitchImage, [&](int s) { return renderOversamplingStrip(fonts, s); }},
    knob(kTrimKnobImage, {frameOf(kTrimKnobImage), palette::capRed}),
    knob(kGainKnobImage, {frameOf(kGainKnobImage), palette::capWhite}),
    knob(kFrequencyKnobImage, {frameOf(kFrequencyKnobImage), palette::capBlue}),
    knob(kDriveKnobImage, {frameOf(kDriveKnobImage), palette::capDriveRed}),
  };
  for (const Image& image : images)
    for (int scale : {1, 2, 3})
      writePng(image.render(scale).get(), outputDir / fileName(image.strip.file, scale));
}

} // namespace
} // namespace korva::skin

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: korva_skin <output-dir> <font-dir>\n");
    return 2;
  }
  try
  {
    korva::skin::run(argv[1], argv[2]);
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "korva_skin: %s\n", e.what());
    return 1;
  }
  return 0;
}
