/*
 * Reads, writes and describes presets held as property lists. Reading goes from file checks to
 * bytes to parsePropertyList, which also serves callers that already have the bytes. The
 * describing side prints the dictionary entry by entry and then, given a product layout, decodes
 * the "data" block into editor fields and numbered values. Failures to read, parse or serialize
 * throw Error, whereas foreignPresetText answers with an empty string when it cannot compare.
 */
#include "core/Presets.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "core/StateChunk.h"

namespace auhost
{

namespace
{

// The description is a copy this function owns, so CFRef releases it.
std::string errorText(CFErrorRef error)
{
  if (!error)
    return "unknown error";
  const CFRef<CFStringRef> text(CFErrorCopyDescription(error));
  return toString(text.get());
}

// Preset files are small; a larger file is not one and is not read into memory whole.
constexpr off_t kMaxPresetBytes = 16 << 20;

/** printf into a string. */
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof(small))
    out.append(small, static_cast<size_t>(n));
  else if (n >= 0)
  {
    // n leaves out the terminating zero. A text of 255 characters still fits the small buffer; one
    // of 256 comes here and needs 257 bytes, of which 256 are appended.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    out.append(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

/** The shortest text that reads back as the same double ("11.7", not 11.699999999999999). */
std::string shortest(double v)
{
  // The longest shortest-form double has 24 characters, so to_chars cannot run out of room and its
  // error code is not checked.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), v);
  return std::string(text, result.ptr);
}

// `key` matters only for integers, where it selects the reading as a four-character code or a
// version. Callers without a key pass an empty one and get the plain number.
std::string describeValue(const std::string& key, CFTypeRef value)
{
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID())
  {
    std::string quoted(1, '"');
    quoted += toString(static_cast<CFStringRef>(value));
    return quoted += '"';
  }
  if (type == CFDataGetTypeID())
    return std::to_string(CFDataGetLength(static_cast<CFDataRef>(value))) + " bytes";
  if (type == CFBooleanGetTypeID())
    return CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "true" : "false";
  if (type == CFNumberGetTypeID())
  {
    const auto number = static_cast<CFNumberRef>(value);
    if (CFNumberIsFloatType(number))
    {
      double d = 0;
      CFNumberGetValue(number, kCFNumberFloat64Type, &d);
      return shortest(d);
    }
    SInt64 n = 0;
    CFNumberGetValue(number, kCFNumberSInt64Type, &n);
    std::string out = std::to_string(n);
    // Codes may be stored signed, so one with its top bit set reads as negative; the cast restores
    // its 32 bits, as -2 becomes 0xFFFFFFFE. Numbers outside this range stay plain decimals. For
    // "type", 1635083896 prints as "aufx (1635083896)".
    if (n >= INT32_MIN && n <= UINT32_MAX)
    {
      const auto code = static_cast<UInt32>(n);
      if (key == "type" || key == "subtype" || key == "manufacturer")
        out = fourCCText(code) + " (" + out + ")";
      else if (key == "version")
        out += " (" + versionText(code) + ")";
    }
    return out;
  }
  if (type == CFDictionaryGetTypeID())
    return "a dictionary of " + std::to_string(CFDictionaryGetCount(static_cast<CFDictionaryRef>(value))) + " keys";
  if (type == CFArrayGetTypeID())
    return "an array of " + std::to_string(CFArrayGetCount(static_cast<CFArrayRef>(value))) + " values";
  return "a value of another type";
}

// Prints what the decoded chunk holds, then a line on any difference from the layout's full size.
// A short chunk is no error: absent editor fields print as "(missing)" and only the values that
// were decoded are listed.
void describeChunk(std::string& out, CFDataRef data, const std::map<UInt32, std::string>& names,
                   const ProductProfile& layout)
{
  const StateChunk chunk = decodeStateChunk(layout, CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)));
  const size_t fullSize = layout.chunkBytes(), valueCount = layout.parameterCount;
  auto field = [](const auto& v, const char* format) {
    char text[32] = "(missing)";
    if (v)
      std::snprintf(text, sizeof(text), format, *v);
    return std::string(text);
  };
  appendf(out, "editor\n  width   %s\n  height  %s\n  zoom    %s\n", field(chunk.width, "%d").c_str(),
          field(chunk.height, "%d").c_str(),
          field(chunk.zoom ? std::optional<double>(*chunk.zoom) : std::nullopt, "%.9g").c_str());
  appendf(out, "values\n");
  for (size_t i = 0; i < chunk.values.size(); ++i)
  {
    // A value's position in the chunk is used as its parameter id. With no names at all the name
    // column is dropped, whereas an id absent from a non-empty map is marked as having no
    // parameter.
    const auto it = names.find(static_cast<UInt32>(i));
    if (names.empty())
      appendf(out, "  %2zu  %s\n", i, shortest(chunk.values[i]).c_str());
    else
      appendf(out, "  %2zu  %-20s %s\n", i, it == names.end() ? "(no such parameter)" : it->second.c_str(),
              shortest(chunk.values[i]).c_str());
  }
  if (chunk.size < fullSize)
  {
    appendf(out, "the chunk holds %zu of %zu bytes", chunk.size, fullSize);
    // With 20 values decoded out of 22 this prints "values 20 to 21 are missing". The test also
    // guarantees that valueCount is at least 1, so the subtraction cannot wrap.
    if (chunk.values.size() < valueCount)
      appendf(out, ": values %zu to %zu are missing", chunk.values.size(), valueCount - 1);
    appendf(out, "\n");
  }
  else if (chunk.size > fullSize)
    appendf(out, "the chunk holds %zu bytes: the %zu after the %zuth are not read\n", chunk.size, chunk.size - fullSize,
            fullSize);
}

} // namespace

