// Stands in for WDL's WDL_String: a growable, always-terminated character string.
// Only the members the framework and the plug-in use; no fast-string or UTF-8 helpers.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

/** A heap string that is never null: Get() gives "" when empty. Not for the audio thread. */
class WDL_String
{
public:
  WDL_String(const char* str = "") { Set(str); }

  const char* Get() const noexcept { return mStr.c_str(); }
  int GetLength() const noexcept { return static_cast<int>(mStr.size()); }

  void Set(const char* str) { mStr = str ? str : ""; }
  void Append(const char* str)
  {
    if (str)
      mStr += str;
  }

  /** printf-style formatting; the result is cut at maxLen characters. */
  void SetFormatted(int maxLen, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
  {
    std::string buf(static_cast<size_t>(maxLen > 0 ? maxLen : 0) + 1, '\0');
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    buf.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), buf.size() - 1));
    mStr = std::move(buf);
  }

private:
  std::string mStr;
};
