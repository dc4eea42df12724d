// Property lists: XML and binary round trips of the trees the plug-in stores, mutability,
// trees that cannot be written, and hostile bytes that must be refused without harm.
#include <AudioUnit/AudioUnitProperties.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace apple::test;

namespace
{

// Property lists are built as CoreFoundation trees or as raw bytes, passed through the reader and
// writer, and checked for equality, for exact text or for a refusal with an error. classInfo
// supplies the valid tree; parse and write wrap the two calls so that results are released
// automatically. BinaryList and deepBinary lay out binary files by hand, which allows
// contradictions a real writer would not produce. This helper turns such bytes into CFData,
// copying them with their length, so embedded NULs survive and the string may be a temporary.
CF<CFDataRef> bytesOf(const std::string& s)
{
  return CF<CFDataRef>(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size())));
}

// Built from pointer and length, because binary lists contain zero bytes that would end a C string
// early.
std::string stringOf(CFDataRef data)
{
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
}

// An Audio Unit class-info dictionary like the one the plug-in saves, plus the other value kinds.
CF<CFDictionaryRef> classInfo()
{
  // Insertion order matters here: the round-trip test expects "version" at index 0 and "data" at
  // index 5, and sizes its key array for these six preset entries plus "extras".
  CF<CFMutableDictionaryRef> d(
    CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(d, CFSTR(kAUPresetVersionKey), number(0x00040000));
  CFDictionarySetValue(d, CFSTR(kAUPresetTypeKey), number(0x61756678));
  CFDictionarySetValue(d, CFSTR(kAUPresetSubtypeKey), number(0x4B727A32));
  CFDictionarySetValue(d, CFSTR(kAUPresetManufacturerKey), number(0x56726E68));
  CFDictionarySetValue(d, CFSTR(kAUPresetNameKey), CFSTR(""));
  // The cast keeps the low byte of i * 37, so index 7 gives 259 - 256 = 3. No value repeats within
  // 188 bytes, so lost or swapped bytes show up in the comparison.
  std::vector<UInt8> chunk(188);
  for (size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = static_cast<UInt8>(i * 37);
  CFDictionarySetValue(d, CFSTR(kAUPresetDataKey), CF<CFDataRef>(CFDataCreate(nullptr, chunk.data(), 188)));

  CF<CFMutableArrayRef> extras(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  // The two ends of the signed 64-bit range catch a writer or reader that goes through a narrower
  // type, a double or a negated value.
  const SInt64 extremes[] = {INT64_MIN, -1, INT64_MAX};
  for (SInt64 v : extremes)
    CFArrayAppendValue(extras, CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &v)));
  // These must come back exactly equal, so the XML text needs enough digits to restore the same
  // double, including very small and very large ones.
  const Float64 reals[] = {0.1, -2.5e-300, 1e308};
  for (Float64 v : reals)
    CFArrayAppendValue(extras, CF<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v)));
  CFArrayAppendValue(extras, kCFBooleanTrue);
  CFArrayAppendValue(extras, kCFBooleanFalse);
  // Mixes two-byte and four-byte UTF-8 sequences with characters that XML has to escape.
  CFArrayAppendValue(extras, str("caf\xC3\xA9 \xF0\x9F\x8E\x9B <&>"));
  CFArrayAppendValue(extras, CF<CFDateRef>(CFDateCreate(nullptr, 599529600))); // XML keeps whole seconds
  CFArrayAppendValue(extras, CF<CFArrayRef>(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks)));
  CFDictionarySetValue(d, CFSTR("extras"), extras);
  // Returns an immutable copy, so the tests share no state through the tree.
  return CF<CFDictionaryRef>(CFDictionaryCreateCopy(nullptr, d));
}

// The handle owns the new list and is empty on failure. Callers that want the reason pass an error
// address; with null it is not reported.
CF<CFPropertyListRef> parse(CFDataRef data, CFErrorRef* error = nullptr, CFOptionFlags options = 0,
                            CFPropertyListFormat* format = nullptr)
{
  return CF<CFPropertyListRef>(CFPropertyListCreateWithData(nullptr, data, options, format, error));
}

