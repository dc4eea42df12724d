// Small helpers shared by the platform tests.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>

namespace apple::test
{

// Owns one CF reference.
template <class Ref>
class CF
{
public:
  CF() = default;
  explicit CF(Ref ref)
    : mRef(ref)
  {
  }
  CF(const CF&) = delete;
  CF& operator=(const CF&) = delete;
  CF(CF&& other)
  noexcept
    : mRef(std::exchange(other.mRef, nullptr))
  {
  }
  CF& operator=(CF&& other) noexcept
  {
    std::swap(mRef, other.mRef);
    return *this;
  }
  ~CF()
  {
    if (mRef)
      CFRelease(mRef);
  }
  Ref get() const { return mRef; }
  operator Ref() const { return mRef; }
  Ref* out() { return &mRef; }

private:
  Ref mRef = nullptr;
};

inline CF<CFStringRef> str(const char* text)
{
  return CF<CFStringRef>(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}

inline std::string text(CFStringRef s)
{
  if (!s)
    return "<null>";
  const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
  return p ? p : "<not a string>";
}

inline CF<CFURLRef> fileURL(const std::string& path, bool isDirectory)
{
  return CF<CFURLRef>(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                              static_cast<CFIndex>(path.size()), isDirectory));
}

inline std::string urlPath(CFURLRef url)
{
  CF<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  return text(path);
}

inline CF<CFNumberRef> number(SInt32 v) { return CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt32Type, &v)); }

// A fresh folder under the system temporary folder, removed with its contents.
class TempDir
{
public:
  TempDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "korva-apple-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      mPath = pattern;
  }
  ~TempDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  const std::string& path() const { return mPath; }

  // Writes a file (creating its folders) and returns its path.
  std::string write(const std::string& relative, const std::string& content) const
  {
    const std::filesystem::path file = std::filesystem::path(mPath) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

private:
  std::string mPath;
};

inline std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the file bytes of an ELF image's segments end. What follows (section headers, debug
// information) is not loaded, so only a cut before this point truncates a segment.
inline size_t elfSegmentsEnd(const std::string& bytes)
{
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  size_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i)
  {
    Elf64_Phdr segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

inline std::string realPath(const std::string& path)
{
  std::error_code ec;
  return std::filesystem::canonical(path, ec).string();
}

} // namespace apple::test
