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

// Follows the count through create, retain and release, then pins down what each basic call
// answers for null. The type id 0 belongs to null, so a real type may not use it.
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

// Eight threads each make 20000 retain and release pairs on one object. If the count were not
// atomic, updates would be lost and the final value would drift from 1. Each retain comes before
// its release, so the count cannot reach zero while the threads run.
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
  // The pairs hold plain references without retaining them, so the CF handles above have to stay
  // in scope while the table is used.
  const std::pair<CFTypeRef, CFTypeID> cases[] = {
    {s, CFStringGetTypeID()}, {n, CFNumberGetTypeID()}, {kCFBooleanTrue, CFBooleanGetTypeID()},
    {d, CFDataGetTypeID()},   {a, CFArrayGetTypeID()},  {dict, CFDictionaryGetTypeID()},
    {u, CFURLGetTypeID()},
  };
  // A set drops duplicates, so two types sharing an id would make the final size too small.
  std::set<CFTypeID> ids;
  for (const auto& [object, id] : cases)
  {
    EXPECT_EQ(CFGetTypeID(object), id);
    ids.insert(id);
  }
  // The types without a GetTypeID call here still have ids of their own.
  CF<CFDateRef> date(CFDateCreate(nullptr, 0));
  CF<CFErrorRef> e(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr));
  // The temporary URL lives until the end of the full expression, which covers the call that uses
  // it.
  CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true)));
  for (CFTypeRef object : {CFTypeRef(date.get()), CFTypeRef(e.get()), CFTypeRef(kCFNull), CFTypeRef(CFRunLoopGetMain()),
                           CFTypeRef(bundle.get())})
    ids.insert(CFGetTypeID(object));
  // Seven table rows and five objects from the list give twelve different ids.
  EXPECT_EQ(ids.size(), std::size(cases) + 5);
  EXPECT_EQ(ids.count(0), 0u);
}

TEST(CFString, ConstantStringsAreInternedAndImmortal)
{
  CFStringRef a = CFSTR("korva constant");
  // The same literal gives the same object, so pointer comparison is enough between constants.
  EXPECT_EQ(a, CFSTR("korva constant"));
  EXPECT_NE(a, CFSTR("korva other"));
  // Five releases without a retain would destroy an ordinary object, and the uses below would then
  // touch freed memory.
  for (int i = 0; i < 5; ++i)
    CFRelease(a); // no effect on a constant
  CFRetain(a);
  // A constant reports this fixed count whatever retains and releases came before.
  EXPECT_EQ(CFGetRetainCount(a), LONG_MAX);
  EXPECT_EQ(text(a), "korva constant");
  CF<CFStringRef> created = str("korva constant");
  // A created string with the same characters is a separate object. It must still be equal and
  // have the same hash, or a dictionary could not find an entry stored under the constant.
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
    // Length in UTF-16 units, which can differ from both the number of bytes and the number of
    // characters. The last column is the same text as UTF-8.
    CFIndex utf16Length;
    const char* utf8;
  };
  // The four-byte sequence is one character above U+FFFF, so it needs a surrogate pair and counts
  // as 2. The refused sequences are well-formed in their bit pattern but break a rule: C0 AF
  // spends two bytes on a slash that fits in one, ED A0 80 encodes the surrogate U+D800, and F4 90
  // 80 80 would be U+110000, one past the last code point.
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
    // An assertion, because the checks after it read the string and need it to match the expected
    // validity.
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
  // In Latin-1 the accented letter takes one byte, so the text needs 5 bytes with its terminator;
  // in UTF-8 the letter takes two and the text needs 6.
  ASSERT_TRUE(CFStringGetCString(cafe, buffer, sizeof buffer, kCFStringEncodingISOLatin1));
  EXPECT_STREQ(buffer, "caf\xE9");
  EXPECT_FALSE(CFStringGetCString(cafe, buffer, sizeof buffer, kCFStringEncodingASCII));
  // A failed conversion leaves an empty string, not the result of the earlier call or a partial
  // copy, so a caller that ignores the result still reads a terminated string.
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(CFStringGetCString(cafe, buffer, 5, kCFStringEncodingUTF8)); // 5 bytes + NUL needed
  EXPECT_STREQ(buffer, "");
  // Exactly enough: five bytes of text and the terminator. One byte less failed just above.
  EXPECT_TRUE(CFStringGetCString(cafe, buffer, 6, kCFStringEncodingUTF8));
  // No pointer can be offered, because the stored text contains a character that ASCII lacks.
  EXPECT_EQ(CFStringGetCStringPtr(cafe, kCFStringEncodingASCII), nullptr);
  // The cast gets a boolean past the compiler, so the refusal has to come from a check of the
  // object's type at run time.
  EXPECT_FALSE(
    CFStringGetCString(reinterpret_cast<CFStringRef>(kCFBooleanTrue), buffer, sizeof buffer, kCFStringEncodingUTF8));

  // The bound is three bytes for each UTF-16 unit. A character that takes four bytes in UTF-8
  // counts as two units, so it also stays within it.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  // Half of LONG_MAX times three does not fit in a CFIndex, so the call reports kCFNotFound
  // instead of a wrapped size.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(LONG_MAX / 2, kCFStringEncodingUTF8), kCFNotFound);
}

