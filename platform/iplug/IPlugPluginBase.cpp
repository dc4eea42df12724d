/*
 * Keeps the plug-in's identity and preset slots, and saves and restores parameter values as a bare
 * run of doubles. Restoring a preset feeds its chunk to UnserializeState, by default the same path
 * that a saved state takes. That path sets the values first and then announces all parameters
 * through OnParamReset.
 */
#include "IPlugPluginBase.h"

#include <cstring>

namespace iplug
{

IPluginBase::IPluginBase(const Config& config)
  : IGEditorDelegate(config.nParams)
  , mPluginName(config.pluginName)
  , mMfrName(config.mfrName)
  , mBundleID(config.bundleID)
  , mVersion(config.vendorVersion)
  , mUniqueID(config.uniqueID)
  , mMfrID(config.mfrID)
  , mPluginType(static_cast<EIPlugPluginType>(config.plugType))
  , mHasUI(config.plugHasUI)
{
  for (int i = 0; i < config.nPresets; ++i)
    mPresets.push_back(std::make_unique<IPreset>());
}

IPluginBase::~IPluginBase() = default;

int IPluginBase::GetPluginVersion(bool decimal) const noexcept
{
  if (!decimal)
    return mVersion;
  // Version 1.2.3 is packed as 66051 and comes out as 10203.
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int patch = mVersion & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

const char* IPluginBase::GetPresetName(int idx) const noexcept
{
  return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)]->mName : "";
}

bool IPluginBase::RestorePreset(int idx)
{
  if (idx < 0 || idx >= NPresets() || !mPresets[static_cast<size_t>(idx)]->mInitialized)
    return false;
  // Set before the state is read, so hooks that run during the restore already see the new index.
  mCurrentPresetIdx = idx;
  UnserializeState(mPresets[static_cast<size_t>(idx)]->mChunk, 0);
  return true;
}

bool IPluginBase::RestorePreset(const char* name)
{
  // A null name ends the loop at once; among equal names the first filled slot wins.
  for (int i = 0; name && i < NPresets(); ++i)
    if (mPresets[static_cast<size_t>(i)]->mInitialized &&
        std::strcmp(name, mPresets[static_cast<size_t>(i)]->mName) == 0)
      return RestorePreset(i);
  return false;
}

void IPluginBase::PruneUninitializedPresets()
{
  std::erase_if(mPresets, [](const std::unique_ptr<IPreset>& p) { return !p->mInitialized; });
  if (mCurrentPresetIdx >= NPresets())
    mCurrentPresetIdx = 0;
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const
{
  for (int i = 0; i < NParams(); ++i)
  {
    // No count or name is written, so a value is matched to its parameter by position alone.
    const double v = GetParam(i)->Value();
    chunk.Put(&v);
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  if (pos >= 0)
  {
    for (int i = 0; i < NParams(); ++i)
    {
      double v = 0.0;
      pos = chunk.Get(&v, pos);
      // Runs before the end test, so the parameter whose value is missing takes 0 fitted to its
      // range, while those after it keep their values.
      GetParam(i)->Set(v);
      if (pos < 0)
        break;
    }
  }
  else
  {
    pos = -1;
  }
  OnParamReset(kPresetRecall);
  return pos;
}

} // namespace iplug
