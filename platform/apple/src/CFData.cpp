// CFData: a byte vector, immutable or growable.
#include <CoreFoundation/CFData.h>

#include "CFObject.h"

#include <cstring>
#include <exception>
#include <vector>

using namespace apple::cf;

struct __CFData final : Object
{
  static constexpr CFTypeID kTypeID = kDataTypeID;
  __CFData(std::vector<UInt8> bytes, bool isMutable)
    : Object(kTypeID)
    , bytes(std::move(bytes))
    , isMutable(isMutable)
  {
  }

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
  return (d && d->isMutable) ? d : nullptr;
}

std::vector<UInt8> copyOf(CFDataRef data)
{
  const __CFData* d = as<__CFData>(data);
  return d ? d->bytes : std::vector<UInt8>();
}

// An impossible size leaves the buffer as it was.
void resize(__CFData& d, size_t size)
{
  try
  {
    d.bytes.resize(size, 0);
  }
  catch (const std::exception&)
  {
  }
}

} // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) { return kDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
  if (length < 0 || (!bytes && length > 0))
    return nullptr;
  return ref<CFDataRef>(new __CFData(std::vector<UInt8>(bytes, bytes + length), false));
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData)
{
  return copyOrRetain<__CFData>(theData,
                                [](const __CFData& d) { return ref<CFDataRef>(new __CFData(d.bytes, false)); });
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
  return (d && !d->bytes.empty()) ? d->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
  __CFData* d = mutableData(theData);
  return (d && !d->bytes.empty()) ? d->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer)
{
  const __CFData* d = as<__CFData>(theData);
  if (!d || !buffer || range.location < 0 || range.length < 0)
    return;
  const size_t size = d->bytes.size();
  if (static_cast<size_t>(range.location) > size || static_cast<size_t>(range.length) > size - range.location)
    return;
  if (range.length > 0)
    std::memcpy(buffer, d->bytes.data() + range.location, static_cast<size_t>(range.length));
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length)
{
  __CFData* d = mutableData(theData);
  if (!d || !bytes || length <= 0)
    return;
  std::vector<UInt8> copy(bytes, bytes + length); // bytes may point into the buffer itself
  d->bytes.insert(d->bytes.end(), copy.begin(), copy.end());
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length)
{
  __CFData* d = mutableData(theData);
  if (d && length >= 0)
    resize(*d, static_cast<size_t>(length));
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength)
{
  __CFData* d = mutableData(theData);
  if (d && extraLength > 0 && static_cast<size_t>(extraLength) < d->bytes.max_size() - d->bytes.size())
    resize(*d, d->bytes.size() + static_cast<size_t>(extraLength));
}

} // extern "C"
