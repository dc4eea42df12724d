/*
 * Loads each font file at most once successfully and keeps its face for later requests with the
 * same path string. Load reads the bytes, opens a FreeType face over them and wraps that in a
 * cairo face, storing the result only when every step succeeds, so a failed path is tried again
 * next time.
 */
#include "IFontRegistry.h"

#include <fstream>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace iplug
{
namespace igraphics
{

namespace
{

constexpr std::streamoff kMaxFontFileBytes = 64 * 1024 * 1024;

bool ReadFile(const std::string& path, std::vector<unsigned char>& data)
{
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  // The file was opened at its end, so this position is its size; a failed query gives -1 and is
  // refused below.
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxFontFileBytes)
    return false;
  data.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), size));
}

} // namespace

IFontRegistry& IFontRegistry::Get()
{
  // Never destroyed: cairo may still hold the faces while other static objects go away.
  static IFontRegistry* registry = new IFontRegistry();
  return *registry;
}

std::shared_ptr<const IFontFace> IFontRegistry::Load(const std::string& path)
{
  // Held for the whole load, so two threads cannot load the same path twice or use the FreeType
  // library at once.
  std::lock_guard<std::mutex> lock(mMutex);
  if (const auto it = mFaces.find(path); it != mFaces.end())
    return it->second;

  if (!mLibrary)
  {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
      return nullptr;
    mLibrary = library;
  }

  auto face = std::make_shared<IFontFace>();
  if (!ReadFile(path, face->mData))
    return nullptr;

  FT_Face ftFace = nullptr;
  // FreeType reads from this buffer without copying it, so mData must stay unchanged for as long
  // as the face exists.
  if (FT_New_Memory_Face(static_cast<FT_Library>(mLibrary), face->mData.data(),
                         static_cast<FT_Long>(face->mData.size()), 0, &ftFace) != 0)
    return nullptr;

  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS)
  {
    // The cairo face refers to the FreeType face, so it is released first.
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(ftFace);
    return nullptr;
  }

  face->mFTFace = ftFace;
  face->mCairoFace = cairoFace;
  mFaces.emplace(path, face);
  return face;
}

} // namespace igraphics
} // namespace iplug