// No error is requested, so a failed write is visible just as an empty handle.
CF<CFDataRef> write(CFPropertyListRef plist, CFPropertyListFormat format)
{
  return CF<CFDataRef>(CFPropertyListCreateData(nullptr, plist, format, 0, nullptr));
}

// Nested arrays, `depth` levels deep.
CF<CFArrayRef> nested(int depth)
{
  // The empty array counts as level 1, which is why the loop starts at 1: nested(512) wraps it 511
  // times.
  CF<CFArrayRef> inner(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
  for (int i = 1; i < depth; ++i)
  {
    // The new array retains the inner one through its callbacks before the assignment releases the
    // old handle, so the chain stays alive from the outermost array.
    const void* v = inner.get();
    inner = CF<CFArrayRef>(CFArrayCreate(nullptr, &v, 1, &kCFTypeArrayCallBacks));
  }
  return inner;
}

// A hand-built binary list: objects as raw bytes, then the offset table and trailer.
struct BinaryList
{
  // An object's position here is the number that references use. Contents are written unchecked,
  // so callers encode markers and references themselves.
  std::vector<std::string> objects;
  // Goes into the trailer but does not alter the objects; their references must already be this
  // many bytes wide.
  unsigned refSize = 1;
  uint64_t topObject = 0;
  uint64_t numObjectsOverride = 0; // 0: the real count
  // As above, 0 means the real position of the table is written.
  uint64_t offsetTableOverride = 0;

  // Writes the low n bytes of v, most significant first: be(258, 4) gives 00 00 01 02. With n at
  // most 8 the shift stays below the width of v.
  static std::string be(uint64_t v, unsigned n)
  {
    std::string s(n, '\0');
    for (unsigned i = 0; i < n; ++i)
      s[n - 1 - i] = static_cast<char>(v >> (8 * i));
    return s;
  }
  std::string bytes() const
  {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects)
    {
      // Taken before the object is appended, so it is the object's start. The first is 8, just
      // after the header.
      offsets.push_back(out.size());
      out += o;
    }
    // For a single one-byte object the table starts at 9, its one entry ends at 17, and the
    // trailer brings the file to 49 bytes.
    const uint64_t table = out.size();
    for (uint64_t off : offsets)
      out += be(off, 8);
    // The trailer is 32 bytes: six zeros, the offset width, the reference width and three 8-byte
    // numbers. The width of 8 must agree with the be(off, 8) used for the table above.
    out += std::string(6, '\0');
    out += static_cast<char>(8);
    out += static_cast<char>(refSize);
    out += be(numObjectsOverride ? numObjectsOverride : objects.size(), 8);
    out += be(topObject, 8);
    out += be(offsetTableOverride ? offsetTableOverride : table, 8);
    return out;
  }
};

// Arrays 0..n-1 each holding the next, the last one empty: nesting n deep.
std::string deepBinary(int n)
{
  BinaryList list;
  // Object numbers reach 100000, which does not fit in one or two bytes.
  list.refSize = 4;
  for (int i = 0; i < n; ++i)
  {
    std::string array(1, '\xA1'); // one element (built in steps: GCC 12 misreports "literal + string")
    array += BinaryList::be(static_cast<uint64_t>(i + 1), 4);
    list.objects.push_back(array);
  }
  // Object n, the target of the last reference. The list therefore holds n + 1 objects.
  list.objects.push_back("\xA0");
  return list.bytes();
}

} // namespace

