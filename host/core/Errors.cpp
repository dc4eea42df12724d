/*
 * Turns platform status codes into the text auhost shows. statusText looks a status up in one
 * constant table and adds what codeText makes of the number; check wraps that text in an Error
 * when a call has failed. Nothing here keeps changing state, so the functions can be called in any
 * order. A platform call with error codes of its own needs rows added to the table, or its
 * failures show as the bare code.
 */
#include "core/Errors.h"

#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioToolbox/AudioToolbox.h>
#include <CoreServices/CoreServices.h>

#include "core/CF.h"

namespace auhost
{

namespace
{

// One row of the table. The names are string literals, so the pointers stay good for the whole run
// and the table can be constexpr.
struct NamedStatus
{
  OSStatus status;
  const char* name;
};

// Every status the AudioToolbox, Component Manager and CoreAudio calls that auhost makes can
// answer, by Apple's names; where two names share a code, the audio one.
constexpr NamedStatus kNames[] = {
  {kAudioUnitErr_InvalidProperty, "kAudioUnitErr_InvalidProperty"},
  {kAudioUnitErr_InvalidParameter, "kAudioUnitErr_InvalidParameter"},
  {kAudioUnitErr_InvalidElement, "kAudioUnitErr_InvalidElement"},
  {kAudioUnitErr_NoConnection, "kAudioUnitErr_NoConnection"},
  {kAudioUnitErr_FailedInitialization, "kAudioUnitErr_FailedInitialization"},
  {kAudioUnitErr_TooManyFramesToProcess, "kAudioUnitErr_TooManyFramesToProcess"},
  {kAudioUnitErr_IllegalInstrument, "kAudioUnitErr_IllegalInstrument"},
  {kAudioUnitErr_InstrumentTypeNotFound, "kAudioUnitErr_InstrumentTypeNotFound"},
  {kAudioUnitErr_InvalidFile, "kAudioUnitErr_InvalidFile"},
  {kAudioUnitErr_UnknownFileType, "kAudioUnitErr_UnknownFileType"},
  {kAudioUnitErr_FileNotSpecified, "kAudioUnitErr_FileNotSpecified"},
  {kAudioUnitErr_FormatNotSupported, "kAudioUnitErr_FormatNotSupported"},
  {kAudioUnitErr_Uninitialized, "kAudioUnitErr_Uninitialized"},
  {kAudioUnitErr_InvalidScope, "kAudioUnitErr_InvalidScope"},
  {kAudioUnitErr_PropertyNotWritable, "kAudioUnitErr_PropertyNotWritable"},
  {kAudioUnitErr_CannotDoInCurrentContext, "kAudioUnitErr_CannotDoInCurrentContext"},
  {kAudioUnitErr_InvalidPropertyValue, "kAudioUnitErr_InvalidPropertyValue"},
  {kAudioUnitErr_PropertyNotInUse, "kAudioUnitErr_PropertyNotInUse"},
  {kAudioUnitErr_Initialized, "kAudioUnitErr_Initialized"},
  {kAudioUnitErr_InvalidOfflineRender, "kAudioUnitErr_InvalidOfflineRender"},
  {kAudioUnitErr_Unauthorized, "kAudioUnitErr_Unauthorized"},
  {kAudioUnitErr_MIDIOutputBufferFull, "kAudioUnitErr_MIDIOutputBufferFull"},
  {kAudioUnitErr_RenderTimeout, "kAudioUnitErr_RenderTimeout"},
  {kAudioUnitErr_ExtensionNotFound, "kAudioUnitErr_ExtensionNotFound"},
  {kAudioUnitErr_InvalidParameterValue, "kAudioUnitErr_InvalidParameterValue"},
  {kAudioUnitErr_InvalidFilePath, "kAudioUnitErr_InvalidFilePath"},
  {kAudioUnitErr_MissingKey, "kAudioUnitErr_MissingKey"},
  {kAudioComponentErr_InstanceTimedOut, "kAudioComponentErr_InstanceTimedOut"},
  {kAudioComponentErr_DuplicateDescription, "kAudioComponentErr_DuplicateDescription"},
  {kAudioComponentErr_UnsupportedType, "kAudioComponentErr_UnsupportedType"},
  {kAudioComponentErr_TooManyInstances, "kAudioComponentErr_TooManyInstances"},
  {kAudioComponentErr_InstanceInvalidated, "kAudioComponentErr_InstanceInvalidated"},
  {kAudioComponentErr_NotPermitted, "kAudioComponentErr_NotPermitted"},
  {kAudioComponentErr_InitializationTimedOut, "kAudioComponentErr_InitializationTimedOut"},
  {kAudioComponentErr_InvalidFormat, "kAudioComponentErr_InvalidFormat"},
  {kAudio_UnimplementedError, "kAudio_UnimplementedError"},
  {kAudio_FileNotFoundError, "kAudio_FileNotFoundError"},
  {kAudio_FilePermissionError, "kAudio_FilePermissionError"},
  {kAudio_TooManyFilesOpenError, "kAudio_TooManyFilesOpenError"},
  {kAudio_BadFilePathError, "kAudio_BadFilePathError"},
  {kAudio_ParamError, "kAudio_ParamError"},
  {kAudio_MemFullError, "kAudio_MemFullError"},
  {invalidComponentID, "invalidComponentID"},
  {validInstancesExist, "validInstancesExist"},
  {componentNotCaptured, "componentNotCaptured"},
  {componentDontRegister, "componentDontRegister"},
  {unresolvedComponentDLLErr, "unresolvedComponentDLLErr"},
  {retryComponentRegistrationErr, "retryComponentRegistrationErr"},
  {badComponentInstance, "badComponentInstance"},
  {badComponentSelector, "badComponentSelector"},
  {kAudioComponentBundleErr_NotABundle, "kAudioComponentBundleErr_NotABundle"},
  {kAudioComponentBundleErr_NoInfoPlist, "kAudioComponentBundleErr_NoInfoPlist"},
  {kAudioComponentBundleErr_NoAudioComponents, "kAudioComponentBundleErr_NoAudioComponents"},
  {kAudioComponentBundleErr_InvalidEntry, "kAudioComponentBundleErr_InvalidEntry"},
  {kAudioComponentBundleErr_NotLoadable, "kAudioComponentBundleErr_NotLoadable"},
  {kAudioComponentBundleErr_MissingSymbol, "kAudioComponentBundleErr_MissingSymbol"},
};

/** "-10851", or "'!inf'" for a status of four printable characters, as Apple's four-character
 *  statuses are usually written. */
std::string codeText(OSStatus status)
{
  // The unsigned copy keeps the sign out of the shifts and is the type fourCCText takes.
  const auto code = static_cast<UInt32>(status);
  for (int shift = 24; shift >= 0; shift -= 8)
  {
    // Goes from the highest byte down and gives up at the first one outside space to tilde. -10851
    // is 0xFFFFD59D, so its first byte, 0xFF, already sends it to the decimal form. `!inf` is 0x21
    // 0x69 0x6E 0x66 and passes all four rounds. Zero fails in the first round and gives `0`.
    const UInt32 c = (code >> shift) & 0xFF;
    if (c < 0x20 || c > 0x7E)
      return std::to_string(status);
  }
  // The four bytes are known to be printable by now, so fourCCText gives the characters and not
  // its hexadecimal form, and the quotes enclose exactly four characters.
  std::string text(1, '\'');
  text += fourCCText(code);
  return text += '\'';
}

} // namespace

std::string statusText(OSStatus status)
{
  // The first row with the code wins, so where two constants are equal the table's order picks the
  // name. A linear search costs little here, since check asks for the text only on failure.
  for (const NamedStatus& n : kNames)
    if (n.status == status)
      return std::string(n.name) + " (" + codeText(status) + ")";
  return codeText(status);
}

void check(OSStatus status, const std::string& what)
{
  // Positive and negative statuses both count as failures. The caller builds `what` before the
  // call even when the status is noErr, so a check inside a busy loop pays for its text each time.
  if (status != noErr)
    throw Error(what + ": " + statusText(status));
}

} // namespace auhost
