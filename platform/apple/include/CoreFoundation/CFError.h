// Stands in for CoreFoundation's CFError.h: errors with a domain, a code and a user-info dictionary, and their description; leaves out CFErrorGetTypeID, the accessors (CFErrorGetDomain, CFErrorGetCode, CFErrorCopyUserInfo, CFErrorCopyFailureReason), the callback-based user info and recovery suggestions.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

typedef struct __CFError* CFErrorRef;
typedef CFStringRef CFErrorDomain;

CF_EXPORT const CFErrorDomain kCFErrorDomainPOSIX;    // codes are errno values
CF_EXPORT const CFErrorDomain kCFErrorDomainOSStatus; // codes are OSStatus values
CF_EXPORT const CFErrorDomain kCFErrorDomainMach;
CF_EXPORT const CFErrorDomain kCFErrorDomainCocoa; // property-list and bundle-loading codes

CF_EXPORT const CFStringRef kCFErrorLocalizedDescriptionKey;
CF_EXPORT const CFStringRef kCFErrorLocalizedFailureReasonKey;
CF_EXPORT const CFStringRef kCFErrorDescriptionKey;
CF_EXPORT const CFStringRef kCFErrorUnderlyingErrorKey;
CF_EXPORT const CFStringRef kCFErrorFilePathKey;

// A new error; NULL without a domain. userInfo is copied (may be NULL).
// [any-thread]
CF_EXPORT CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFErrorDomain domain, CFIndex code,
                                   CFDictionaryRef userInfo);

// The localized description if the user info holds one, else a sentence naming the domain
// and the code.
// [any-thread]
CF_EXPORT CFStringRef CFErrorCopyDescription(CFErrorRef err);

CF_EXTERN_C_END
