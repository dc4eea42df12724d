// Stands in for iPlug2's static bitmap storage: the process-wide cache of decoded images, so
// the editors of every instance share them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "IGraphicsStructs.h"

namespace iplug
{
namespace igraphics
{

/** Decoded images by resource namespace (the bundle they come from), file name and scale.
 *  Entries live as long as the process. [any-thread] */
class IBitmapCache
{
public:
  static IBitmapCache& Get();

  std::shared_ptr<const APIBitmap> Find(const std::string& ns, const std::string& name, int scale) const;
  /** Adds the image unless the key is taken; returns the cached one. */
  std::shared_ptr<const APIBitmap> Add(const std::string& ns, const std::string& name, int scale,
                                       std::shared_ptr<const APIBitmap> image);

private:
  IBitmapCache() = default;

  using Key = std::tuple<std::string, std::string, int>;
  mutable std::mutex mMutex;
  std::map<Key, std::shared_ptr<const APIBitmap>> mEntries;
};

} // namespace igraphics
} // namespace iplug