TEST(CFString, CopiesOfMutableStringsAreNewAndImmutableOnesShared)
{
  CF<CFStringRef> immutable = str("caf\xC3\xA9");
  // A maximum length of 0 means no limit.
  CF<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, immutable));
  // Both sides are cast to the common base type so that the objects' addresses are compared, not
  // their contents.
  EXPECT_NE(static_cast<CFTypeRef>(m.get()), static_cast<CFTypeRef>(immutable.get()));
  EXPECT_TRUE(CFEqual(m, immutable));
  EXPECT_EQ(CFStringGetLength(m), 4);
  EXPECT_EQ(text(m), "caf\xC3\xA9");

  // Copying a mutable string has to make a new object, since later changes to the original must
  // not show in the copy.
  CF<CFStringRef> frozen(CFStringCreateCopy(nullptr, m));
  EXPECT_NE(static_cast<CFTypeRef>(frozen.get()), static_cast<CFTypeRef>(m.get()));
  EXPECT_TRUE(CFEqual(frozen, m));
  CF<CFStringRef> same(CFStringCreateCopy(nullptr, frozen));
  // An immutable string cannot change, so its copy is the same object with one more reference. The
  // count of 2 is one for each of the two handles.
  EXPECT_EQ(same.get(), frozen.get());
  EXPECT_EQ(CFGetRetainCount(frozen), 2);
}

namespace
{

// One row of the conversion test: a number is created as one type and read back as another. The
// expected value is checked for lossy conversions too, since a failed read still delivers its
// nearest or clamped result.
struct Conversion
{
  const char* name;
  CFNumberType from;
  double value; // as created (for the integer types, an exact integer)
  CFNumberType to;
  double expected;
  // What CFNumberGetValue is expected to return: true when the value arrives unchanged.
  bool lossless;
};

// CFNumberCreate reads through an untyped pointer at the width its type argument names, so each
// case needs a variable of exactly that type. A value for an integer type must lie in that type's
// range, because the C++ cast is undefined outside it. Types not listed are created as Float64.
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
  // As with creation, the variable must have the width of the requested type, or the write would
  // run past it or fill just part of it. Unlisted types are read as Float64.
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
      // The largest SInt64 has no exact double and rounds to 2^63. The expected constant
      // 9223372036854775807.0 rounds the same way, so the saturation case compares equal.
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
  // Out-of-range values clamp to the nearest limit: 2^40 becomes INT32_MAX, and 300 becomes 127 in
  // an SInt8. Fractions are cut toward zero, so -3.75 gives -3. A Float32 has 24 significant bits,
  // so 16777217, which is 2^24 + 1, comes back as 16777216 and is reported as lossy.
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
  const float f = 4.5f;
  const char c = -5;
  // Each C type is read at its own width and kept as its canonical integer or float type.
  EXPECT_FALSE(CFNumberIsFloatType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberIntType, &i))));
  // The temporary handles release their numbers at the end of each statement.
  EXPECT_FALSE(CFNumberIsFloatType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberCFIndexType, &l))));
  EXPECT_TRUE(CFNumberIsFloatType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberDoubleType, &d))));
  EXPECT_TRUE(CFNumberIsFloatType(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloatType, &f))));
  SInt64 wide = 0;
  EXPECT_TRUE(
    CFNumberGetValue(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberCharType, &c)), kCFNumberSInt64Type, &wide));
  // Reading a negative char as 64 bits must extend the sign.
  EXPECT_EQ(wide, -5);
  Float64 real = 0;
  EXPECT_TRUE(
    CFNumberGetValue(CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloatType, &f)), kCFNumberFloat64Type, &real));
  // An exact comparison works here because 4.5 has an exact binary form in Float32 as well as in
  // Float64.
  EXPECT_EQ(real, 4.5);
  EXPECT_FALSE(CFNumberIsFloatType(nullptr));
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
  // The type has to be refused before the pointer is read, since it points to no more than a long.
  EXPECT_EQ(CFNumberCreate(nullptr, 17 /* SInt128 */, &l), nullptr);
  SInt32 out = 0;
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &out));
  // A missing output pointer gives false, even though the number itself is valid.
  EXPECT_FALSE(CFNumberGetValue(number(1), kCFNumberSInt32Type, nullptr));
}

