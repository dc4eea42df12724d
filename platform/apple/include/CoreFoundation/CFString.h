// Stands in for CoreFoundation's CFString.h: strings held as UTF-8, in the UTF-8, ASCII and ISO Latin-1 encodings, made, copied and read; leaves out CFStringCreateMutable and the appending calls, comparison (CFStringCompare, CFStringHasPrefix, CFStringHasSuffix), formatting, searching, other encodings and the UniChar accessors.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef UInt32 CFStringEncoding;
CF_ENUM(CFStringEncoding){
  kCFStringEncodingMacRoman = 0, // not supported: calls with it fail
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
};
#define kCFStringEncodingInvalidId (0xffffffffU)

typedef CFOptionFlags CFStringCompareFlags;
CF_ENUM(CFOptionFlags){
  kCFCompareCaseInsensitive = 1, kCFCompareBackwards = 4,  kCFCompareAnchored = 8,
  kCFCompareNonliteral = 16,     kCFCompareLocalized = 32, kCFCompareNumerically = 64,
};

// A constant string: interned (equal literals give the same object) and immortal, so it
// may be retained and released freely and never goes away. Not for use on the audio thread
// (the first use of a literal takes the intern table's lock).
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

// The function behind CFSTR.
// [any-thread]
CF_EXPORT CFStringRef __CFStringMakeConstantString(const char* cStr);

// [any-thread]
CF_EXPORT CFTypeID CFStringGetTypeID(void);

// A new string from a NUL-terminated C string; NULL when cStr is NULL, the encoding is not
// supported or the bytes are not valid in it.
// [any-thread]
CF_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);

// A new string from numBytes bytes (which may hold NULs); NULL as above. With
// isExternalRepresentation a leading UTF-8 byte-order mark is skipped.
// [any-thread]
CF_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                              CFStringEncoding encoding, Boolean isExternalRepresentation);

// An immutable copy (the same object, retained, when theString is already immutable).
// [any-thread]
CF_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);

// A new mutable string holding theString's characters; maxLength is accepted and ignored.
// [any-thread]
CF_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);

// The length in UTF-16 code units, as on Apple's platform; 0 for NULL.
// [any-thread, one caller per object]
CF_EXPORT CFIndex CFStringGetLength(CFStringRef theString);

// Copies the string, NUL-terminated, into buffer. False (and an empty buffer, when there
// is room for the NUL) when the buffer is too small or a character has no representation
// in the encoding.
// [any-thread, one caller per object]
CF_EXPORT Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                                     CFStringEncoding encoding);

// The string's own NUL-terminated bytes when they are already in the encoding (always for
// UTF-8, for ASCII when every character is ASCII), else NULL. Valid until the string is
// released.
// [any-thread, one caller per object]
CF_EXPORT const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);

// The most bytes that `length` UTF-16 units can need in the encoding (without the NUL);
// kCFNotFound for unsupported encodings or on overflow.
// [any-thread]
CF_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

CF_EXTERN_C_END
