// CFURL: file URLs holding an absolute, slash-normalised POSIX path.
#include <CoreFoundation/CFURL.h>

#include "CFObject.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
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
  std::string out;
  out.reserve(path.size());
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/'))
      out += c;
  while (out.size() > 1 && out.back() == '/')
    out.pop_back();
  return out;
}

std::string percentEncode(const std::string& path)
{
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path)
  {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/-._~!$&'()*+,;=:@", c) != nullptr;
    if (plain && c != 0)
    {
      out += static_cast<char>(c);
    }
    else
    {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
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
    std::string s = "file://" + percentEncode(path);
    if (isDirectory && path != "/")
      s += '/';
    string = makeString(s);
  }
  ~__CFURL() override { CFRelease(string); }

  bool equal(const Object& other) const override
  {
    const auto& o = static_cast<const __CFURL&>(other);
    return path == o.path && isDirectory == o.isDirectory;
  }
  CFHashCode hash() const override { return hashBytes(path.data(), path.size()); }

  // The last component: from the last slash on ("/" for the root).
  std::string lastComponent() const
  {
    if (path == "/")
      return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  const std::string path;
  const bool isDirectory;
  CFStringRef string;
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

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
  if (pathStyle != kCFURLPOSIXPathStyle || CFGetTypeID(filePath) != kStringTypeID)
    return nullptr;
  return makeURL(stdString(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
  if (!buffer || bufLen <= 0)
    return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  if (const size_t nul = path.find('\0'); nul != std::string::npos)
    path.resize(nul);
  return makeURL(path, isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
  const __CFURL* u = as<__CFURL>(url);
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
  return makeString(u->path);
}

CFStringRef CFURLGetString(CFURLRef anURL)
{
  const __CFURL* u = as<__CFURL>(anURL);
  return u ? u->string : nullptr;
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL)
{
  const __CFURL* u = as<__CFURL>(anURL);
  return u && u->isDirectory;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
  const __CFURL* u = as<__CFURL>(url);
  if (!u || CFGetTypeID(pathComponent) != kStringTypeID)
    return nullptr;
  return makeURL(u->path + "/" + stdString(pathComponent), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url)
{
  const __CFURL* u = as<__CFURL>(url);
  if (!u)
    return nullptr;
  const size_t slash = u->path.rfind('/');
  return makeURL(slash == 0 || slash == std::string::npos ? "/" : u->path.substr(0, slash), true);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
  const __CFURL* u = as<__CFURL>(url);
  return u ? makeString(u->lastComponent()) : nullptr;
}

CFStringRef CFURLCopyPathExtension(CFURLRef url)
{
  const __CFURL* u = as<__CFURL>(url);
  if (!u)
    return nullptr;
  const std::string last = u->lastComponent();
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
    return nullptr;
  return makeString(last.substr(dot + 1));
}

Boolean CFURLResourceIsReachable(CFURLRef resourceURL, CFErrorRef* error)
{
  const __CFURL* u = as<__CFURL>(resourceURL);
  if (error)
    *error = nullptr;
  if (!u)
  {
    setError(error, kCFErrorDomainPOSIX, EINVAL, "not a URL");
    return false;
  }
  struct stat st;
  if (stat(u->path.c_str(), &st) == 0)
    return true;
  const int code = errno;
  setError(error, kCFErrorDomainPOSIX, code, u->path + ": " + std::strerror(code));
  return false;
}

} // extern "C"