TEST(CFNumber, EqualityIsExactAcrossTypes)
{
  CF<CFNumberRef> one = number(1);
  CF<CFNumberRef> oneDouble = makeNumber(kCFNumberFloat64Type, 1.0);
  // The next double above 1, so a comparison with any tolerance would call the two equal.
  CF<CFNumberRef> oneAndABit = makeNumber(kCFNumberFloat64Type, 1.0000000000000002);
  EXPECT_TRUE(CFEqual(one, oneDouble));
  // Equal objects must have equal hashes, so an integer and a double of the same value have to
  // hash alike.
  EXPECT_EQ(CFHash(one), CFHash(oneDouble));
  EXPECT_FALSE(CFEqual(one, oneAndABit));

  // 2^53 + 1 as an integer is not the double 2^53, though a cast to double would say so.
  const SInt64 big = 9007199254740993LL;
  CF<CFNumberRef> bigInt(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  CF<CFNumberRef> bigDouble = makeNumber(kCFNumberFloat64Type, 9007199254740992.0);
  // Checked in both orders, because the integer is on the left in one call and on the right in the
  // other, and equality must be symmetric.
  EXPECT_FALSE(CFEqual(bigInt, bigDouble));
  EXPECT_FALSE(CFEqual(bigDouble, bigInt));
  Float64 asDouble = 0;
  // The read reports the loss but still stores the nearest double.
  EXPECT_FALSE(CFNumberGetValue(bigInt, kCFNumberFloat64Type, &asDouble));
  EXPECT_EQ(asDouble, 9007199254740992.0);
  // Unlike the C++ operator, CFEqual treats one NaN as equal to another.
  EXPECT_TRUE(CFEqual(kCFNumberNaN, makeNumber(kCFNumberFloat64Type, std::nan(""))));
  EXPECT_FALSE(CFEqual(kCFNumberNaN, one));
  EXPECT_FALSE(CFEqual(kCFNumberPositiveInfinity, bigInt));
}

TEST(CFData, CopiesBytesAndAppendsOnlyToMutableBuffers)
{
  const UInt8 bytes[] = {1, 2, 3, 4};
  CF<CFDataRef> data(CFDataCreate(nullptr, bytes, 4));
  EXPECT_EQ(CFDataGetLength(data), 4);
  // The object keeps its own copy, so the caller's array may change or go away.
  EXPECT_NE(CFDataGetBytePtr(data), bytes);
  EXPECT_EQ(CFDataGetBytePtr(data)[3], 4);
  // Null bytes are refused with a positive length, whereas a null pointer with length 0 makes an
  // empty object, as the type id test does.
  EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
  // The cast changes the static type alone; the object knows it is immutable and hands out no
  // writable pointer.
  EXPECT_EQ(CFDataGetMutableBytePtr(const_cast<CFMutableDataRef>(data.get())), nullptr);

  CF<CFMutableDataRef> m(CFDataCreateMutableCopy(nullptr, 0, data));
  EXPECT_TRUE(CFEqual(data, m));
  CFDataGetMutableBytePtr(m)[0] = 9; // in place
  EXPECT_EQ(CFDataGetBytePtr(data)[0], 1);
  // The source lies inside the buffer that grows, so the append must cope with its storage moving.
  // The contents 9, 2, 3, 4 are doubled, which puts 9 at index 4 and 4 at index 7.
  CFDataAppendBytes(m, CFDataGetBytePtr(m), CFDataGetLength(m)); // its own bytes
  EXPECT_EQ(CFDataGetLength(m), 8);
  EXPECT_EQ(CFDataGetBytePtr(m)[4], 9);
  EXPECT_EQ(CFDataGetBytePtr(m)[7], 4);
  CFDataAppendBytes(const_cast<CFMutableDataRef>(data.get()), bytes, 4); // immutable: ignored
  EXPECT_EQ(CFDataGetLength(data), 4);
  EXPECT_FALSE(CFEqual(data, m));
}

TEST(CFURL, FilePathsAreNormalised)
{
  char cwd[4096];
  // Relative paths are resolved against the working directory, so the expected value is built from
  // it.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case
  {
    std::string path;
    bool isDirectory;
    std::string expectedPath;
  };
  // Repeated and trailing slashes go, except for the root itself, but "." and ".." stay as
  // written. The last row passes nine bytes with a NUL after the fourth, and the path ends there.
  const Case cases[] = {
    {"/a//b/", true, "/a/b"},
    {"/", true, "/"},
    {"/x/KORVA.component", true, "/x/KORVA.component"},
    {"/x/./y/../z", false, "/x/./y/../z"},
    {"rel/file.txt", false, std::string(cwd) + "/rel/file.txt"},
    {std::string("/cut\0here", 9), false, "/cut"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    CF<CFURLRef> url = fileURL(c.path, c.isDirectory);
    ASSERT_NE(url.get(), nullptr);
    EXPECT_EQ(urlPath(url), c.expectedPath);
  }
  EXPECT_TRUE(CFEqual(fileURL("/opt/audio/", true), fileURL("/opt//audio", true)));
  // The directory flag is part of a URL's identity, even when the paths match.
  EXPECT_FALSE(CFEqual(fileURL("/opt/audio", true), fileURL("/opt/audio", false)));

  CF<CFURLRef> base = fileURL("/opt/audio", true);
  // The path has ten characters and needs eleven bytes with its terminator, so eight are too few
  // and the call fails.
  UInt8 small[8];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(base, true, small, sizeof small));
  UInt8 big[64];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(base, true, big, sizeof big));
  EXPECT_STREQ(reinterpret_cast<char*>(big), "/opt/audio");
  EXPECT_EQ(CFURLCopyFileSystemPath(base, kCFURLWindowsPathStyle), nullptr);

  // An empty path and a null buffer with a positive length both yield no URL.
  EXPECT_EQ(fileURL("", false).get(), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, nullptr, 4, false), nullptr);
}

TEST(CFError, DescriptionFallsBackToDomainAndCode)
{
  // Without user info, the description is put together from the domain and the code.
  CF<CFErrorRef> bare(CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -50, nullptr));
  EXPECT_EQ(text(CF<CFStringRef>(CFErrorCopyDescription(bare))),
            "The operation couldn't be completed. (NSOSStatusErrorDomain error -50.)");
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {CFSTR("Plug.so: no such file")};
  CF<CFDictionaryRef> info(
    CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  // Here the dictionary supplies the description, which replaces the generated sentence entirely.
  CF<CFErrorRef> described(CFErrorCreate(nullptr, kCFErrorDomainCocoa, 4, info));
  EXPECT_EQ(text(CF<CFStringRef>(CFErrorCopyDescription(described))), "Plug.so: no such file");
  // An error must have a domain.
  EXPECT_EQ(CFErrorCreate(nullptr, nullptr, 1, nullptr), nullptr);
}
