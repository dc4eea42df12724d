// Stands in for CoreFoundation's CFPropertyList.h: property lists to and from XML and binary data (through libplist); leaves out CFPropertyListIsValid, the OpenStep format for writing, streams and the deprecated XML-only calls.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFError.h>

CF_EXTERN_C_BEGIN

typedef CFOptionFlags CFPropertyListMutabilityOptions;
CF_ENUM(CFOptionFlags){
  kCFPropertyListImmutable = 0, kCFPropertyListMutableContainers = 1,
  kCFPropertyListMutableContainersAndLeaves = 2, // strings and data too
};

typedef CFIndex CFPropertyListFormat;
CF_ENUM(CFIndex){
  kCFPropertyListOpenStepFormat = 1, // not supported
  kCFPropertyListXMLFormat_v1_0 = 100,
  kCFPropertyListBinaryFormat_v1_0 = 200,
};

// Error codes, in kCFErrorDomainCocoa.
CF_ENUM(CFIndex){
  kCFPropertyListReadCorruptError = 3840,        // malformed, too deep, unsupported content
  kCFPropertyListReadUnknownVersionError = 3841, // not a property list format we read
  kCFPropertyListReadStreamError = 3842,
  kCFPropertyListWriteStreamError = 3851, // not a valid property list for the format
};

// A property list is a tree of CFString, CFNumber, CFBoolean, CFData, CFDate, CFArray and
// CFDictionary (with string keys), nested at most 512 levels deep. Integers travel as
// 64-bit signed numbers (CFNumber SInt32 values come back as SInt64 numbers, CFEqual to the
// originals), reals as doubles; dictionaries keep their key order. XML keeps dates to the
// whole second, as Apple's XML format does.

// Serialises plist as XML or binary data; NULL with *error (if error is not NULL; the
// caller releases it) when the tree is not valid or the format is unsupported. options
// must be 0.
// [any-thread]
CF_EXPORT CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                             CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);

// Reads XML or binary property-list data (detected from the bytes); *format (if not NULL)
// receives which. Anything malformed, truncated, too deeply nested, too large once expanded
// or holding unsupported content gives NULL and *error (if not NULL; the caller releases it).
// [any-thread]
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                                         CFOptionFlags options, CFPropertyListFormat* format,
                                                         CFErrorRef* error);

CF_EXTERN_C_END
