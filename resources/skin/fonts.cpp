/*
 * Loads three font files through FreeType, hands them to cairo, and sets text with them glyph by
 * glyph. Fonts owns the library and one reference to each face, while a FreeType face is closed by
 * cairo when the last user of its cairo face is gone. Both text functions go through shape, so
 * measured and drawn widths agree.
 */
#include "fonts.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>
#include <system_error>

namespace korva::skin
{

namespace
{

// Only its address matters: cairo uses it to identify the user data entry.
const cairo_user_data_key_t faceKey{};

cairo_font_face_t* loadFace(FT_Library library, const std::filesystem::path& file)
{
  std::error_code error;
  // The error_code overload does not throw, so a failed lookup also ends in the message naming the
  // file.
  if (!std::filesystem::is_regular_file(file, error))
    throw std::runtime_error("font file not found: " + file.string());

  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
    throw std::runtime_error("cannot read font file: " + file.string());

  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  // cairo may keep the face in its caches past our release, so it closes the FreeType face.
  const cairo_status_t status =
    cairo_font_face_set_user_data(cairoFace, &faceKey, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
  // The callback was not attached, so the FreeType face must be closed by hand here, after the
  // cairo face that refers to it.
  if (status != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    throw std::runtime_error("cannot use font file: " + file.string());
  }
  return cairoFace;
}

} // namespace

Fonts::Fonts(const std::filesystem::path& directory)
{
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    throw std::runtime_error("cannot initialise FreeType");
  // Stored before any face is loaded so that release can free it. The destructor does not run when
  // a constructor throws, hence the explicit release in the handler, which copes with faces still
  // null.
  library_ = library;
  try
  {
    regular_ = loadFace(library, directory / "Roboto-Regular.ttf");
    medium_ = loadFace(library, directory / "Roboto-Medium.ttf");
    bold_ = loadFace(library, directory / "Roboto-Bold.ttf");
  }
  catch (...)
  {
    release();
    throw;
  }
}

Fonts::~Fonts() { release(); }

void Fonts::release() noexcept
{
  for (cairo_font_face_t* face : {regular_, medium_, bold_})
    if (face)
      cairo_font_face_destroy(face);
  regular_ = medium_ = bold_ = nullptr;
  // Empty cairo's font caches so that the faces are closed before their library.
  cairo_debug_reset_static_data();
  if (library_)
    FT_Done_FreeType(static_cast<FT_Library>(library_));
  library_ = nullptr;
}

namespace
{

// Glyphs of `text` from the pen origin, spaced by the style's tracking; free with cairo_glyph_free.
struct GlyphRun
{
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  double width = 0;
};

// Leaves the style's face and size set in the context, which drawText relies on when it shows the
// glyphs.
GlyphRun shape(cairo_t* cr, const TextStyle& style, std::string_view text)
{
  cairo_set_font_face(cr, style.face);
  cairo_set_font_size(cr, style.size);
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);

  GlyphRun run;
  // With a null glyph array cairo allocates one. On failure the empty run has zero width and draws
  // nothing.
  if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()), &run.glyphs, &run.count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return {};
  // Glyph i shifts by i trackings: with 0.4 the third moves 0.8. The width therefore holds one
  // tracking fewer than there are glyphs.
  for (int i = 0; i < run.count; ++i)
    run.glyphs[i].x += style.tracking * i;
  if (run.count > 0)
  {
    cairo_text_extents_t last;
    cairo_scaled_font_glyph_extents(font, &run.glyphs[run.count - 1], 1, &last);
    run.width = run.glyphs[run.count - 1].x + last.x_advance;
  }
  return run;
}

} // namespace

double textWidth(cairo_t* cr, const TextStyle& style, std::string_view text)
{
  GlyphRun run = shape(cr, style, text);
  cairo_glyph_free(run.glyphs);
  return run.width;
}

void drawText(cairo_t* cr, const TextStyle& style, std::string_view text, double x, double baseline, Align align)
{
  GlyphRun run = shape(cr, style, text);
  // A run 20 points wide centred on x = 50 starts at 40; right-aligned it starts at 30.
  const double left = align == Align::left ? x : align == Align::centre ? x - run.width / 2 : x - run.width;
  for (int i = 0; i < run.count; ++i)
  {
    run.glyphs[i].x += left;
    run.glyphs[i].y += baseline;
  }
  cairo_show_glyphs(cr, run.glyphs, run.count);
  cairo_glyph_free(run.glyphs);
}

} // namespace korva::skin
