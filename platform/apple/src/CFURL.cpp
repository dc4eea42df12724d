// CFURL: file URLs holding an absolute, slash-normalised POSIX path.
#include <CoreFoundation/CFURL.h>

#include "CFObject.h"

#include <cstring>
#include <string>
#include <unistd.h>

using namespace apple::cf;

namespace
{

// Makes path absolute (against the current directory) and drops repeated and trailing slashes.
std::string normalise(std::string path)
{
  if (path.empty())
    return path;
  if (path[0] != '/')
  {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
      path = std::string(cwd) + "/" + path;
  }
  // With a current directory of /w, "a//b/" arrives here as "/w/a//b/" and leaves as "/w/a/b".
  // Components such as "." and ".." are kept, and symbolic links are not resolved.
  std::string out;
  out.reserve(path.size());
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/'))
      out += c;
  // The size test keeps the root path "/" from being emptied.
  while (out.size() > 1 && out.back() == '/')
    out.pop_back();
  return out;
}

} // namespace

struct __CFURL final : Object
{
  static constexpr CFTypeID kTypeID = kURLTypeID;
  __CFURL(std::string p, bool dir)
    : Object(kTypeID)
    , path(std::move(p))
    , isDirectory(dir)
  {
  }

  bool equal(const Object& other) const override
  {
    const auto& o = static_cast<const __CFURL&>(other);
    return path == o.path && isDirectory == o.isDirectory;
  }
  // Leaves isDirectory out: URLs differing only in that flag share a hash yet compare unequal,
  // while equal URLs still hash alike.
  CFHashCode hash() const override { return hashBytes(path.data(), path.size()); }

  const std::string path;
  const bool isDirectory;
};

namespace
{

CFURLRef makeURL(const std::string& rawPath, bool isDirectory)
{
  if (rawPath.empty())
    return nullptr;
  return ref<CFURLRef>(new __CFURL(normalise(rawPath), isDirectory));
}

} // namespace

extern "C" {

CFTypeID CFURLGetTypeID(void) { return kURLTypeID; }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
  if (!buffer || bufLen <= 0)
    return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  // Cuts at the first NUL, so a terminator or padding counted in bufLen does not enter the path. A
  // leading NUL leaves it empty, and makeURL then returns NULL.
  if (const size_t nul = path.find('\0'); nul != std::string::npos)
    path.resize(nul);
  return makeURL(path, isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
  const __CFURL* u = as<__CFURL>(url);
  // The path must be shorter than maxBufLen, because the copy below includes the terminator.
  if (!u || !buffer || maxBufLen <= 0 || static_cast<CFIndex>(u->path.size()) >= maxBufLen)
    return false;
  std::memcpy(buffer, u->path.c_str(), u->path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
  const __CFURL* u = as<__CFURL>(anURL);
  if (!u || pathStyle != kCFURLPOSIXPathStyle)
    return nullptr;
  // A URL accepts any path bytes, but makeString returns NULL when they are not valid UTF-8.
  return makeString(u->path);
}

} // extern "C"
