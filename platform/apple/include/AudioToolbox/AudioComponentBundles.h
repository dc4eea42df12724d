// Our own extension, not an Apple interface: registering Audio Unit bundles from their Info.plist and scanning plug-in folders for them, which macOS does for its hosts behind the scenes.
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
//       <key>subtype</key>         <string>Krz2</string>
//       <key>manufacturer</key>    <string>Vrnh</string>
//       <key>version</key>         <integer>262144</integer>   optional, default 0
//       <key>name</key>            <string>Vornhalde: KORVA</string>   optional, default the bundle's name
//       <key>factoryFunction</key> <string>KORVA_Factory</string>   an AudioComponentFactoryFunction
//       <key>entryFunction</key>   <string>KORVA_Entry</string>     optional: a ComponentRoutineUPP
//     </dict>
//   </array>
//
// Registering a bundle checks every entry, loads the executable, looks up every named
// function and only then registers the components, each with AudioComponentRegister; a
// component with an entryFunction also gets that entry point (as RegisterComponent would),
// so it serves both roads: AudioComponentInstanceNew opens it through the factory,
// OpenAComponent through the entry, and FindNextComponent finds it as a Component. Any
// failure registers nothing from the bundle.

// Statuses (four-character codes; registration never crashes on a bad bundle).
CF_ENUM(OSStatus){
    kAudioComponentBundleErr_NotABundle = 0x21626E64,         // '!bnd': no such folder
    kAudioComponentBundleErr_NoInfoPlist = 0x21696E66,        // '!inf': Contents/Info.plist missing or unreadable
    kAudioComponentBundleErr_NoAudioComponents = 0x21616370,  // '!acp': no non-empty AudioComponents array
    kAudioComponentBundleErr_InvalidEntry = 0x21656E74,       // '!ent': an entry lacks a key or has a bad value
    kAudioComponentBundleErr_NotLoadable = 0x216C6F64,        // '!lod': the executable is missing or dlopen failed
    kAudioComponentBundleErr_MissingSymbol = 0x2173796D,      // '!sym': a named function is not exported
};

// Registers the components of the bundle at inBundleURL. Registering a bundle again (by
// any URL of the same folder, and whether the scan or a host did it first) registers
// nothing new and reports the same components.
//   outComponents      receives up to inMaxComponents components in Info.plist order (may be NULL)
//   outNumComponents   receives how many the bundle has (may be NULL)
//   outReason          on failure, a new string saying what is wrong, with the path and,
//                      for a failed dlopen, the dlerror() text; NULL on success (may be NULL)
// Returns noErr, kAudio_ParamError for a NULL URL, or one of the statuses above.
// [thread-safe]
CF_EXPORT OSStatus AudioComponentRegisterBundle(CFURLRef inBundleURL, AudioComponent* outComponents,
                                                UInt32 inMaxComponents, UInt32* outNumComponents,
                                                CFStringRef* outReason);

// The plug-in folders: the entries of the colon-separated AU_PLUGIN_PATH (empty entries
// skipped) or, when it is unset or empty, the per-user default $HOME/.local/lib/audio/components.
// A new array of CFString paths; the environment is read at each call.
// [thread-safe]
CF_EXPORT CFArrayRef AudioComponentCopyPlugInFolders(void);

// Registers every `*.component` folder found directly in each plug-in folder (folders in
// order, bundles by name; missing folders are skipped). The first AudioComponentFindNext,
// AudioComponentCount, FindNextComponent or CountComponents runs this scan once, lazily;
// call it to scan now, or with inRescan to scan again (bundles already registered are not
// registered twice). Bundles that fail are skipped and listed by
// AudioComponentCopyScanFailures. Returns the number of components registered by this scan.
// [thread-safe]
CF_EXPORT UInt32 AudioComponentScanPlugInFolders(Boolean inRescan);

// Keys of the failure dictionaries.
CF_EXPORT const CFStringRef kAudioComponentScanFailureKey_Path;    // CFString: the bundle folder
CF_EXPORT const CFStringRef kAudioComponentScanFailureKey_Status;  // CFNumber (SInt32): the status
CF_EXPORT const CFStringRef kAudioComponentScanFailureKey_Reason;  // CFString: outReason of the registration

// The bundles the latest scan skipped, as a new array of dictionaries with the keys above
// (empty before any scan).
// [thread-safe]
CF_EXPORT CFArrayRef AudioComponentCopyScanFailures(void);

CF_EXTERN_C_END
