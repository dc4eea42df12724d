// CFString: UTF-8 storage with the UTF-16 length cached, encoding conversion and the
// interned constant strings behind CFSTR.
#include <CoreFoundation/CFString.h>

#include "CFObject.h"
#include "Lock.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

using namespace apple::cf;

// Keeps text as UTF-8 next to its UTF-16 length and converts between encodings at the edges. A
// caller's bytes pass through toUTF8 and then create, which validates and counts them before
// allocating; reads convert back through fromUTF8 or hand out the stored bytes. Constant strings
// go another way, through a locked table that maps a literal's bytes to one immortal object. Text
// and cached length are set together in the constructor and must stay in step.
struct __CFString final : Object
{
  static constexpr CFTypeID kTypeID = kStringTypeID;
  __CFString(std::string text, CFIndex units, bool isMutable, bool immortal = false)
    : Object(kTypeID, immortal)
    , utf8(std::move(text))
    , utf16Length(units)
    , isMutable(isMutable)
  {
  }

  // The cast is unchecked, so other must already be known to be a string. Bytes are compared
  // without Unicode normalisation: é stored as C3 A9 differs from e plus a combining accent, 65 CC
  // 81.
  bool equal(const Object& other) const override { return utf8 == static_cast<const __CFString&>(other).utf8; }
  CFHashCode hash() const override { return hashBytes(utf8.data(), utf8.size()); }

  std::string utf8;
  // Counts UTF-16 code units, not bytes or characters: U+1F600 takes 4 bytes in utf8 but adds 2
  // here.
  CFIndex utf16Length;
  const bool isMutable;
};

