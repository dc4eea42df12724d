// Structural checks of binary ("bplist00") and XML property lists ahead of libplist.
#include "PropertyListGuard.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace apple::cf
{

namespace
{

// Reads n big-endian bytes, with n at most 8 to fit the result: 0x01 0x02 gives 258. The caller
// checks the bounds.
uint64_t readBE(const uint8_t* p, unsigned n)
{
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i)
    v = (v << 8) | p[i];
  return v;
}

// A view of the caller's bytes; nothing is copied. The methods rely on the trailer checks in
// checkBinaryPropertyList: field sizes of 1 to 8 and an offset table that lies inside the data.
// Objects must end before offsetTable.
struct BinaryList
{
  const uint8_t* data;
  unsigned offsetSize, refSize;
  uint64_t numObjects, topObject, offsetTable;

  // Needs obj below numObjects. The result comes straight from the data, so callers compare it
  // with 8 (the end of the header) and offsetTable before they read there.
  uint64_t offsetOf(uint64_t obj) const { return readBE(data + offsetTable + obj * offsetSize, offsetSize); }

  // The length that follows a marker at `at` (the low nibble, or 0xF and an int object);
  // `payload` receives where the content starts. False when it runs past the object area.
  bool lengthAt(uint64_t at, uint64_t& length, uint64_t& payload) const
  {
    // Marker 0x53 means length 3 with content at at + 1. Marker 0x5F followed by 0x10 0x14 means
    // length 20 with content at at + 3.
    length = data[at] & 0x0F;
    payload = at + 1;
    if (length != 0x0F)
      return true;
    if (payload >= offsetTable)
      return false;
    const uint8_t intMarker = data[payload];
    const unsigned width = 1u << (intMarker & 0x0F);
    // Widths above 8 are refused because readBE could not hold them. On success payload is at most
    // offsetTable, which fits needs for its subtraction.
    if ((intMarker >> 4) != 0x1 || width > 8 || payload + 1 + width > offsetTable)
      return false;
    length = readBE(data + payload + 1, width);
    payload += 1 + width;
    return true;
  }

  // Divides the room left instead of multiplying count by unit, so a huge count cannot wrap around
  // and appear to fit.
  bool fits(uint64_t payload, uint64_t count, uint64_t unit) const { return count <= (offsetTable - payload) / unit; }

  // Checks a scalar object completely, so libplist never meets a malformed one.
  bool scalar(uint64_t obj, std::string& reason) const
  {
    const uint64_t at = offsetOf(obj);
    if (at < 8 || at >= offsetTable)
      return (reason = "object offset outside the object area"), false;
    const uint8_t marker = data[at];
    const unsigned low = marker & 0x0F;
    uint64_t length, payload;
    switch (marker >> 4)
    {
      case 0x0:
        if (marker == 0x08 || marker == 0x09)
          return true; // false, true
        return (reason = "unsupported object (null or fill)"), false;
      case 0x1: // integer of 2^low bytes
        // The low nibble is an exponent: 0x10 is one byte, 0x13 eight and 0x14 sixteen. The value
        // itself is never read here, so sixteen bytes need no wider type.
        if (low > 4 || !fits(at + 1, 1u << low, 1))
          return (reason = "malformed integer"), false;
        return true;
      case 0x2: // real of 4 or 8 bytes
        if ((low != 2 && low != 3) || !fits(at + 1, 1u << low, 1))
          return (reason = "malformed real"), false;
        return true;
      case 0x3: // date: an 8-byte real
        if (marker != 0x33 || !fits(at + 1, 8, 1))
          return (reason = "malformed date"), false;
        return true;
      case 0x4:
      case 0x5:
        if (!lengthAt(at, length, payload) || !fits(payload, length, 1))
          return (reason = "data or string runs past the object area"), false;
        return true;
      case 0x6: // UTF-16BE string: lengths in units, surrogates must pair
        if (!lengthAt(at, length, payload) || !fits(payload, length, 2))
          return (reason = "string runs past the object area"), false;
        for (uint64_t i = 0; i < length; ++i)
        {
          const unsigned unit = static_cast<unsigned>(readBE(data + payload + 2 * i, 2));
          if (unit >= 0xDC00 && unit <= 0xDFFF)
            return (reason = "unpaired surrogate in a string"), false;
          if (unit >= 0xD800 && unit <= 0xDBFF)
          {
            // A high surrogate in the last unit gets 0 as its partner, which lies outside the low
            // range and fails the test below. A valid pair consumes two units, hence the extra
            // ++i.
            const unsigned next = i + 1 < length ? static_cast<unsigned>(readBE(data + payload + 2 * (i + 1), 2)) : 0;
            if (next < 0xDC00 || next > 0xDFFF)
              return (reason = "unpaired surrogate in a string"), false;
            ++i;
          }
        }
        return true;
      default: return (reason = "unsupported object type (UID, set or unknown)"), false;
    }
  }

  // A string usable as a dictionary key: libplist aborts on keys of other types and on keys
  // holding a NUL character.
  bool isKey(uint64_t obj) const
  {
    const uint64_t at = offsetOf(obj);
    const unsigned kind = data[at] >> 4;
    uint64_t length, payload;
    if ((kind != 0x5 && kind != 0x6) || !lengthAt(at, length, payload))
      return false;
    const unsigned unit = kind == 0x5 ? 1 : 2;
    if (!fits(payload, length, unit))
      return false;
    for (uint64_t i = 0; i < length; ++i)
      if (readBE(data + payload + i * unit, unit) == 0)
        return false;
    return true;
  }

  static bool isContainer(uint8_t marker) { return (marker >> 4) == 0xA || (marker >> 4) == 0xD; }

  // The object references of the array or dictionary at obj; a scalar is checked instead
  // and has none. False when malformed.
  bool children(uint64_t obj, std::vector<uint64_t>& out, std::string& reason) const
  {
    out.clear();
    const uint64_t at = offsetOf(obj);
    if (at < 8 || at >= offsetTable)
      return (reason = "object offset outside the object area"), false;
    const uint8_t marker = data[at];
    if (!isContainer(marker))
      return scalar(obj, reason);
    const bool dict = (marker >> 4) == 0xD;
    uint64_t count, pos;
    if (!lengthAt(at, count, pos))
      return (reason = "bad container count"), false;
    // The first test must come before count is doubled: a dictionary count of 2^63 would double to
    // 0 and seem to fit. Passing both also bounds the reserve below by the size of the data.
    if (count > offsetTable || !fits(pos, dict ? count * 2 : count, refSize))
      return (reason = "container runs past the object area"), false;
    const uint64_t refs = dict ? count * 2 : count;
    out.reserve(refs);
    for (uint64_t i = 0; i < refs; ++i)
    {
      const uint64_t child = readBE(data + pos + i * refSize, refSize);
      if (child >= numObjects)
        return (reason = "object reference out of range"), false;
      const uint64_t childAt = offsetOf(child);
      if (childAt < 8 || childAt >= offsetTable)
        return (reason = "object offset outside the object area"), false;
      // A dictionary stores its key references first and then as many values, so only indices
      // below count are keys. With count 2, references 0 and 1 are keys, 2 and 3 values.
      if (dict && i < count && !isKey(child))
        return (reason = "dictionary key is not a string without NULs"), false;
      out.push_back(child);
    }
    return true;
  }
};

} // namespace

