// Structural checks of binary ("bplist00") and XML property lists ahead of libplist.
#include "PropertyListGuard.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace korva::cf {

namespace {

uint64_t readBE(const uint8_t* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

struct BinaryList {
  const uint8_t* data;
  size_t size;
  unsigned offsetSize, refSize;
  uint64_t numObjects, topObject, offsetTable;

  uint64_t offsetOf(uint64_t obj) const { return readBE(data + offsetTable + obj * offsetSize, offsetSize); }

  // The object references of a container at obj (empty for scalars); false when malformed.
  bool children(uint64_t obj, std::vector<uint64_t>& out, std::string& reason) const {
    out.clear();
    const uint64_t at = offsetOf(obj);
    if (at < 8 || at >= offsetTable) return (reason = "object offset outside the object area"), false;
    const uint8_t marker = data[at];
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return true;  // not a container
    uint64_t count = marker & 0x0F;
    uint64_t pos = at + 1;
    if (count == 0x0F) {
      if (pos >= offsetTable) return (reason = "truncated count"), false;
      const uint8_t intMarker = data[pos];
      const unsigned width = 1u << (intMarker & 0x0F);
      if ((intMarker >> 4) != 0x1 || width > 8 || pos + 1 + width > offsetTable)
        return (reason = "bad container count"), false;
      count = readBE(data + pos + 1, width);
      pos += 1 + width;
    }
    const uint64_t refs = kind == 0xD ? count * 2 : count;
    if (count > offsetTable || refs > (offsetTable - pos) / refSize)
      return (reason = "container runs past the object area"), false;
    out.reserve(refs);
    for (uint64_t i = 0; i < refs; ++i) {
      const uint64_t child = readBE(data + pos + i * refSize, refSize);
      if (child >= numObjects) return (reason = "object reference out of range"), false;
      out.push_back(child);
    }
    return true;
  }
};

}  // namespace

bool checkBinaryPropertyList(const uint8_t* data, size_t size, std::string& reason) {
  if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0) return (reason = "not a binary property list"), false;
  const uint8_t* trailer = data + size - 32;
  BinaryList list{data, size, trailer[6], trailer[7], readBE(trailer + 8, 8), readBE(trailer + 16, 8),
                  readBE(trailer + 24, 8)};
  const uint64_t objectsEnd = size - 32;
  if (list.offsetSize < 1 || list.offsetSize > 8 || list.refSize < 1 || list.refSize > 8)
    return (reason = "bad integer sizes in the trailer"), false;
  if (list.numObjects == 0 || list.topObject >= list.numObjects) return (reason = "bad object count"), false;
  if (list.offsetTable < 8 || list.offsetTable > objectsEnd ||
      list.numObjects > (objectsEnd - list.offsetTable) / list.offsetSize)
    return (reason = "offset table outside the data"), false;

  // Depth-first walk with memoised depth and expanded size per object; an object met again
  // while it is still open is a cycle.
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(list.numObjects, kUnseen);
  std::vector<uint32_t> depth(list.numObjects, 0);
  std::vector<uint64_t> expanded(list.numObjects, 0);
  struct Frame {
    uint64_t obj;
    std::vector<uint64_t> kids;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<uint64_t> kids;
  if (!list.children(list.topObject, kids, reason)) return false;
  stack.push_back({list.topObject, kids, 0});
  state[list.topObject] = kOpen;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.kids.size()) {
      const uint64_t child = f.kids[f.next++];
      if (state[child] == kOpen) return (reason = "reference cycle"), false;
      if (state[child] == kDone) continue;
      if (stack.size() >= static_cast<size_t>(kMaxPropertyListDepth))
        return (reason = "nested too deeply"), false;
      if (!list.children(child, kids, reason)) return false;
      state[child] = kOpen;
      stack.push_back({child, kids, 0});
      continue;
    }
    uint32_t d = 0;
    uint64_t n = 1;
    for (uint64_t k : f.kids) {
      d = std::max(d, depth[k]);
      n += expanded[k];
      if (n > kMaxExpandedObjects) return (reason = "expands to too many objects"), false;
    }
    depth[f.obj] = d + 1;
    expanded[f.obj] = n;
    state[f.obj] = kDone;
    stack.pop_back();
  }
  if (depth[list.topObject] > static_cast<uint32_t>(kMaxPropertyListDepth))
    return (reason = "nested too deeply"), false;
  return true;
}

bool checkXMLPropertyList(const uint8_t* data, size_t size, std::string& reason) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The document must end with </plist>: libplist accepts truncated documents otherwise.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\0' || text[end - 1] == ' ' || text[end - 1] == '\n' ||
                     text[end - 1] == '\r' || text[end - 1] == '\t'))
    --end;
  if (!text.substr(0, end).ends_with("</plist>")) return (reason = "truncated or not a property list"), false;

  int depth = 0;
  for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    const std::string_view rest = text.substr(i);
    auto skipTo = [&](std::string_view close) {
      const size_t at = text.find(close, i);
      i = at == std::string_view::npos ? text.size() : at + close.size() - 1;
    };
    if (rest.starts_with("<!--")) {
      skipTo("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipTo("]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      skipTo(">");
    } else if (rest.starts_with("</array") || rest.starts_with("</dict")) {
      --depth;
    } else if (rest.starts_with("<array") || rest.starts_with("<dict")) {
      const size_t close = rest.find('>');
      if (close == std::string_view::npos) break;
      if (rest[close - 1] != '/' && ++depth > kMaxPropertyListDepth) return (reason = "nested too deeply"), false;
    }
    if (i >= text.size()) break;
  }
  return true;
}

}  // namespace korva::cf
