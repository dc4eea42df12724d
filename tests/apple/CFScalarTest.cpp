// CoreFoundation base behaviour and the scalar types: reference counts, type ids, strings,
// numbers, data, URLs and errors.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using namespace apple::test;

TEST(CFObjects, RetainAndReleaseCountReferencesAndIgnoreNull)
{
  CFStringRef s = CFStringCreateWithCString(nullptr, "counted", kCFStringEncodingUTF8);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  EXPECT_EQ(CFRetain(s), s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRelease(s); // freed: ASan would report a leak or a double free here

  EXPECT_EQ(CFRetain(nullptr), nullptr);
  CFRelease(nullptr);
  EXPECT_EQ(CFGetRetainCount(nullptr), 0);
  EXPECT_EQ(CFGetTypeID(nullptr), 0u);
  EXPECT_TRUE(CFEqual(nullptr, nullptr));
  EXPECT_FALSE(CFEqual(nullptr, kCFBooleanTrue));
}

TEST(CFObjects, ConcurrentRetainReleaseKeepsTheCountExact)
{
  CF<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("x"), 1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i)
      {
        CFRetain(data);
        CFRelease(data);
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(CFGetRetainCount(data), 1);
}

TEST(CFObjects, EachTypeHasItsOwnTypeID)
{
  const SInt32 one = 1;
  CF<CFStringRef> s = str("s");
  CF<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  CF<CFDataRef> d(CFDataCreate(nullptr, nullptr, 0));
  CF<CFArrayRef> a(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
  CF<CFDictionaryRef> dict(
    CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CF<CFURLRef> u = fileURL("/tmp", true);
  CF<CFDateRef> date(CFDateCreate(nullptr, 0));
  CF<CFErrorRef> e(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr));
  const std::pair<CFTypeRef, CFTypeID> cases[] = {
    {s, CFStringGetTypeID()},
    {n, CFNumberGetTypeID()},
    {kCFBooleanTrue, CFBooleanGetTypeID()},
    {d, CFDataGetTypeID()},
    {a, CFArrayGetTypeID()},
    {dict, CFDictionaryGetTypeID()},
    {u, CFURLGetTypeID()},
    {date, CFDateGetTypeID()},
    {e, CFErrorGetTypeID()},
    {kCFNull, CFNullGetTypeID()},
    {CFRunLoopGetMain(), CFRunLoopGetTypeID()},
    {CFBundleGetMainBundle(), CFBundleGetTypeID()},
  };
  std::set<CFTypeID> ids;
  for (const auto& [object, id] : cases)
  {
    EXPECT_EQ(CFGetTypeID(object), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), std::size(cases));
}

TEST(CFString, ConstantStringsAreInternedAndImmortal)
{
  CFStringRef a = CFSTR("korva constant");
  EXPECT_EQ(a, CFSTR("korva constant"));
  EXPECT_NE(a, CFSTR("korva other"));
  for (int i = 0; i < 5; ++i)
    CFRelease(a); // no effect on a constant
  CFRetain(a);
  EXPECT_EQ(CFGetRetainCount(a), LONG_MAX);
  EXPECT_EQ(text(a), "korva constant");
  CF<CFStringRef> created = str("korva constant");
  EXPECT_NE(created.get(), a);
  EXPECT_TRUE(CFEqual(created, a));
  EXPECT_EQ(CFHash(created), CFHash(a));
}

TEST(CFString, CreationValidatesTheEncoding)
{
  struct Case
  {
    const char* name;
    std::string bytes;
    CFStringEncoding encoding;
    bool valid;
    CFIndex utf16Length;
    const char* utf8;
  };
  const Case cases[] = {
    {"ascii", "abc", kCFStringEncodingUTF8, true, 3, "abc"},
    {"two-byte UTF-8", "\xC3\xA9", kCFStringEncodingUTF8, true, 1, "\xC3\xA9"},
    {"supplementary character counts two units", "\xF0\x9F\x98\x80", kCFStringEncodingUTF8, true, 2,
     "\xF0\x9F\x98\x80"},
    {"truncated sequence", "a\xC3", kCFStringEncodingUTF8, false, 0, nullptr},
    {"overlong slash", "\xC0\xAF", kCFStringEncodingUTF8, false, 0, nullptr},
    {"encoded surrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, false, 0, nullptr},
    {"above U+10FFFF", "\xF4\x90\x80\x80", kCFStringEncodingUTF8, false, 0, nullptr},
    {"Latin-1 converts to UTF-8", "caf\xE9", kCFStringEncodingISOLatin1, true, 4, "caf\xC3\xA9"},
    {"ASCII refuses high bytes", "caf\xE9", kCFStringEncodingASCII, false, 0, nullptr},
    {"unsupported encoding", "abc", kCFStringEncodingMacRoman, false, 0, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    CF<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                              static_cast<CFIndex>(c.bytes.size()), c.encoding, false));
    ASSERT_EQ(s.get() != nullptr, c.valid);
    if (!c.valid)
      continue;
    EXPECT_EQ(CFStringGetLength(s), c.utf16Length);
    EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), c.utf8);
  }
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, GetCStringFailsCleanlyWhenItCannotConvert)
{
  CF<CFStringRef> cafe = str("caf\xC3\xA9");
  char buffer[16];
  ASSERT_TRUE(CFStringGetCString(cafe, buffer, sizeof buffer, kCFStringEncodingISOLatin1));
  EXPECT_STREQ(buffer, "caf\xE9");
  EXPECT_FALSE(CFStringGetCString(cafe, buffer, sizeof buffer, kCFStringEncodingASCII));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(CFStringGetCString(cafe, buffer, 5, kCFStringEncodingUTF8)); // 5 bytes + NUL needed
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(CFStringGetCString(cafe, buffer, 6, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetCStringPtr(cafe, kCFStringEncodingASCII), nullptr);
  EXPECT_FALSE(
    CFStringGetCString(reinterpret_cast<CFStringRef>(kCFBooleanTrue), buffer, sizeof buffer, kCFStringEncodingUTF8));

  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(LONG_MAX / 2, kCFStringEncodingUTF8), kCFNotFound);
}

