// Checks untrusted property-list bytes before libplist parses them: libplist recurses once
// per nesting level and expands shared binary objects, so depth and expanded size must be
// bounded first. Internal to libkorva_apple.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace apple::cf
{

inline constexpr int kMaxPropertyListDepth = 512;
// Objects a binary list may expand to (shared references are counted each time they are used).
inline constexpr uint64_t kMaxExpandedObjects = 1u << 22;

// True when the bytes may be handed to libplist; otherwise false with a reason.
bool checkBinaryPropertyList(const uint8_t* data, size_t size, std::string& reason);
bool checkXMLPropertyList(const uint8_t* data, size_t size, std::string& reason);

} // namespace apple::cf
