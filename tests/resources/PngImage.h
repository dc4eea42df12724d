// Test helper: a PNG decoded to 8-bit RGBA with stb_image, the decoder the editor uses.
#pragma once

#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace korva::test
{

inline const std::filesystem::path resourcesDir{KORVA_RESOURCES_DIR};

class PngImage
{
public:
  explicit PngImage(const std::filesystem::path& file)
    : pixels_(stbi_load(file.c_str(), &width_, &height_, nullptr, 4), &stbi_image_free)
  {
  }

  bool loaded() const { return pixels_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }

  const std::uint8_t* pixel(int x, int y) const
  {
    return pixels_.get() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  }

  // Frame k of a strip of `frames` frames stacked top to bottom.
  int frameHeight(int frames) const { return height_ / frames; }
  bool sameFrame(int frames, int a, int b) const
  {
    const std::size_t bytes = static_cast<std::size_t>(width_) * frameHeight(frames) * 4;
    return std::memcmp(pixel(0, frameHeight(frames) * a), pixel(0, frameHeight(frames) * b), bytes) == 0;
  }

private:
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<std::uint8_t, decltype(&stbi_image_free)> pixels_;
};

} // namespace korva::test