CFRef<CFPropertyListRef> readPropertyList(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("no such file: " + path);
  // Refused before opening, since opening a pipe could block and a directory has no content to
  // parse.
  if (!S_ISREG(st.st_mode))
    throw Error(path + " is not a file");
  // Checked before any byte is read; a file of exactly 16777216 bytes is still accepted.
  if (st.st_size > kMaxPresetBytes)
    throw Error(path + " is too large for a preset (" + std::to_string(st.st_size) + " bytes)");

  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw Error("cannot read " + path + ": " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw Error("cannot read " + path);

  return parsePropertyList(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), path);
}

CFRef<CFPropertyListRef> parsePropertyList(const UInt8* bytes, size_t size, const std::string& what)
{
  const CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, bytes, static_cast<CFIndex>(size)));
  CFErrorRef errorRef = nullptr;
  CFRef<CFPropertyListRef> plist(
    CFPropertyListCreateWithData(kCFAllocatorDefault, data.get(), kCFPropertyListImmutable, nullptr, &errorRef));
  // Takes ownership only after the create call has filled errorRef, and before the throw below, so
  // the error object is released on either path.
  const CFRef<CFErrorRef> error(errorRef);
  if (!plist)
    throw Error(what + " is not a property list: " + errorText(error.get()));
  return plist;
}

void writePropertyListXml(const std::string& path, CFPropertyListRef plist)
{
  CFErrorRef errorRef = nullptr;
  // Serializing comes before any writing, so a list that cannot be expressed as XML leaves the
  // file at `path` untouched.
  const CFRef<CFDataRef> data(
    CFPropertyListCreateData(kCFAllocatorDefault, plist, kCFPropertyListXMLFormat_v1_0, 0, &errorRef));
  const CFRef<CFErrorRef> error(errorRef);
  if (!data)
    throw Error("cannot write " + path + " as a property list: " + errorText(error.get()));
  const UInt8* bytes = CFDataGetBytePtr(data.get());
  writeFileAtomically(
    path, std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(CFDataGetLength(data.get()))));
}

std::string describePreset(CFPropertyListRef plist, const std::map<UInt32, std::string>& names, const std::string& what,
                           const ProductProfile* layout)
{
  if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID())
    throw Error(what + " holds " + (plist ? describeValue("", plist) : std::string("nothing")) +
                ", not a class-info dictionary");
  const auto dict = static_cast<CFDictionaryRef>(plist);

  const CFIndex count = CFDictionaryGetCount(dict);
  // The arrays receive borrowed pointers, valid while the dictionary lives and its contents stay
  // unchanged. Entries come in the dictionary's own order, which is not sorted.
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  std::string out;
  CFDataRef data = nullptr;
  for (CFIndex i = 0; i < count; ++i)
  {
    std::string key;
    if (CFGetTypeID(keys[i]) == CFStringGetTypeID())
      key = toString(static_cast<CFStringRef>(keys[i]));
    else
      key.append("(").append(describeValue("", keys[i])).append(")"); // a key that is not text
    appendf(out, "%-13s %s\n", key.c_str(), describeValue(key, values[i]).c_str());
    // Only remembered here, so that the decoded chunk follows the complete list of keys. A "data"
    // entry of another type is listed but not decoded.
    if (key == "data" && CFGetTypeID(values[i]) == CFDataGetTypeID())
      data = static_cast<CFDataRef>(values[i]);
  }
  if (data && layout)
    describeChunk(out, data, names, *layout);
  else if (data)
    appendf(out, "the chunk is not decoded: auhost does not know its layout\n");
  else
    appendf(out, "no state chunk (no \"data\" of bytes)\n");
  return out;
}

// Builds both triples side by side and returns the sentence only when they differ. The loop runs
// on after a mismatch because the text needs the three codes of each side.
std::string foreignPresetText(CFPropertyListRef preset, const AudioComponentDescription& unit)
{
  if (!preset || CFGetTypeID(preset) != CFDictionaryGetTypeID())
    return {};
  const auto dict = static_cast<CFDictionaryRef>(preset);
  const std::pair<const char*, OSType> codes[] = {
    {"type", unit.componentType}, {"subtype", unit.componentSubType}, {"manufacturer", unit.componentManufacturer}};
  std::string theirs, ours;
  bool same = true;
  for (const auto& [key, code] : codes)
  {
    const std::optional<SInt64> value = integerValue(dict, key);
    // Without one of the numbers the comparison is incomplete, so nothing is claimed even if an
    // earlier code already differed.
    if (!value)
      return {};
    const SInt64 n = *value;
    // The codes are stored as signed 32-bit numbers; one beyond 32 bits names no component.
    const bool isCode = n >= INT32_MIN && n <= UINT32_MAX;
    // Without the range test, a number such as 4294967296 plus the right code would lose its high
    // bits in the cast and count as a match.
    same = same && isCode && static_cast<UInt32>(n) == code;
    if (!theirs.empty())
    {
      theirs += ':';
      ours += ':';
    }
    theirs += isCode ? fourCCText(static_cast<UInt32>(n)) : std::to_string(n);
    ours += fourCCText(code);
  }
  if (same)
    return {};
  std::string text = "this preset is for ";
  text.append(theirs).append(", the unit is ").append(ours);
  return text;
}

} // namespace auhost
