// The object model behind every CF type: a reference-counted base with a type tag, and the
// checked casts from the C handles. Internal to libkorva_apple.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFError.h>

#include <atomic>
#include <string>

namespace apple::cf
{

// Type ids, stable within the process.
enum TypeID : CFTypeID
{
  kNullTypeID = 1,
  kBooleanTypeID,
  kNumberTypeID,
  kStringTypeID,
  kDataTypeID,
  kArrayTypeID,
  kDictionaryTypeID,
  kURLTypeID,
  kDateTypeID,
  kErrorTypeID,
  kBundleTypeID,
  kRunLoopTypeID,
  kRunLoopTimerTypeID,
};

struct Object
{
  constexpr explicit Object(CFTypeID type, bool immortal = false) noexcept
    : typeID(type)
    , immortal(immortal)
  {
  }
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Called only with an object of the same type id.
  virtual bool equal(const Object& other) const { return this == &other; }
  virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }

  const CFTypeID typeID;
  const bool immortal;
  std::atomic<CFIndex> refCount{1};
};

inline const Object* object(CFTypeRef ref) noexcept { return static_cast<const Object*>(ref); }

// The object behind ref when it has type T (T::kTypeID), else nullptr.
template <class T>
T* as(CFTypeRef ref) noexcept
{
  const Object* o = object(ref);
  if (!o || o->typeID != T::kTypeID)
    return nullptr;
  return const_cast<T*>(static_cast<const T*>(o));
}

// Handles are pointers to the derived object, whose Object base sits at its start.
template <class Ref, class T>
Ref ref(T* obj) noexcept
{
  return reinterpret_cast<Ref>(static_cast<Object*>(obj));
}

// The CFxxxCreateCopy rule of a type with mutable and immutable objects: an immutable object is
// retained and returned, a mutable one copied by copyOf(const T&) into a new immutable one.
template <class T, class Ref, class CopyOf>
Ref copyOrRetain(Ref source, CopyOf&& copyOf)
{
  const T* o = as<T>(source);
  if (!o)
    return nullptr;
  if (!o->isMutable)
    return static_cast<Ref>(CFRetain(source));
  return copyOf(*o);
}

inline CFHashCode hashBytes(const void* data, size_t size, CFHashCode seed = 1469598103934665603ULL) noexcept
{
  const unsigned char* p = static_cast<const unsigned char*>(data);
  CFHashCode h = seed;
  for (size_t i = 0; i < size; ++i)
    h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

// String helpers shared by the implementation files.
CFStringRef makeString(const std::string& utf8); // +1; NULL when not valid UTF-8
std::string stdString(CFStringRef str);          // "" for NULL or a non-string

// A new CFError (+1) with a description in kCFErrorLocalizedDescriptionKey.
CFErrorRef makeError(CFStringRef domain, CFIndex code, const std::string& description);
// Stores makeError(...) in *out when out is not NULL.
void setError(CFErrorRef* out, CFStringRef domain, CFIndex code, const std::string& description);

} // namespace apple::cf