namespace
{

// Decodes one code point at s[i]; returns its length in bytes, or 0 when the sequence is
// not valid UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
size_t decodeUTF8(std::string_view s, size_t i, char32_t& cp)
{
  // The cast matters where char is signed: a lead byte such as 0xC3 would be negative and pass the
  // ASCII test below.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80)
  {
    cp = c;
    return 1;
  }
  size_t len;
  // The smallest code point that needs len bytes. C0 80 decodes to 0, below its min of 0x80, and
  // is refused as overlong.
  char32_t min;
  if ((c & 0xE0) == 0xC0)
  {
    len = 2, cp = c & 0x1F, min = 0x80;
  }
  else if ((c & 0xF0) == 0xE0)
  {
    len = 3, cp = c & 0x0F, min = 0x800;
  }
  else if ((c & 0xF8) == 0xF0)
  {
    len = 4, cp = c & 0x07, min = 0x10000;
  }
  else
  {
    return 0;
  }
  // Must precede the loop, which would otherwise read past the end when a sequence is cut short.
  if (i + len > s.size())
    return 0;
  for (size_t k = 1; k < len; ++k)
  {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80)
      return 0;
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// The UTF-16 length of valid UTF-8, or -1 when it is not valid.
CFIndex utf16Length(std::string_view s)
{
  CFIndex units = 0;
  for (size_t i = 0; i < s.size();)
  {
    char32_t cp = 0;
    const size_t len = decodeUTF8(s, i, cp);
    if (len == 0)
      return -1;
    // Code points from U+10000 up need a surrogate pair in UTF-16.
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

// Does no checking, so cp must already be a valid code point. U+00E9 becomes 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9.
void appendUTF8(std::string& out, char32_t cp)
{
  if (cp < 0x80)
  {
    out += static_cast<char>(cp);
  }
  else if (cp < 0x800)
  {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  else if (cp < 0x10000)
  {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  else
  {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Converts bytes in an encoding to UTF-8; false when they are not valid in it.
bool toUTF8(std::string_view bytes, CFStringEncoding encoding, std::string& out)
{
  switch (encoding)
  {
    // The bytes are stored before they are checked, so out holds the rejected input when this
    // returns false.
    case kCFStringEncodingUTF8: out.assign(bytes); return utf16Length(out) >= 0;
    case kCFStringEncodingASCII:
      for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
          return false;
      out.assign(bytes);
      return true;
    case kCFStringEncodingISOLatin1:
      out.clear();
      // A Latin-1 byte equals its code point, so no input can fail; the unsigned cast stops 0xE9
      // from being sign-extended.
      for (char c : bytes)
        appendUTF8(out, static_cast<unsigned char>(c));
      return true;
    default: return false;
  }
}

// Converts UTF-8 to an encoding; false when a character has no representation in it.
bool fromUTF8(const std::string& utf8, CFStringEncoding encoding, std::string& out)
{
  switch (encoding)
  {
    case kCFStringEncodingUTF8: out = utf8; return true;
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    {
      const char32_t limit = encoding == kCFStringEncodingASCII ? 0x80 : 0x100;
      out.clear();
      for (size_t i = 0; i < utf8.size();)
      {
        char32_t cp = 0;
        const size_t len = decodeUTF8(utf8, i, cp);
        // On failure out keeps the characters converted so far, so callers must ignore it.
        if (len == 0 || cp >= limit)
          return false;
        i += len;
        out += static_cast<char>(cp);
      }
      return true;
    }
    default: return false;
  }
}

// A new immutable string; NULL when utf8 is not valid UTF-8.
CFStringRef create(std::string utf8)
{
  // Counted first because the text is moved into the new object below.
  const CFIndex units = utf16Length(utf8);
  if (units < 0)
    return nullptr;
  return ref<CFStringRef>(new __CFString(std::move(utf8), units, false));
}

// Interned constant strings, never freed.
struct InternTable
{
  apple::detail::Lock lock;
  std::unordered_map<std::string, __CFString*> strings;
};

InternTable& internTable()
{
  // Allocated on first use and never deleted, so constant strings stay usable while other statics
  // are destroyed at exit.
  static InternTable* table = new InternTable;
  return *table;
}

} // namespace

namespace apple::cf
{

CFStringRef makeString(const std::string& utf8) { return create(utf8); }

std::string stdString(CFStringRef str)
{
  const __CFString* s = as<__CFString>(str);
  return s ? s->utf8 : std::string();
}

} // namespace apple::cf

extern "C" {

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
  if (!cStr)
    cStr = "";
  InternTable& table = internTable();
  // Held across both lookup and insertion, so two threads asking for the same literal cannot each
  // create an object.
  apple::detail::Guard<apple::detail::Lock> guard(table.lock);
  auto it = table.strings.find(cStr);
  if (it != table.strings.end())
    return ref<CFStringRef>(it->second);
  std::string text(cStr);
  CFIndex units = utf16Length(text);
  if (units < 0)
  { // not UTF-8: keep the bytes as Latin-1 rather than fail a literal
    std::string converted;
    // The result can be ignored: Latin-1 conversion accepts every byte and yields valid UTF-8, so
    // the recount cannot be negative.
    toUTF8(text, kCFStringEncodingISOLatin1, converted);
    text = converted;
    units = utf16Length(text);
  }
  auto* s = new __CFString(text, units, false, true);
  // Keyed by the literal's original bytes, not the converted text, so a literal that was not UTF-8
  // is found again next time.
  table.strings.emplace(cStr, s);
  return ref<CFStringRef>(s);
}

CFTypeID CFStringGetTypeID(void) { return kStringTypeID; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
  if (!cStr)
    return nullptr;
  std::string utf8;
  if (!toUTF8(cStr, encoding, utf8))
    return nullptr;
  return create(std::move(utf8));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation)
{
  if (numBytes < 0 || (!bytes && numBytes > 0))
    return nullptr;
  std::string_view view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
  // Only an external representation loses its byte order mark; otherwise the mark stays in the
  // text as U+FEFF and counts as one unit.
  if (isExternalRepresentation && encoding == kCFStringEncodingUTF8 && view.starts_with("\xEF\xBB\xBF"))
    view.remove_prefix(3);
  std::string utf8;
  if (!toUTF8(view, encoding, utf8))
    return nullptr;
  return create(std::move(utf8));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString)
{
  return copyOrRetain<__CFString>(theString, [](const __CFString& s) { return create(s.utf8); });
}

// The unnamed CFIndex argument is ignored, so it sets no capacity or limit. When no string is
// obtained from theString, the result is an empty mutable string.
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString)
{
  const __CFString* s = as<__CFString>(theString);
  return ref<CFMutableStringRef>(new __CFString(s ? s->utf8 : std::string(), s ? s->utf16Length : 0, true));
}

CFIndex CFStringGetLength(CFStringRef theString)
{
  const __CFString* s = as<__CFString>(theString);
  return s ? s->utf16Length : 0;
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
  if (!buffer || bufferSize <= 0)
    return false;
  // Leaves an empty C string in the buffer if a later check fails.
  buffer[0] = '\0';
  const __CFString* s = as<__CFString>(theString);
  std::string bytes;
  if (!s || !fromUTF8(s->utf8, encoding, bytes))
    return false;
  // Equality fails too, because the terminator needs a byte: 5 bytes of text need a buffer of 6.
  if (static_cast<CFIndex>(bytes.size()) >= bufferSize)
    return false;
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

// The pointer refers to the string's own storage, so it must not be freed or used after the string
// is released or changed.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding)
{
  const __CFString* s = as<__CFString>(theString);
  if (!s)
    return nullptr;
  if (encoding == kCFStringEncodingUTF8)
    return s->utf8.c_str();
  if (encoding == kCFStringEncodingASCII && s->utf16Length == static_cast<CFIndex>(s->utf8.size()))
    return s->utf8.c_str(); // every character took one byte: all ASCII
  return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
  if (length < 0)
    return kCFNotFound;
  CFIndex perUnit;
  switch (encoding)
  {
    // Three bytes is the worst case per UTF-16 unit: U+20AC takes 3 for one unit, while a
    // surrogate pair takes 4 for two.
    case kCFStringEncodingUTF8: perUnit = 3; break;
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1: perUnit = 1; break;
    default: return kCFNotFound;
  }
  // Dividing first avoids overflow in the multiplication. The result leaves no room for a
  // terminator.
  if (length > LONG_MAX / perUnit)
    return kCFNotFound;
  return length * perUnit;
}

} // extern "C"
