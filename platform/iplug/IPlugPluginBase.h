// Stands in for iPlug2's IPluginBase: the plug-in's identity (names, version, codes), its
// preset slots, and the saved state of its parameters.
#pragma once

#include <memory>
#include <vector>

#include "IGEditorDelegate.h"
#include "IPlugConfig.h"

namespace iplug
{

/** One preset slot. Unfilled slots are pruned when the instance opens. */
struct IPreset
{
  bool mInitialized = false;
  char mName[MAX_PRESET_NAME_LEN] = "";
  IByteChunk mChunk;
};

class IPluginBase : public IGEditorDelegate
{
public:
  /** Builds the parameters and `config.nPresets` empty preset slots and copies the identity. */
  explicit IPluginBase(const Config& config);
  ~IPluginBase() override;

  // ---- identity [any-thread]

  const char* GetPluginName() const noexcept { return mPluginName.Get(); }
  const char* GetMfrName() const noexcept { return mMfrName.Get(); }
  const char* GetBundleID() const noexcept { return mBundleID.Get(); }
  /** Packed major * 65536 + minor * 256 + patch, or with `decimal` major * 10000 + minor * 100 + patch. */
  int GetPluginVersion(bool decimal) const noexcept;
  int GetUniqueID() const noexcept { return mUniqueID; }
  int GetMfrID() const noexcept { return mMfrID; }
  EIPlugPluginType GetPluginType() const noexcept { return mPluginType; }
  bool HasUI() const noexcept { return mHasUI; }

  // ---- presets [host-thread]

  int NPresets() const noexcept { return static_cast<int>(mPresets.size()); }
  const char* GetPresetName(int idx) const noexcept;
  int GetCurrentPresetIdx() const noexcept { return mCurrentPresetIdx; }
  /** Restores the preset at `idx` if it has been filled. */
  bool RestorePreset(int idx);
  /** Restores the filled preset named `name`. */
  bool RestorePreset(const char* name);
  /** Deletes every preset slot that nothing filled and closes up the list. */
  void PruneUninitializedPresets();

  // ---- saved state [host-thread]

  /** The plug-in's state; by default, its parameters. */
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  /** Returns the position behind what was read, or -1 when the chunk was too short. */
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

  /** Appends every parameter's value as a float64, in index order. */
  bool SerializeParams(IByteChunk& chunk) const;
  /** Reads float64 values into the parameters in index order, fitted to each parameter; the
   *  first missing value reads as 0 and ends the read (-1). A NaN leaves its parameter
   *  unchanged. Then OnParamChange runs for every parameter, also when no value was read. */
  int UnserializeParams(const IByteChunk& chunk, int startPos);

private:
  WDL_String mPluginName;
  WDL_String mMfrName;
  WDL_String mBundleID;
  int mVersion;
  int mUniqueID;
  int mMfrID;
  EIPlugPluginType mPluginType;
  bool mHasUI;
  int mCurrentPresetIdx = 0;
  std::vector<std::unique_ptr<IPreset>> mPresets;
};

} // namespace iplug