bool checkBinaryPropertyList(const uint8_t* data, size_t size, std::string& reason)
{
  // An 8-byte header and a 32-byte trailer are the least there can be; the subtractions of 32
  // below depend on this test.
  if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0)
    return (reason = "not a binary property list"), false;
  const uint8_t* trailer = data + size - 32;
  BinaryList list{
    data, trailer[6], trailer[7], readBE(trailer + 8, 8), readBE(trailer + 16, 8), readBE(trailer + 24, 8)};
  const uint64_t objectsEnd = size - 32;
  if (list.offsetSize < 1 || list.offsetSize > 8 || list.refSize < 1 || list.refSize > 8)
    return (reason = "bad integer sizes in the trailer"), false;
  if (list.numObjects == 0 || list.topObject >= list.numObjects)
    return (reason = "bad object count"), false;
  // Besides keeping offsetOf in bounds, this limits numObjects by the input's size before three
  // vectors of that length are allocated. The division comes after offsetSize is known to be
  // nonzero.
  if (list.offsetTable < 8 || list.offsetTable > objectsEnd ||
      list.numObjects > (objectsEnd - list.offsetTable) / list.offsetSize)
    return (reason = "offset table outside the data"), false;

  // Depth-first walk with memoised depth and expanded size per object; an object met again
  // while it is still open is a cycle.
  enum : uint8_t
  {
    kUnseen,
    kOpen,
    kDone
  };
  // The walk keeps its own stack, so nesting in the input does not deepen the call stack. Results
  // are kept per object, so a shared object is examined once however often it is referenced.
  std::vector<uint8_t> state(list.numObjects, kUnseen);
  std::vector<uint32_t> depth(list.numObjects, 0);
  std::vector<uint64_t> expanded(list.numObjects, 0);
  struct Frame
  {
    uint64_t obj;
    std::vector<uint64_t> kids;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<uint64_t> kids;
  if (!list.children(list.topObject, kids, reason))
    return false;
  stack.push_back({list.topObject, kids, 0});
  state[list.topObject] = kOpen;
  while (!stack.empty())
  {
    Frame& f = stack.back();
    if (f.next < f.kids.size())
    {
      const uint64_t child = f.kids[f.next++];
      if (state[child] == kOpen)
        return (reason = "reference cycle"), false;
      if (state[child] == kDone)
        continue;
      // Bounds the path now being walked. It cannot see the depth below a finished child that is
      // skipped above, so the total is tested again after the walk.
      if (stack.size() >= static_cast<size_t>(kMaxPropertyListDepth))
        return (reason = "nested too deeply"), false;
      if (!list.children(child, kids, reason))
        return false;
      state[child] = kOpen;
      // The push may move the frames and leave f dangling, so the loop starts over and fetches it
      // again.
      stack.push_back({child, kids, 0});
      continue;
    }
    // By now each child is done and its totals are final. A scalar has depth 1 and size 1; an
    // array that refers twice to a two-scalar array has size 1 + 3 + 3 = 7. Testing after each
    // addition keeps n far from overflow.
    uint32_t d = 0;
    uint64_t n = 1;
    for (uint64_t k : f.kids)
    {
      d = std::max(d, depth[k]);
      n += expanded[k];
      if (n > kMaxExpandedObjects)
        return (reason = "expands to too many objects"), false;
    }
    depth[f.obj] = d + 1;
    expanded[f.obj] = n;
    state[f.obj] = kDone;
    stack.pop_back();
  }
  // A finished subtree 300 deep, met again below a path of 300, makes 600 levels although the
  // stack never held that many.
  if (depth[list.topObject] > static_cast<uint32_t>(kMaxPropertyListDepth))
    return (reason = "nested too deeply"), false;
  return true;
}

