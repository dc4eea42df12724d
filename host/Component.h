// Finding components: registering bundles from their folders and scanning plug-in folders,
// keeping what a host shows and needs of each (description, name, version, bundle, exports).
#pragma once

#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

namespace auhost
{

/** One registered component and where it came from. */
struct ComponentEntry
{
  AudioComponent component = nullptr;
  AudioComponentDescription desc{};
  std::string name;
  UInt32 version = 0;
  std::string bundlePath;
  std::string factoryFunction; // as Info.plist names them; empty when absent
  std::string entryFunction;
};

/** A bundle that could not be registered. */
struct BundleFailure
{
  std::string path;
  OSStatus status = 0;
  std::string reason;
};

struct ScanResult
{
  std::vector<ComponentEntry> components;
  std::vector<BundleFailure> failures;
};

/** Registers the bundle folder and returns its components in Info.plist order; throws Error
 *  with the platform's reason when it cannot be registered. */
std::vector<ComponentEntry> registerBundle(const std::string& path);

/** The folders searched when none are given: AU_PLUGIN_PATH, else the per-user default. */
std::vector<std::string> defaultPlugInFolders();

/** Registers every `*.component` folder directly inside each folder (folders in order,
 *  bundles by name). Missing folders are skipped. */
ScanResult scanFolders(const std::vector<std::string>& folders);

/** The component a command names: a bundle folder (its first component), or a
 *  "type:subtype:manufacturer" triple searched for in the plug-in folders. Throws Error. */
ComponentEntry findComponent(const std::string& bundleOrTriple);

/** The address of a function the component's bundle exports, or NULL. */
void* bundleFunction(const ComponentEntry& entry, const std::string& name);

/** "aufx Krz2 Vrnh" */
std::string descriptionText(const AudioComponentDescription& desc);

} // namespace auhost