TEST(CFString, CompareOrdersByUTF16Units)
{
  struct Case
  {
    const char* a;
    const char* b;
    CFStringCompareFlags flags;
    CFComparisonResult expected;
  };
  const Case cases[] = {
    {"abc", "abc", 0, kCFCompareEqualTo},
    {"abc", "abd", 0, kCFCompareLessThan},
    {"abcd", "abc", 0, kCFCompareGreaterThan},
    {"B", "a", 0, kCFCompareLessThan},
    {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
    {"file10", "file9", 0, kCFCompareLessThan},
    {"file10", "file9", kCFCompareNumerically, kCFCompareGreaterThan},
    {"file007", "file7", kCFCompareNumerically, kCFCompareEqualTo},
    // U+1F600 is a surrogate pair (0xD83D...), below U+FF61 in UTF-16 though above it in UTF-8.
    {"\xF0\x9F\x98\x80", "\xEF\xBD\xA1", 0, kCFCompareLessThan},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CFStringCompare(str(c.a), str(c.b), c.flags), c.expected);
    EXPECT_EQ(CFStringCompare(str(c.b), str(c.a), c.flags), -c.expected);
  }
}

TEST(CFString, MutableStringsAppendAndCopy)
{
  CF<CFMutableStringRef> m(CFStringCreateMutable(nullptr, 0));
  CFStringAppendCString(m, "ab", kCFStringEncodingUTF8);
  CFStringAppendCString(m, "\xE9", kCFStringEncodingISOLatin1);
  CFStringAppendCString(m, "\xFF", kCFStringEncodingUTF8); // invalid: ignored
  CFStringAppend(m, m);                                    // itself
  EXPECT_EQ(text(m), "ab\xC3\xA9"
                     "ab\xC3\xA9");
  EXPECT_EQ(CFStringGetLength(m), 6);

  CF<CFStringRef> frozen(CFStringCreateCopy(nullptr, m));
  CFStringAppendCString(m, "!", kCFStringEncodingUTF8);
  EXPECT_EQ(CFStringGetLength(frozen), 6);
  EXPECT_TRUE(CFStringHasPrefix(frozen, CFSTR("ab")));
  EXPECT_TRUE(CFStringHasSuffix(m, CFSTR("!")));

  // Mutators ignore immutable strings passed through a cast.
  CFStringAppendCString(const_cast<CFMutableStringRef>(frozen.get()), "x", kCFStringEncodingUTF8);
  EXPECT_EQ(CFStringGetLength(frozen), 6);
  CF<CFStringRef> immutable = str("x");
  CF<CFStringRef> same(CFStringCreateCopy(nullptr, immutable));
  EXPECT_EQ(same.get(), immutable.get());
}

