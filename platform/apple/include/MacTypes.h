// Stands in for Apple's MacTypes.h (LP64): the basic integer, float, status and handle types; leaves out the Carbon-era structs (Point, Rect, wide, ...) and the Pascal-string helpers.
#pragma once

// Fixed-width integers, as Apple defines them for LP64.
typedef unsigned char UInt8;
typedef signed char SInt8;
typedef unsigned short UInt16;
typedef signed short SInt16;
typedef unsigned int UInt32;
typedef signed int SInt32;
typedef unsigned long long UInt64;
typedef signed long long SInt64;

typedef float Float32;
typedef double Float64;

typedef unsigned char Boolean; // 0 is false, anything else true
typedef UInt8 Byte;
typedef SInt8 SignedByte;

typedef SInt16 OSErr;    // old 16-bit status
typedef SInt32 OSStatus; // 32-bit status; 0 (noErr) is success

typedef UInt32 FourCharCode; // first character in the most significant byte
typedef FourCharCode OSType;
typedef FourCharCode ResType;

#ifdef __cplusplus
#include <string_view>

// Our own: the code of a four-character text, FourCC("aufx"); text of another length gives 0.
constexpr FourCharCode FourCC(std::string_view text)
{
  if (text.size() != 4)
    return 0;
  FourCharCode code = 0;
  for (char c : text)
    code = (code << 8) | static_cast<unsigned char>(c);
  return code;
}
#endif

typedef UInt32 OptionBits;
typedef unsigned long ItemCount;
typedef unsigned long ByteCount;
typedef unsigned long ByteOffset;
typedef long Size;

typedef char* Ptr;
typedef Ptr* Handle; // pointer to a (relocatable) block pointer
typedef long (*ProcPtr)(void);
typedef void* LogicalAddress;

typedef UInt16 UniChar; // one UTF-16 code unit
typedef unsigned long UniCharCount;
typedef UInt8 UTF8Char;
typedef UInt16 UTF16Char;
typedef UInt32 UTF32Char;

typedef unsigned char Str255[256]; // Pascal string: length byte, then up to 255 bytes
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;

typedef SInt32 Fixed; // 16.16 fixed point
typedef SInt32 Fract; // 2.30 fixed point
typedef UInt32 UnsignedFixed;

// A version number as the 'vers' resource stores it (fields in little-endian order).
typedef struct NumVersion
{
  UInt8 nonRelRev;
  UInt8 stage;
  UInt8 minorRev;
  UInt8 majorRev;
} NumVersion;

enum
{
  noErr = 0,
  kNilOptions = 0,
  kVariableLengthArray = 1,
  kUnknownType = 0x3F3F3F3F /* '????' */
};

// The general statuses that the audio and component calls also return.
enum
{
  unimpErr = -4,    // not implemented
  fnfErr = -43,     // file not found
  paramErr = -50,   // bad parameter
  memFullErr = -108 // out of memory
};
