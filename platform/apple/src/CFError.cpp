// CFError: domain, code and user info, plus the helpers the other files report errors with.
#include <CoreFoundation/CFError.h>

#include "CFObject.h"

using namespace apple::cf;

extern "C" {
const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainMach = CFSTR("NSMachErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef kCFErrorLocalizedFailureReasonKey = CFSTR("NSLocalizedFailureReason");
const CFStringRef kCFErrorDescriptionKey = CFSTR("NSDescription");
const CFStringRef kCFErrorUnderlyingErrorKey = CFSTR("NSUnderlyingError");
const CFStringRef kCFErrorFilePathKey = CFSTR("NSFilePath");
}

// The domain and user info are copied on construction and the fields are const, so a caller that
// later changes a mutable string or dictionary it passed in does not alter the error.
struct __CFError final : Object
{
  static constexpr CFTypeID kTypeID = kErrorTypeID;
  // A NULL info becomes an empty dictionary, so equal() and the destructor can use userInfo
  // without a check.
  __CFError(CFStringRef d, CFIndex c, CFDictionaryRef info)
    : Object(kTypeID)
    , domain(CFStringCreateCopy(nullptr, d))
    , code(c)
    , userInfo(info ? CFDictionaryCreateCopy(nullptr, info)
                    : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks))
  {
  }
  ~__CFError() override
  {
    CFRelease(domain);
    CFRelease(userInfo);
  }
  bool equal(const Object& other) const override
  {
    const auto& o = static_cast<const __CFError&>(other);
    return code == o.code && CFEqual(domain, o.domain) && CFEqual(userInfo, o.userInfo);
  }
  // Equal errors have equal codes, so the code alone is a valid hash. Errors with the same code in
  // different domains collide and are told apart by equal().
  CFHashCode hash() const override { return static_cast<CFHashCode>(code); }

  const CFStringRef domain;
  const CFIndex code;
  const CFDictionaryRef userInfo;
};

namespace apple::cf
{

CFErrorRef makeError(CFStringRef domain, CFIndex code, const std::string& description)
{
  CFStringRef text = makeString(description);
  // makeString gives NULL for bytes that are not UTF-8. The plain ASCII replacement keeps the
  // domain and code reportable even then.
  if (!text)
    text = makeString("(undecodable description)");
  const void* keys[] = {kCFErrorLocalizedDescriptionKey};
  const void* values[] = {text};
  CFDictionaryRef info =
    CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFErrorRef err = CFErrorCreate(nullptr, domain, code, info);
  // The dictionary retained the text through its value callbacks, and the error took its own
  // reference or copy of the dictionary, so both local references end here.
  CFRelease(info);
  CFRelease(text);
  return err;
}

void setError(CFErrorRef* out, CFStringRef domain, CFIndex code, const std::string& description)
{
  // Without an out pointer no error is built. An earlier value in *out is overwritten, not
  // released.
  if (out)
    *out = makeError(domain, code, description);
}

} // namespace apple::cf

extern "C" {

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo)
{
  if (CFGetTypeID(domain) != kStringTypeID)
    return nullptr;
  // User info of the wrong type is dropped rather than failing the call, whereas a domain of the
  // wrong type yields no error object.
  if (userInfo && CFGetTypeID(userInfo) != kDictionaryTypeID)
    userInfo = nullptr;
  return ref<CFErrorRef>(new __CFError(domain, code, userInfo));
}

CFStringRef CFErrorCopyDescription(CFErrorRef err)
{
  const __CFError* e = as<__CFError>(err);
  if (!e)
    return nullptr;
  const void* text = CFDictionaryGetValue(e->userInfo, kCFErrorLocalizedDescriptionKey);
  if (CFGetTypeID(text) == kStringTypeID)
    return static_cast<CFStringRef>(CFRetain(text));
  // For domain NSPOSIXErrorDomain and code 2 the text ends in "(NSPOSIXErrorDomain error 2.)".
  // Like the retained string above, the result is +1 for the caller.
  return makeString("The operation couldn't be completed. (" + stdString(e->domain) + " error " +
                    std::to_string(e->code) + ".)");
}

} // extern "C"