namespace
{

struct Conversion
{
  const char* name;
  CFNumberType from;
  double value; // as created (for the integer types, an exact integer)
  CFNumberType to;
  double expected;
  bool lossless;
};

CF<CFNumberRef> makeNumber(CFNumberType type, double value)
{
  switch (type)
  {
    case kCFNumberSInt8Type:
    {
      SInt8 v = static_cast<SInt8>(value);
      return CF<CFNumberRef>(CFNumberCreate(nullptr, type, &v));
    }
    case kCFNumberSInt16Type:
    {
      SInt16 v = static_cast<SInt16>(value);
      return CF<CFNumberRef>(CFNumberCreate(nullptr, type, &v));
    }
    case kCFNumberSInt32Type:
    {
      SInt32 v = static_cast<SInt32>(value);
      return CF<CFNumberRef>(CFNumberCreate(nullptr, type, &v));
    }
    case kCFNumberSInt64Type:
    {
      SInt64 v = static_cast<SInt64>(value);
      return CF<CFNumberRef>(CFNumberCreate(nullptr, type, &v));
    }
    case kCFNumberFloat32Type:
    {
      Float32 v = static_cast<Float32>(value);
      return CF<CFNumberRef>(CFNumberCreate(nullptr, type, &v));
    }
    default:
    {
      Float64 v = value;
      return CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v));
    }
  }
}

// Reads the number as `type` and widens the result to double.
std::pair<double, bool> readNumber(CFNumberRef n, CFNumberType type)
{
  switch (type)
  {
    case kCFNumberSInt8Type:
    {
      SInt8 v = 0;
      bool ok = CFNumberGetValue(n, type, &v);
      return {v, ok};
    }
    case kCFNumberSInt16Type:
    {
      SInt16 v = 0;
      bool ok = CFNumberGetValue(n, type, &v);
      return {v, ok};
    }
    case kCFNumberSInt32Type:
    {
      SInt32 v = 0;
      bool ok = CFNumberGetValue(n, type, &v);
      return {v, ok};
    }
    case kCFNumberSInt64Type:
    {
      SInt64 v = 0;
      bool ok = CFNumberGetValue(n, type, &v);
      return {static_cast<double>(v), ok};
    }
    case kCFNumberFloat32Type:
    {
      Float32 v = 0;
      bool ok = CFNumberGetValue(n, type, &v);
      return {v, ok};
    }
    default:
    {
      Float64 v = 0;
      bool ok = CFNumberGetValue(n, kCFNumberFloat64Type, &v);
      return {v, ok};
    }
  }
}

} // namespace

TEST(CFNumber, GetValueConvertsAndReportsLoss)
{
  const double inf = std::numeric_limits<double>::infinity();
  const Conversion cases[] = {
    {"widening int", kCFNumberSInt32Type, 5, kCFNumberSInt64Type, 5, true},
    {"narrowing int in range", kCFNumberSInt64Type, -70000, kCFNumberSInt32Type, -70000, true},
    {"narrowing int saturates high", kCFNumberSInt64Type, 1099511627776.0, kCFNumberSInt32Type, INT32_MAX, false},
    {"narrowing int saturates low", kCFNumberSInt64Type, -1099511627776.0, kCFNumberSInt32Type, INT32_MIN, false},
    {"SInt16 into SInt8", kCFNumberSInt16Type, 300, kCFNumberSInt8Type, 127, false},
    {"fraction truncates toward zero", kCFNumberFloat64Type, -3.75, kCFNumberSInt32Type, -3, false},
    {"integral double is exact", kCFNumberFloat64Type, 4.0, kCFNumberSInt32Type, 4, true},
    {"INT32_MAX as double is exact", kCFNumberFloat64Type, 2147483647.0, kCFNumberSInt32Type, INT32_MAX, true},
    {"2^31 saturates", kCFNumberFloat64Type, 2147483648.0, kCFNumberSInt32Type, INT32_MAX, false},
    {"2^63 saturates SInt64", kCFNumberFloat64Type, 9223372036854775808.0, kCFNumberSInt64Type, 9223372036854775807.0,
     false},
    {"NaN gives zero", kCFNumberFloat64Type, std::nan(""), kCFNumberSInt32Type, 0, false},
    {"0.1 loses precision in Float32", kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, static_cast<float>(0.1), false},
    {"0.5 fits Float32", kCFNumberFloat64Type, 0.5, kCFNumberFloat32Type, 0.5, true},
    {"1e300 overflows Float32", kCFNumberFloat64Type, 1e300, kCFNumberFloat32Type, inf, false},
    {"2^24+1 loses precision in Float32", kCFNumberSInt64Type, 16777217, kCFNumberFloat32Type, 16777216, false},
    {"Float32 widens exactly", kCFNumberFloat32Type, 0.1f, kCFNumberFloat64Type, static_cast<double>(0.1f), true},
  };
  for (const Conversion& c : cases)
  {
    SCOPED_TRACE(c.name);
    CF<CFNumberRef> n = makeNumber(c.from, c.value);
    const auto [value, lossless] = readNumber(n, c.to);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(lossless, c.lossless);
  }
}

