// Stands in for Foundation's NSString: immutable UTF-8 text, made from and read as a C string.
// initWithUTF8String:, length, comparison (isEqualToString: and the options), formatting,
// UTF-16 access, paths and the toll-free bridge to CFString are left out.
#pragma once

#include <cstdio>
#include <string>

#include <Foundation/NSObject.h>

class NSString : public NSObject
{
public:
  /** A new string (autoreleased) with a copy of the text, or nullptr for nullptr. */
  static NSString* stringWithUTF8String(const char* utf8)
  {
    if (!utf8)
      return nullptr;
    NSString* s = new NSString();
    s->mText = utf8;
    return static_cast<NSString*>(s->autorelease());
  }

  /** The text, valid while the string lives. */
  const char* UTF8String() const noexcept { return mText.c_str(); }

private:
  std::string mText;
};

inline NSString* NSObject::description()
{
  char text[160];
  std::snprintf(text, sizeof(text), "<%s: %p>", className(), static_cast<const void*>(this));
  return NSString::stringWithUTF8String(text);
}
