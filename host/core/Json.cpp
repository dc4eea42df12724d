/*
 * Appends JSON to one string as the calls arrive, without building a tree. Keys, values and
 * opening brackets first go through separate(), which decides from first_ and afterKey_ whether a
 * comma is due. Closing brackets skip that step and pop the container's entry off first_, so an
 * end call without its begin would pop an empty vector.
 */
#include "core/Json.h"

#include <cmath>
#include <cstdio>

namespace auhost
{

std::string jsonQuote(std::string_view text)
{
  std::string out = "\"";
  for (const char ch : text)
  {
    // Unsigned, because a UTF-8 byte from 0x80 up can be negative as a plain char and would then
    // pass the c < 0x20 test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c)
    {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F)
        {
          char esc[8];
          std::snprintf(esc, sizeof(esc), "\\u%04x", c);
          out += esc;
        }
        else
          out += ch; // UTF-8 passes through
    }
  }
  return out + "\"";
}

// key() has already written any comma, so the value after it gets none. In {"a": 1, "b": 2} the
// first key finds its entry true and clears it; the second finds it false and writes ", ".
void JsonWriter::separate()
{
  if (afterKey_)
  {
    afterKey_ = false;
    return;
  }
  if (!first_.empty())
  {
    if (!first_.back())
      out_ += ", ";
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::beginObject()
{
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endObject()
{
  out_ += '}';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray()
{
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endArray()
{
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
  separate();
  out_ += jsonQuote(name) + ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
  separate();
  out_ += jsonQuote(text);
  return *this;
}

JsonWriter& JsonWriter::value(Float32 number)
{
  separate();
  if (!std::isfinite(number))
    out_ += "null";
  else
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(number));
    out_ += text;
  }
  return *this;
}

JsonWriter& JsonWriter::value(Float64 number)
{
  separate();
  if (!std::isfinite(number))
    out_ += "null";
  else
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.17g", number);
    out_ += text;
  }
  return *this;
}

JsonWriter& JsonWriter::value(long long number)
{
  separate();
  out_ += std::to_string(number);
  return *this;
}

} // namespace auhost
