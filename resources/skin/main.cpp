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

namespace
{

using namespace korva::skin;

struct Image
{
  std::string_view name;
  std::function<Surface(int scale)> render;
};

std::string fileName(std::string_view name, int scale)
{
  std::string file(name);
  if (scale != 1)
    file.append("@").append(std::to_string(scale)).append("x");
  return file.append(".png");
}

void run(const std::filesystem::path& outputDir, const std::filesystem::path& fontDir)
{
  const Fonts fonts(fontDir);

  std::error_code error;
  std::filesystem::create_directories(outputDir, error);
  if (error)
    throw std::runtime_error("cannot create " + outputDir.string() + ": " + error.message());

  const Image images[] = {
    {"BG", [&](int s) { return renderPanel(fonts, s); }},
    {"BUTTON", [](int s) { return renderSectionButtonStrip(s); }},
    {"OVER", [&](int s) { return renderOversamplingStrip(fonts, s); }},
    {"RED",
     [](int s) {
       return renderKnobStrip({knobFrame, palette::capRed}, s);
     }},
    {"WHITE",
     [](int s) {
       return renderKnobStrip({knobFrame, palette::capWhite}, s);
     }},
    {"BLUE",
     [](int s) {
       return renderKnobStrip({knobFrame, palette::capBlue}, s);
     }},
    {"REDM",
     [](int s) {
       return renderKnobStrip({driveKnobFrame, palette::capDriveRed}, s);
     }},
  };
  for (const Image& image : images)
    for (int scale : {1, 2, 3})
      writePng(image.render(scale).get(), outputDir / fileName(image.name, scale));
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: korva_skin <output-dir> <font-dir>\n");
    return 2;
  }
  try
  {
    run(argv[1], argv[2]);
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "korva_skin: %s\n", e.what());
    return 1;
  }
  return 0;
}
