/*
 * Moves property lists between files and CoreFoundation objects, and splits the state chunk into
 * its fields. Reading checks the file's kind and size before loading it whole and parsing it.
 * Writing serialises in memory first, so a list that cannot be serialised never reaches the disk.
 */
#include "Presets.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "AtomicFile.h"
#include "Errors.h"

namespace auhost
{

namespace
{

std::string errorText(CFErrorRef error)
{
  if (!error)
    return "unknown error";
  const CFRef<CFStringRef> text(CFErrorCopyDescription(error));
  return toString(text.get());
}

template <class T>
T readLE(const UInt8* p)
{
  T value;
  // The parameter values start at byte 12, so the doubles lie at 12, 20, 28 and so on, off their
  // natural alignment; memcpy copes with that, a cast pointer need not.
  std::memcpy(&value, p, sizeof(T)); // x86-64 is little-endian, as the chunk is
  return value;
}

// Preset files are small; a larger file is not one and is not read into memory whole.
constexpr off_t kMaxPresetBytes = 16 << 20;

} // namespace

CFRef<CFPropertyListRef> readPropertyList(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("no such file: " + path);
  if (!S_ISREG(st.st_mode))
    throw Error(path + " is not a file");
  // The limit is 16777216 bytes; a file of exactly that size is still read.
  if (st.st_size > kMaxPresetBytes)
    throw Error(path + " is too large for a preset (" + std::to_string(st.st_size) + " bytes)");

  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Error("cannot read " + path + ": " + std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw Error("cannot read " + path);

  const CFRef<CFDataRef> data(
    CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
  CFErrorRef errorRef = nullptr;
  CFRef<CFPropertyListRef> plist(
    CFPropertyListCreateWithData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, nullptr, &errorRef));
  // Wrapped before the test so that the error object is released on either path.
  const CFRef<CFErrorRef> error(errorRef);
  if (!plist)
    throw Error(path + " is not a property list: " + errorText(error.get()));
  return plist;
}

void writePropertyListXml(const std::string& path, CFPropertyListRef plist)
{
  CFErrorRef errorRef = nullptr;
  const CFRef<CFDataRef> data(
    CFPropertyListCreateData(kCFAllocatorDefault, plist, kCFPropertyListXMLFormat_v1_0, 0, &errorRef));
  const CFRef<CFErrorRef> error(errorRef);
  if (!data)
    throw Error("cannot write " + path + " as a property list: " + errorText(error.get()));
  const UInt8* bytes = CFDataGetBytePtr(data.get());
  writeFileAtomically(path, std::string(reinterpret_cast<const char*>(bytes),
                                        static_cast<size_t>(CFDataGetLength(data.get()))));
}

StateChunk decodeStateChunk(const UInt8* bytes, size_t size)
{
  StateChunk chunk;
  chunk.size = size;
  if (size >= 4)
    chunk.width = readLE<SInt32>(bytes);
  if (size >= 8)
    chunk.height = readLE<SInt32>(bytes + 4);
  if (size >= 12)
    chunk.zoom = readLE<Float32>(bytes + 8);
  for (size_t i = 0; i < StateChunk::kValueCount; ++i)
  {
    const size_t at = StateChunk::kEditorBytes + 8 * i;
    // Stops at the first value that is not there in full: 30 bytes hold the values at 12 and 20,
    // but the one at 28 would end at 36. Bytes past 188 are ignored, though size still counts
    // them.
    if (at + 8 > size)
      break;
    chunk.values.push_back(readLE<double>(bytes + at));
  }
  return chunk;
}

} // namespace auhost