TEST(CFNumber, TypesAreCanonicalAndBadArgumentsRefused)
{
  const int i = 1;
  const long l = 2;
  const double d = 3;
  const float f = 4;
  const char c = 5;
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberIntType, &i))), kCFNumberSInt32Type);
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberLongType, &l))), kCFNumberSInt64Type);
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberCFIndexType, &l))), kCFNumberSInt64Type);
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberDoubleType, &d))), kCFNumberFloat64Type);
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloatType, &f))), kCFNumberFloat32Type);
  EXPECT_EQ(CFNumberGetType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberCharType, &c))), kCFNumberSInt8Type);
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
  EXPECT_EQ(CFNumberCreate(nullptr, 17 /* SInt128 */, &l), nullptr);
  SInt32 out = 0;
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &out));
  EXPECT_FALSE(CFNumberGetValue(number(1), kCFNumberSInt32Type, nullptr));
}

TEST(CFNumber, EqualityIsExactAcrossTypes)
{
  CF<CFNumberRef> one = number(1);
  CF<CFNumberRef> oneDouble = makeNumber(kCFNumberFloat64Type, 1.0);
  CF<CFNumberRef> oneAndABit = makeNumber(kCFNumberFloat64Type, 1.0000000000000002);
  EXPECT_TRUE(CFEqual(one, oneDouble));
  EXPECT_EQ(CFHash(one), CFHash(oneDouble));
  EXPECT_FALSE(CFEqual(one, oneAndABit));
  EXPECT_EQ(CFNumberCompare(one, oneAndABit, nullptr), kCFCompareLessThan);

  // 2^53 + 1 as an integer is not the double 2^53, though a cast to double would say so.
  const SInt64 big = 9007199254740993LL;
  CF<CFNumberRef> bigInt(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  CF<CFNumberRef> bigDouble = makeNumber(kCFNumberFloat64Type, 9007199254740992.0);
  EXPECT_FALSE(CFEqual(bigInt, bigDouble));
  EXPECT_EQ(CFNumberCompare(bigInt, bigDouble, nullptr), kCFCompareGreaterThan);
  EXPECT_EQ(CFNumberCompare(bigDouble, bigInt, nullptr), kCFCompareLessThan);
  Float64 asDouble = 0;
  EXPECT_FALSE(CFNumberGetValue(bigInt, kCFNumberFloat64Type, &asDouble));
  EXPECT_EQ(asDouble, 9007199254740992.0);
  EXPECT_EQ(CFNumberCompare(kCFNumberNaN, one, nullptr), kCFCompareLessThan);
  EXPECT_EQ(CFNumberCompare(kCFNumberPositiveInfinity, bigInt, nullptr), kCFCompareGreaterThan);
}

TEST(CFData, CopiesBytesAndGuardsRanges)
{
  const UInt8 bytes[] = {1, 2, 3, 4};
  CF<CFDataRef> data(CFDataCreate(nullptr, bytes, 4));
  EXPECT_EQ(CFDataGetLength(data), 4);
  EXPECT_NE(CFDataGetBytePtr(data), bytes);
  UInt8 out[4] = {9, 9, 9, 9};
  CFDataGetBytes(data, CFRangeMake(1, 2), out);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  CFDataGetBytes(data, CFRangeMake(3, 2), out); // runs past the end: nothing copied
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
  EXPECT_EQ(CFDataGetMutableBytePtr(const_cast<CFMutableDataRef>(data.get())), nullptr);

  CF<CFMutableDataRef> m(CFDataCreateMutableCopy(nullptr, 0, data));
  CFDataAppendBytes(m, CFDataGetBytePtr(m), CFDataGetLength(m)); // its own bytes
  EXPECT_EQ(CFDataGetLength(m), 8);
  EXPECT_EQ(CFDataGetBytePtr(m)[7], 4);
  CFDataSetLength(m, 10);
  EXPECT_EQ(CFDataGetBytePtr(m)[9], 0);
  CFDataAppendBytes(const_cast<CFMutableDataRef>(data.get()), bytes, 4); // immutable: ignored
  EXPECT_EQ(CFDataGetLength(data), 4);
  EXPECT_FALSE(CFEqual(data, m));
  CFDataSetLength(m, 4);
  EXPECT_TRUE(CFEqual(data, m));
}

TEST(CFURL, FilePathsAreNormalisedAndDecomposed)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case
  {
    const char* path;
    bool isDirectory;
    std::string expectedPath;
    const char* last;
    const char* extension;
  };
  const Case cases[] = {
    {"/a//b/", true, "/a/b", "b", nullptr},
    {"/", true, "/", "/", nullptr},
    {"/x/KORVA.component", true, "/x/KORVA.component", "KORVA.component", "component"},
    {"/x/.hidden", false, "/x/.hidden", ".hidden", nullptr},
    {"rel/file.txt", false, std::string(cwd) + "/rel/file.txt", "file.txt", "txt"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    CF<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, str(c.path), kCFURLPOSIXPathStyle, c.isDirectory));
    ASSERT_NE(url.get(), nullptr);
    EXPECT_EQ(urlPath(url), c.expectedPath);
    EXPECT_EQ(text(CF<CFStringRef>(CFURLCopyLastPathComponent(url))), c.last);
    CF<CFStringRef> ext(CFURLCopyPathExtension(url));
    EXPECT_EQ(ext.get() ? text(ext) : "", c.extension ? c.extension : "");
    EXPECT_EQ(CFURLHasDirectoryPath(url), c.isDirectory);
  }

  CF<CFURLRef> base = fileURL("/opt/audio", true);
  CF<CFURLRef> file(CFURLCreateCopyAppendingPathComponent(nullptr, base, CFSTR("My Plug/Info.plist"), false));
  EXPECT_EQ(urlPath(file), "/opt/audio/My Plug/Info.plist");
  EXPECT_EQ(text(CFURLGetString(file)), "file:///opt/audio/My%20Plug/Info.plist");
  EXPECT_EQ(text(CFURLGetString(base)), "file:///opt/audio/");
  CF<CFURLRef> parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, file));
  EXPECT_EQ(urlPath(parent), "/opt/audio/My Plug");
  EXPECT_TRUE(CFEqual(CF<CFURLRef>(fileURL("/opt/audio/", true)), base));

  UInt8 small[8];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(base, true, small, sizeof small));
  UInt8 big[64];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(base, true, big, sizeof big));
  EXPECT_STREQ(reinterpret_cast<char*>(big), "/opt/audio");

  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR("C:\\x"), kCFURLWindowsPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
}

