// The Roboto faces the lettering is set in, loaded by path through FreeType (never looked
// up by family name, so the output does not depend on the machine's installed fonts).
#pragma once

#include <cairo.h>

#include <filesystem>
#include <string_view>

namespace korva::skin
{

class Fonts
{
public:
  // Loads Roboto-Regular, -Medium and -Bold .ttf from `directory`.
  // Throws std::runtime_error naming the first file that is missing or unreadable.
  explicit Fonts(const std::filesystem::path& directory);
  // Empties cairo's font caches: destroy only after every surface drawn with these faces.
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  cairo_font_face_t* regular() const { return regular_; }
  cairo_font_face_t* medium() const { return medium_; }
  cairo_font_face_t* bold() const { return bold_; }

private:
  void release() noexcept;

  void* library_ = nullptr; // FT_Library, kept opaque so FreeType stays out of this header
  cairo_font_face_t* regular_ = nullptr;
  cairo_font_face_t* medium_ = nullptr;
  cairo_font_face_t* bold_ = nullptr;
};

enum class Align
{
  left,
  centre,
  right
};

struct TextStyle
{
  cairo_font_face_t* face;
  double size;           // points
  double tracking = 0.0; // extra space after each glyph, points
};

// Width of the text's pen advance in `style`, tracking included (none after the last glyph).
double textWidth(cairo_t* cr, const TextStyle& style, std::string_view text);

// Sets UTF-8 text on one baseline with the current source; x is the left edge, the centre
// or the right edge according to `align`.
void drawText(cairo_t* cr, const TextStyle& style, std::string_view text, double x, double baseline, Align align);

} // namespace korva::skin