TEST(CFPropertyList, ClassInfoRoundTripsInBothFormats)
{
  CF<CFDictionaryRef> original = classInfo();
  for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0})
  {
    SCOPED_TRACE(format);
    CF<CFErrorRef> error;
    CF<CFDataRef> data(CFPropertyListCreateData(nullptr, original, format, 0, error.out()));
    ASSERT_NE(data.get(), nullptr);
    EXPECT_EQ(error.get(), nullptr);
    // Zero is neither of the two formats, so a reader that fails to report one is noticed.
    CFPropertyListFormat detected = 0;
    CF<CFPropertyListRef> back = parse(data, error.out(), kCFPropertyListImmutable, &detected);
    // The description is evaluated only when the assertion fails, at which point an error is
    // expected to be present.
    ASSERT_NE(back.get(), nullptr) << text(CF<CFStringRef>(CFErrorCopyDescription(error)));
    EXPECT_EQ(detected, format);
    EXPECT_TRUE(CFEqual(back, original));

    // Keys come back in the order they were added, and the codes read as exact SInt32s.
    const auto dict = static_cast<CFDictionaryRef>(back.get());
    std::vector<const void*> keys(7);
    CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
    EXPECT_EQ(text(static_cast<CFStringRef>(keys[0])), "version");
    EXPECT_EQ(text(static_cast<CFStringRef>(keys[5])), "data");
    SInt32 subtype = 0;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("subtype"))),
                                 kCFNumberSInt32Type, &subtype));
    EXPECT_EQ(subtype, 0x4B727A32);
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")))), 188);
  }
}

TEST(CFPropertyList, XMLOutputIsAppleStyleAndKeepsKeyOrder)
{
  const std::string xml = stringOf(write(classInfo(), kCFPropertyListXMLFormat_v1_0));
  // Searching backwards from position 0 can match only at the very start, so nothing may come
  // before the declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  // 262144 is 0x00040000, the version stored by classInfo, in decimal. The pattern also fixes the
  // line break and tab between key and value.
  EXPECT_NE(xml.find("<key>version</key>\n\t<integer>262144</integer>"), std::string::npos);
  EXPECT_LT(xml.find("<key>type</key>"), xml.find("<key>subtype</key>"));
  EXPECT_LT(xml.find("<key>manufacturer</key>"), xml.find("<key>name</key>"));
  // The lowest 64-bit integer has no positive counterpart, so writing it as a minus sign and a
  // negated value would overflow.
  EXPECT_NE(xml.find("<integer>-9223372036854775808</integer>"), std::string::npos);
}

TEST(CFPropertyList, MutabilityOptionsDecideWhatCanChange)
{
  CF<CFDataRef> data = write(classInfo(), kCFPropertyListBinaryFormat_v1_0);
  CF<CFPropertyListRef> frozen = parse(data, nullptr, kCFPropertyListImmutable);
  CF<CFPropertyListRef> containers = parse(data, nullptr, kCFPropertyListMutableContainers);
  CF<CFPropertyListRef> leaves = parse(data, nullptr, kCFPropertyListMutableContainersAndLeaves);
  // The cast gets past the const type so that the call reaches the object's own mutability check.
  // On the frozen list the change must be ignored, not applied.
  for (auto* plist : {frozen.get(), containers.get(), leaves.get()})
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(plist)), CFSTR("added"), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(frozen.get()), CFSTR("added")), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(containers.get()), CFSTR("added")), kCFBooleanTrue);

  auto dataIn = [](CFPropertyListRef p) {
    return static_cast<CFMutableDataRef>(
      const_cast<void*>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(p), CFSTR("data"))));
  };
  const UInt8 byte = 1;
  // Mutable containers do not make the data inside them mutable, so this append is ignored and the
  // length stays 188. The next one takes effect and gives 189.
  CFDataAppendBytes(dataIn(containers), &byte, 1);
  CFDataAppendBytes(dataIn(leaves), &byte, 1);
  EXPECT_EQ(CFDataGetLength(dataIn(containers)), 188);
  EXPECT_EQ(CFDataGetLength(dataIn(leaves)), 189);
}

