// Our own: the process-wide registry of font faces loaded from files, in place of the
// renderer's font store (fontstash in the framework). Faces are FreeType faces made from the
// file's bytes in memory, handed to cairo as cairo font faces.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug
{
namespace igraphics
{

/** One face: the file's bytes, the FreeType face over them and its cairo face. Lives as long
 *  as the process once loaded. */
class IFontFace
{
public:
  cairo_font_face_t* GetCairoFace() const noexcept { return mCairoFace; }

private:
  friend class IFontRegistry;
  std::vector<unsigned char> mData;
  void* mFTFace = nullptr;
  cairo_font_face_t* mCairoFace = nullptr;
};

/** Faces by file path. [any-thread] */
class IFontRegistry
{
public:
  static IFontRegistry& Get();

  /** The face in the file at `path`, loading it once; nullptr when the file cannot be read or
   *  is no font FreeType knows. */
  std::shared_ptr<const IFontFace> Load(const std::string& path);

private:
  IFontRegistry() = default;

  std::mutex mMutex;
  void* mLibrary = nullptr;
  std::map<std::string, std::shared_ptr<const IFontFace>> mFaces;
};

} // namespace igraphics
} // namespace iplug
