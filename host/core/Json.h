// A small JSON writer: objects, arrays, escaped strings and numbers that read back exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <MacTypes.h>

namespace auhost
{

/** Builds one JSON text. Commas and the separators between keys and values are added as
 *  needed; the caller keeps objects and arrays balanced. Non-finite numbers become null. */
class JsonWriter
{
public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(Float32 number); // %.9g: reads back as the same float
  JsonWriter& value(Float64 number); // %.17g
  JsonWriter& value(long long number);
  JsonWriter& value(UInt32 number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(int number) { return value(static_cast<long long>(number)); }

  const std::string& text() const { return out_; }

private:
  void separate();
  std::string out_;
  std::vector<bool> first_; // per open container: nothing written in it yet
  bool afterKey_ = false;
};

/** `text` as a quoted JSON string. */
std::string jsonQuote(std::string_view text);

} // namespace auhost