TEST(CFPropertyList, TreesThatAreNotPropertyListsAreNotWritten)
{
  CF<CFURLRef> url = fileURL("/tmp", true);
  const void* badValue = url.get();
  CF<CFArrayRef> withURL(CFArrayCreate(nullptr, &badValue, 1, &kCFTypeArrayCallBacks));
  // The key that is not a string is a CFBoolean here.
  const void* numberKey = kCFBooleanTrue;
  const void* value = CFSTR("v");
  CF<CFDictionaryRef> nonStringKey(CFDictionaryCreate(nullptr, &numberKey, &value, 1, &kCFTypeDictionaryKeyCallBacks,
                                                      &kCFTypeDictionaryValueCallBacks));
  // 512 levels is the deepest tree that may be written, so one array sits on each side of the
  // limit.
  CF<CFArrayRef> tooDeep = nested(513);
  CF<CFArrayRef> deepEnough = nested(512);
  struct Case
  {
    const char* name;
    CFPropertyListRef plist;
    CFPropertyListFormat format;
    const char* inDescription;
  };
  // The rows borrow their trees from the handles above, which must outlive the loop.
  const Case cases[] = {
    {"URL inside", withURL, kCFPropertyListXMLFormat_v1_0, "not a valid property list"},
    {"non-string key", nonStringKey, kCFPropertyListBinaryFormat_v1_0, "not a valid property list"},
    {"nested past 512 levels", tooDeep, kCFPropertyListBinaryFormat_v1_0, "not a valid property list"},
    {"OpenStep output", CFSTR("x"), kCFPropertyListOpenStepFormat, "not supported for writing"}, // a valid tree
    {"NULL", nullptr, kCFPropertyListXMLFormat_v1_0, "not a valid property list"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    CF<CFErrorRef> error;
    EXPECT_EQ(CF<CFDataRef>(CFPropertyListCreateData(nullptr, c.plist, c.format, 0, error.out())).get(), nullptr);
    ASSERT_NE(error.get(), nullptr);
    EXPECT_NE(text(CF<CFStringRef>(CFErrorCopyDescription(error))).find(c.inDescription), std::string::npos);
  }
  // Reading the result back shows that the reader accepts the same depth that the writer does.
  CF<CFDataRef> written = write(deepEnough, kCFPropertyListBinaryFormat_v1_0);
  EXPECT_TRUE(CFEqual(parse(written), deepEnough));
}

TEST(CFPropertyList, HostileBytesAreRefusedWithAnError)
{
  const std::string validXML = stringOf(write(classInfo(), kCFPropertyListXMLFormat_v1_0));
  const std::string validBinary = stringOf(write(classInfo(), kCFPropertyListBinaryFormat_v1_0));

  BinaryList cycle; // an array holding itself
  // The NUL is added as a char because a string literal converted to std::string would stop at it.
  // It is the one-byte reference to object 0, the array itself.
  cycle.objects = {std::string("\xA1") + '\0'};
  BinaryList badRef; // a reference to object 5 of 1
  badRef.objects = {std::string("\xA1\x05")};
  BinaryList lyingCount; // the trailer claims 2^40 objects
  lyingCount.objects = {std::string("\xA0")};
  lyingCount.numObjectsOverride = 1ULL << 40;
  BinaryList tableOutside;
  // The object is valid; the table position in the trailer, far past the end of the bytes, is what
  // makes the list unreadable.
  tableOutside.objects = {std::string("\x08")};
  tableOutside.offsetTableOverride = 1ULL << 50;
  BinaryList hugeCount; // an array claiming 2^62 entries
  // The array marker says that the count follows as an integer object, here eight bytes long.
  // Multiplying such a count by the reference size can overflow, so it has to be compared with the
  // remaining bytes first.
  hugeCount.objects = {std::string("\xAF\x13") + BinaryList::be(1ULL << 62, 8)};
  // Sixty levels of two references to the same next level: 2^60 objects once expanded.
  BinaryList laughs;
  // Level i refers twice to i + 1, and the last level reaches the boolean at index 60. The file
  // stays tiny, so a check on its size alone cannot catch this.
  for (int i = 0; i < 60; ++i)
    laughs.objects.push_back(std::string("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
  laughs.objects.push_back(std::string("\x09"));

  // The first object given is the root, since topObject stays 0, and references take one byte.
  auto objects = [](std::vector<std::string> objs) {
    BinaryList list;
    list.objects = std::move(objs);
    return list.bytes();
  };
  // A dictionary with one entry: its key is object 1, an integer, and its value is object 2.
  const std::string numberKey = objects({std::string("\xD1\x01\x02"), std::string("\x10\x05"), std::string("\x09")});
  // The letter is added separately because a hex escape followed directly by 'a' would absorb it
  // as another digit.
  const std::string keyWithNul =
    objects({std::string("\xD1\x01\x02"), std::string("\x52") + 'a' + '\0', std::string("\x09")});
  // One UTF-16 unit, 0xD800, which opens a surrogate pair that has no second half.
  const std::string loneSurrogate = objects({std::string("\x61\xD8") + '\0'});
  const std::string uid = objects({std::string("\x80\x01")});

  // The tags balance, so depth is the reason to refuse this text. A reader that recursed without a
  // limit could run out of stack.
  std::string deepXML = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < 100000; ++i)
    deepXML += "<array>";
  for (int i = 0; i < 100000; ++i)
    deepXML += "</array>";
  deepXML += "</plist>";

  struct Case
  {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
    {"empty", ""},
    {"garbage", "this is not a property list at all"},
    {"XML cut short", validXML.substr(0, validXML.size() - 12)},
    {"XML cut in half", validXML.substr(0, validXML.size() / 2)},
    {"XML string not UTF-8", "<plist version=\"1.0\"><string>\xC3</string></plist>"},
    {"XML nested 100000 deep", deepXML},
    {"binary header only", "bplist00"},
    {"binary cut short", validBinary.substr(0, validBinary.size() - 1)},
    {"binary without its trailer", validBinary.substr(0, validBinary.size() - 32)},
    {"binary reference cycle", cycle.bytes()},
    {"binary reference out of range", badRef.bytes()},
    {"binary object count past the data", lyingCount.bytes()},
    {"binary offset table past the data", tableOutside.bytes()},
    {"binary container count past the data", hugeCount.bytes()},
    {"binary shared references expanding to 2^60 objects", laughs.bytes()},
    {"binary nested 100000 deep", deepBinary(100000)},
    {"binary nested 513 deep", deepBinary(513)},
    {"binary dictionary key that is a number", numberKey},
    {"binary dictionary key holding a NUL", keyWithNul},
    {"binary string with a lone surrogate", loneSurrogate},
    {"binary UID object", uid},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A fresh handle per case proves that this refusal reported its own error.
    CF<CFErrorRef> error;
    EXPECT_EQ(parse(bytesOf(c.bytes), error.out()).get(), nullptr);
    ASSERT_NE(error.get(), nullptr);
  }
  EXPECT_NE(parse(bytesOf(deepBinary(510))).get(), nullptr); // deep but within the limit
  // Null data must also be refused when the caller asks for neither a format nor an error.
  EXPECT_EQ(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(CFPropertyList, MutatedBytesGiveAValidListOrAnError)
{
  const std::string seeds[] = {stringOf(write(classInfo(), kCFPropertyListXMLFormat_v1_0)),
                               stringOf(write(classInfo(), kCFPropertyListBinaryFormat_v1_0))};
  // The fixed seed repeats the same edits on each run, so a reported round can be reproduced. Both
  // formats draw from this one generator, so changing the number of rounds also changes the edits
  // made to the second.
  std::mt19937 rng(20240611);
  for (const std::string& seed : seeds)
  {
    for (int round = 0; round < 1500; ++round)
    {
      std::string bytes = seed;
      // Between one and four edits, applied one after another to a fresh copy of the valid bytes.
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e)
      {
        // The remainder needs a length above zero, which the check at the end of the loop restores
        // after each edit.
        const size_t at = rng() % bytes.size();
        switch (rng() % 3)
        {
          case 0: bytes[at] = static_cast<char>(rng()); break;
          // Removes one to eight bytes; erase stops at the end of the string when fewer remain.
          case 1: bytes.erase(at, 1 + rng() % 8); break;
          default: bytes = bytes.substr(0, at) + static_cast<char>(rng()) + bytes.substr(at); break;
        }
        if (bytes.empty())
          bytes.push_back('x');
      }
      // Declared per round, so an error left by an earlier round cannot satisfy the check below.
      CF<CFErrorRef> error;
      CF<CFPropertyListRef> plist = parse(bytesOf(bytes), error.out());
      // A list that is read can be written again.
      ASSERT_TRUE(plist.get() ? write(plist, kCFPropertyListBinaryFormat_v1_0).get() != nullptr
                              : error.get() != nullptr)
        << "round " << round;
    }
  }
}