TEST(CFURL, ReachabilityReportsAPosixError)
{
  TempDir dir;
  CF<CFErrorRef> error;
  EXPECT_TRUE(CFURLResourceIsReachable(fileURL(dir.path(), true), error.out()));
  EXPECT_EQ(error.get(), nullptr);
  EXPECT_FALSE(CFURLResourceIsReachable(fileURL(dir.path() + "/missing", false), error.out()));
  ASSERT_NE(error.get(), nullptr);
  EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainPOSIX));
  EXPECT_EQ(CFErrorGetCode(error), ENOENT);
  EXPECT_NE(text(CF<CFStringRef>(CFErrorCopyDescription(error))).find("missing"), std::string::npos);
}

TEST(CFError, DescriptionFallsBackToDomainAndCode)
{
  CF<CFErrorRef> bare(CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -50, nullptr));
  EXPECT_EQ(text(CF<CFStringRef>(CFErrorCopyDescription(bare))),
            "The operation couldn't be completed. (NSOSStatusErrorDomain error -50.)");
  EXPECT_EQ(CFDictionaryGetCount(CF<CFDictionaryRef>(CFErrorCopyUserInfo(bare))), 0);
  EXPECT_EQ(CFErrorCopyFailureReason(bare), nullptr);
  EXPECT_EQ(CFErrorCreate(nullptr, nullptr, 1, nullptr), nullptr);
}