bool checkXMLPropertyList(const uint8_t* data, size_t size, std::string& reason)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The document must end with </plist>: libplist accepts truncated documents otherwise.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\0' || text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\r' ||
                     text[end - 1] == '\t'))
    --end;
  if (!text.substr(0, end).ends_with("</plist>"))
    return (reason = "truncated or not a property list"), false;

  int depth = 0;
  for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1))
  {
    const std::string_view rest = text.substr(i);
    // Leaves i on the last character of the closing mark, so the next find starts just past it.
    // With no closing mark, i becomes the text's size and the scan ends.
    auto skipTo = [&](std::string_view close) {
      const size_t at = text.find(close, i);
      i = at == std::string_view::npos ? text.size() : at + close.size() - 1;
    };
    // The longer openings are tested before the plain "<!" that both begin with. Otherwise the
    // first '>' inside a comment would end it, and tags quoted there would be counted.
    if (rest.starts_with("<!--"))
    {
      skipTo("-->");
    }
    else if (rest.starts_with("<![CDATA["))
    {
      skipTo("]]>");
    }
    else if (rest.starts_with("<?") || rest.starts_with("<!"))
    {
      skipTo(">");
    }
    else if (rest.starts_with("</array") || rest.starts_with("</dict"))
    {
      --depth;
    }
    else if (rest.starts_with("<array") || rest.starts_with("<dict"))
    {
      const size_t close = rest.find('>');
      if (close == std::string_view::npos)
        break;
      // A self-closed <array/> adds no level, and the short circuit leaves depth alone for it.
      // Only containers count here, whereas the binary check also counts the scalar at the bottom.
      if (rest[close - 1] != '/' && ++depth > kMaxPropertyListDepth)
        return (reason = "nested too deeply"), false;
    }
    if (i >= text.size())
      break;
  }
  return true;
}

} // namespace apple::cf
