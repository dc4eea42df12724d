// Stands in for CoreFoundation's CFNumber.h: CFNumber (64-bit integers and doubles) and CFBoolean; leaves out CFNumberGetType, CFNumberGetByteSize, CFNumberCompare, 128-bit numbers and CFNumberFormatter.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const struct __CFBoolean* CFBooleanRef;
CF_EXPORT const CFBooleanRef kCFBooleanTrue;
CF_EXPORT const CFBooleanRef kCFBooleanFalse;

// [any-thread]
CF_EXPORT CFTypeID CFBooleanGetTypeID(void);

// True only for kCFBooleanTrue.
// [any-thread]
CF_EXPORT Boolean CFBooleanGetValue(CFBooleanRef boolean);

typedef CFIndex CFNumberType;
CF_ENUM(CFIndex){
  kCFNumberSInt8Type = 1,   kCFNumberSInt16Type = 2,   kCFNumberSInt32Type = 3,     kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5, kCFNumberFloat64Type = 6,  kCFNumberCharType = 7,       kCFNumberShortType = 8,
  kCFNumberIntType = 9,     kCFNumberLongType = 10,    kCFNumberLongLongType = 11,  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13, kCFNumberCFIndexType = 14, kCFNumberNSIntegerType = 15, kCFNumberCGFloatType = 16,
  kCFNumberMaxType = 16,
};

typedef const struct __CFNumber* CFNumberRef;

CF_EXPORT const CFNumberRef kCFNumberPositiveInfinity;
CF_EXPORT const CFNumberRef kCFNumberNegativeInfinity;
CF_EXPORT const CFNumberRef kCFNumberNaN;

// [any-thread]
CF_EXPORT CFTypeID CFNumberGetTypeID(void);

// A new number read from *valuePtr as theType; NULL for a NULL pointer or an unknown type.
// The number remembers the canonical type: Char/Short/Int map to SInt8/16/32,
// Long/LongLong/CFIndex/NSInteger to SInt64, Float/Double/CGFloat to Float32/Float64.
// [any-thread]
CF_EXPORT CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);

// [any-thread]
CF_EXPORT Boolean CFNumberIsFloatType(CFNumberRef number);

// Stores the value converted to theType. Returns false when the conversion loses anything
// (a fraction, a value out of range, float precision); the stored value is then the
// nearest the type holds (integers saturate, fractions truncate toward zero, NaN gives 0).
// [any-thread]
CF_EXPORT Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

CF_EXTERN_C_END
