// Our own extension, not an Apple interface: registering Audio Unit bundles from their Info.plist, loading them, and the plug-in folders that the first count scans for them, as macOS does for its hosts behind the scenes.
#pragma once

#include <AudioUnit/AudioComponent.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

// A bundle (CFBundle.h for the layout) lists its components in Info.plist:
//
//   <key>AudioComponents</key>
//   <array>
//     <dict>
//       <key>type</key>            <string>aufx</string>   four characters each
//       <key>subtype</key>         <string>Xmpl</string>
//       <key>manufacturer</key>    <string>Acme</string>
//       <key>version</key>         <integer>66051</integer>    optional, default 0
//       <key>name</key>            <string>Acme: Example</string>   optional, default the bundle's name
//       <key>factoryFunction</key> <string>Example_Factory</string>   an AudioComponentFactoryFunction
//       <key>entryFunction</key>   <string>Example_Entry</string>     optional: a ComponentRoutineUPP
//     </dict>
//   </array>
//
// Registering a bundle reads Info.plist only, as a host's registrar does: it checks every
// entry and only then registers the components; any failure registers nothing from the
// bundle. The executable is not touched until a component is first opened: then
// AudioComponentInstanceNew or OpenAComponent loads it (CFBundleLoadExecutable, which
// refuses a truncated or corrupt file) and looks up the functions that entry names, and
// fails with kAudioComponentBundleErr_NotLoadable or _MissingSymbol when it cannot. A
// component with an entryFunction serves both roads: AudioComponentInstanceNew opens it
// through the factory, OpenAComponent through the entry. Components with one description
// from several bundles are all registered.

// Statuses (four-character codes; registration never crashes on a bad bundle).
CF_ENUM(OSStatus){
  kAudioComponentBundleErr_NotABundle = 0x21626E64,        // '!bnd': no such folder (or a dangling link)
  kAudioComponentBundleErr_NoInfoPlist = 0x21696E66,       // '!inf': Contents/Info.plist missing or unreadable
  kAudioComponentBundleErr_NoAudioComponents = 0x21616370, // '!acp': no non-empty AudioComponents array
  kAudioComponentBundleErr_InvalidEntry = 0x21656E74,      // '!ent': an entry lacks a key or has a bad value
  kAudioComponentBundleErr_NotLoadable = 0x216C6F64,   // '!lod': the executable is missing, corrupt or dlopen failed
  kAudioComponentBundleErr_MissingSymbol = 0x2173796D, // '!sym': a named function is not exported
};

// Registers the components of the bundle at inBundleURL. Registering a bundle again (by
// any URL of the same folder, and whether the scan or a host did it first) registers
// nothing new and reports the same components.
//   outComponents      receives up to inMaxComponents components in Info.plist order (may be NULL)
//   outNumComponents   receives how many the bundle has (may be NULL)
//   outReason          on failure, a new string saying what is wrong, with the path; NULL
//                      on success (may be NULL)
// Returns noErr, kAudio_ParamError for a NULL URL, or one of the first four statuses above.
// [any-thread]
CF_EXPORT OSStatus AudioComponentRegisterBundle(CFURLRef inBundleURL, AudioComponent* outComponents,
                                                UInt32 inMaxComponents, UInt32* outNumComponents,
                                                CFStringRef* outReason);

// Loads the executable of the bundle inComponent was registered from and looks up its
// functions now: what its first opening does, for a host that wants the reason when that
// fails. noErr at once when that is done already, and for a component of no bundle.
//   outReason          on failure, a new string: the path and what is wrong (a missing,
//                      truncated or corrupt file, the dlerror() text, or the function that is
//                      not exported); NULL on success (may be NULL)
// Returns noErr, kAudio_ParamError for a component that is not registered,
// kAudioComponentBundleErr_NotLoadable or kAudioComponentBundleErr_MissingSymbol.
// [any-thread]
CF_EXPORT OSStatus AudioComponentLoadBundle(AudioComponent inComponent, CFStringRef* outReason);

// The plug-in folders: the entries of the colon-separated AU_PLUGIN_PATH (empty entries
// skipped) or, when it is unset or empty, the per-user default $HOME/.local/lib/audio/components.
// A new array of CFString paths; the environment is read at each call.
//
// The first AudioComponentCount scans them, once per process: it registers every
// `*.component` folder found directly in each plug-in folder (folders in order, bundles by
// name; missing folders are skipped), from Info.plist alone. Bundles that fail, and
// `*.component` links that lead nowhere, are skipped.
// [any-thread]
CF_EXPORT CFArrayRef AudioComponentCopyPlugInFolders(void);

CF_EXTERN_C_END
