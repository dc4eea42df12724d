// Small helpers over the CoreFoundation calls: an owning reference, strings, four-character codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <CoreFoundation/CoreFoundation.h>

namespace auhost
{

/** Owns one reference to a CF object (the Create/Copy rule) and releases it. */
template <class T>
class CFRef
{
public:
  CFRef() = default;
  explicit CFRef(T ref) noexcept
    : ref_(ref)
  {
  }
  ~CFRef() { reset(); }
  CFRef(CFRef&& other) noexcept
    : ref_(std::exchange(other.ref_, nullptr))
  {
  }
  CFRef& operator=(CFRef&& other) noexcept
  {
    if (this != &other)
    {
      reset();
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;

  T get() const noexcept { return ref_; }
  /** Gives up ownership: the caller releases the reference. */
  T release() noexcept { return std::exchange(ref_, nullptr); }
  explicit operator bool() const noexcept { return ref_ != nullptr; }
  void reset(T ref = nullptr) noexcept
  {
    if (ref_)
      CFRelease(ref_);
    ref_ = ref;
  }

private:
  T ref_ = nullptr;
};

/** The string's UTF-8 text; empty for NULL. */
std::string toString(CFStringRef s);

/** A new CF string holding the UTF-8 text. */
CFRef<CFStringRef> makeString(std::string_view text);

/** A new file URL for a POSIX path. */
CFRef<CFURLRef> makeFileURL(const std::string& path, bool isDirectory);

/** The value of `key` if it is present and of the given CF type, else NULL (not retained). */
CFTypeRef typedValue(CFDictionaryRef dict, const char* key, CFTypeID type);

/** The whole number `key` holds, if it is a number of an integer type that CF reads as 64
 *  bits without loss; else nullopt. */
std::optional<SInt64> integerValue(CFDictionaryRef dict, const char* key);

/** "aufx" for a code of four printable ASCII characters, else "0x6175667F". */
std::string fourCCText(UInt32 code);

/** "1.2.3" for 0x00010203 (major 16 bits, minor and patch 8 bits each). */
std::string versionText(UInt32 version);

} // namespace auhost
