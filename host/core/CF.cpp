/*
 * Converts between Core Foundation values and C++ ones, and formats packed 32-bit codes as text.
 * Dictionary lookups go through typedValue, which builds a temporary key with makeString and
 * checks the type before a caller casts. Failed conversions yield an empty string, null or
 * nullopt.
 */
#include "core/CF.h"

#include <cstdio>

namespace auhost
{

std::string toString(CFStringRef s)
{
  if (!s)
    return {};
  // The direct pointer is only a shortcut: Core Foundation may return null for a valid string,
  // which then has to be copied out.
  if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8))
    return p;
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8);
  if (size < 0)
    return {};
  std::string text(static_cast<size_t>(size) + 1, '\0');
  if (!CFStringGetCString(s, text.data(), size + 1, kCFStringEncodingUTF8))
    return {};
  // The buffer has worst-case size, so cut it at the terminator.
  text.resize(text.find('\0'));
  return text;
}

CFRef<CFStringRef> makeString(std::string_view text)
{
  return CFRef<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                                    static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

CFRef<CFURLRef> makeFileURL(const std::string& path, bool isDirectory)
{
  return CFRef<CFURLRef>(CFURLCreateFromFileSystemRepresentation(
    kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), isDirectory));
}

// The result is borrowed from `dict`: don't release it, and retain it to outlive the dictionary's
// hold.
CFTypeRef typedValue(CFDictionaryRef dict, const char* key, CFTypeID type)
{
  const CFRef<CFStringRef> k = makeString(key);
  CFTypeRef value = CFDictionaryGetValue(dict, k.get());
  return value && CFGetTypeID(value) == type ? value : nullptr;
}

std::optional<SInt64> integerValue(CFDictionaryRef dict, const char* key)
{
  const auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
  SInt64 v = 0;
  // CFNumberGetValue also returns false when the value doesn't fit in 64 bits.
  if (!number || CFNumberIsFloatType(number) || !CFNumberGetValue(number, kCFNumberSInt64Type, &v))
    return std::nullopt;
  return v;
}

std::string fourCCText(UInt32 code)
{
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
  {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    // One unprintable byte discards the characters gathered so far: 0x61756600 gives "0x61756600",
    // while 0x61756678 gives "aufx".
    if (c < 0x20 || c > 0x7E)
    {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "0x%08X", code);
      return hex;
    }
    text += c;
  }
  return text;
}

// Major takes the high 16 bits, the others one byte each: 0x00010203 gives "1.2.3".
std::string versionText(UInt32 version)
{
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

} // namespace auhost
