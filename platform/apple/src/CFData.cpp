// CFData: a byte vector, immutable or growable.
#include <CoreFoundation/CFData.h>

#include "CFObject.h"

#include <vector>

using namespace apple::cf;

// Owns its bytes in a vector; the mutable and immutable kinds differ only in isMutable, which
// gates the functions that write.
struct __CFData final : Object
{
  static constexpr CFTypeID kTypeID = kDataTypeID;
  __CFData(std::vector<UInt8> bytes, bool isMutable)
    : Object(kTypeID)
    , bytes(std::move(bytes))
    , isMutable(isMutable)
  {
  }

  // Mutability plays no part, so a mutable object equals an immutable one with the same bytes. The
  // hash covers those same bytes and agrees with this.
  bool equal(const Object& other) const override { return bytes == static_cast<const __CFData&>(other).bytes; }
  CFHashCode hash() const override { return hashBytes(bytes.data(), bytes.size()); }

  std::vector<UInt8> bytes;
  const bool isMutable;
};

namespace
{

__CFData* mutableData(CFMutableDataRef data)
{
  __CFData* d = as<__CFData>(data);
  // Gives null for an immutable object, so appending to one does nothing.
  return (d && d->isMutable) ? d : nullptr;
}

std::vector<UInt8> copyOf(CFDataRef data)
{
  const __CFData* d = as<__CFData>(data);
  // A source that is not data yields no bytes, so its mutable copy is a new empty object, not
  // null.
  return d ? d->bytes : std::vector<UInt8>();
}

} // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) { return kDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
  // Null bytes are accepted with length zero and give empty data.
  if (length < 0 || (!bytes && length > 0))
    return nullptr;
  return ref<CFDataRef>(new __CFData(std::vector<UInt8>(bytes, bytes + length), false));
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return ref<CFMutableDataRef>(new __CFData({}, true)); }

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData)
{
  return ref<CFMutableDataRef>(new __CFData(copyOf(theData), true));
}

CFIndex CFDataGetLength(CFDataRef theData)
{
  const __CFData* d = as<__CFData>(theData);
  return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData)
{
  const __CFData* d = as<__CFData>(theData);
  // Empty data gives null. Otherwise the pointer goes straight into the vector, and an append that
  // reallocates invalidates it.
  return (d && !d->bytes.empty()) ? d->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
  __CFData* d = mutableData(theData);
  return (d && !d->bytes.empty()) ? d->bytes.data() : nullptr;
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length)
{
  __CFData* d = mutableData(theData);
  if (!d || !bytes || length <= 0)
    return;
  std::vector<UInt8> copy(bytes, bytes + length); // bytes may point into the buffer itself
  d->bytes.insert(d->bytes.end(), copy.begin(), copy.end());
}

} // extern "C"
