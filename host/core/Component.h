// Finding components: registering bundles from their folders and scanning plug-in folders,
// keeping what a host shows and needs of each (description, name, version, bundle, exports).
// Registering reads Info.plist alone; a bundle's executable is loaded only when a command
// opens one of its components.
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

/** A bundle that could not be registered (a dangling link among them). */
struct BundleFailure
{
  std::string path;
  OSStatus status = 0;
  std::string reason;
};

/** A component whose description an earlier one of the scan has already: searches find the
 *  earlier one, so this one is never used. */
struct Shadowed
{
  AudioComponentDescription desc{};
  std::string usedPath;    // the bundle of the component found first
  std::string ignoredPath; // this one's bundle (the same one for an Info.plist listing it twice)
};

/** A plug-in folder that is there but cannot be listed, with the system's reason. */
struct FolderFailure
{
  std::string path;
  std::string reason; // "Permission denied"
};

struct ScanResult
{
  std::vector<ComponentEntry> components; // in search order
  std::vector<BundleFailure> failures;
  std::vector<Shadowed> shadowed;
  std::vector<FolderFailure> folderFailures;
};

/** Registers the bundle folder and returns its components in Info.plist order; throws Error
 *  with the platform's reason when it cannot be registered. */
std::vector<ComponentEntry> registerBundle(const std::string& path);

/** The folders searched when none are given: AU_PLUGIN_PATH, else the per-user default. */
std::vector<std::string> defaultPlugInFolders();

/** Registers every `*.component` folder or dangling link directly inside each folder, in
 *  search order: folders in order, bundles by name. Missing folders are skipped, and folders
 *  that cannot be listed are reported. When two components have one description the first in
 *  search order is the one found. */
ScanResult scanFolders(const std::vector<std::string>& folders);

/** The component a command names and opens: a bundle folder (its first component), or a
 *  "type:subtype:manufacturer" triple searched for in the plug-in folders (with a warning on
 *  stderr for each other bundle that has it). Loads that component's executable alone; throws
 *  Error when it cannot be found or loaded. */
ComponentEntry findComponent(const std::string& bundleOrTriple);

/** "aufx:Xmpl:Acme is in both A and B; using A, the first in search order" */
std::string shadowedText(const Shadowed& s);

/** The address of a function the component's bundle exports, or NULL. */
void* bundleFunction(const ComponentEntry& entry, const std::string& name);

/** "aufx Xmpl Acme" */
std::string descriptionText(const AudioComponentDescription& desc);

} // namespace auhost
