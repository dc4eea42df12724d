// Stands in for iPlug2's IByteChunk: the growable byte buffer that carries saved state.
// Values are copied raw in the machine's byte order (little-endian on every target here).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug
{

/** Appends raw bytes and reads them back at a position, only when enough of them remain.
 *  Not thread-safe; not for the audio thread (it allocates). */
class IByteChunk
{
public:
  IByteChunk() = default;

  /** Appends `nBytes` from `pSrc`; returns the new size. */
  int PutBytes(const void* pSrc, int nBytes)
  {
    if (nBytes <= 0 || !pSrc)
      return Size();
    const size_t end = mBytes.size();
    mBytes.resize(end + static_cast<size_t>(nBytes));
    std::memcpy(mBytes.data() + end, pSrc, static_cast<size_t>(nBytes));
    return Size();
  }

  /** Copies `nBytes` from `startPos` into `pDst`; returns the position behind them, or -1 (and
   *  copies nothing) when `startPos` is negative or fewer than `nBytes` bytes remain. */
  int GetBytes(void* pDst, int nBytes, int startPos) const
  {
    if (startPos < 0 || nBytes < 0 || static_cast<int64_t>(startPos) + nBytes > Size())
      return -1;
    if (nBytes > 0)
      std::memcpy(pDst, mBytes.data() + startPos, static_cast<size_t>(nBytes));
    return startPos + nBytes;
  }

  template <class T>
  int Put(const T* pValue)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(pValue, static_cast<int>(sizeof(T)));
  }

  template <class T>
  int Get(T* pValue, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(pValue, static_cast<int>(sizeof(T)), startPos);
  }

  int Size() const noexcept { return static_cast<int>(mBytes.size()); }
  uint8_t* GetData() noexcept { return mBytes.data(); }
  const uint8_t* GetData() const noexcept { return mBytes.data(); }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
