#include "IBitmapCache.h"

namespace iplug
{
namespace igraphics
{

IBitmapCache& IBitmapCache::Get()
{
  // Never destroyed: images may still be referenced while other static objects go away.
  static IBitmapCache* cache = new IBitmapCache();
  return *cache;
}

std::shared_ptr<const APIBitmap> IBitmapCache::Find(const std::string& ns, const std::string& name, int scale) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  const auto it = mEntries.find(Key(ns, name, scale));
  return it != mEntries.end() ? it->second : nullptr;
}

std::shared_ptr<const APIBitmap> IBitmapCache::Add(const std::string& ns, const std::string& name, int scale,
                                                   std::shared_ptr<const APIBitmap> image)
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto [it, inserted] = mEntries.emplace(Key(ns, name, scale), std::move(image));
  (void)inserted;
  return it->second;
}

} // namespace igraphics
} // namespace iplug
