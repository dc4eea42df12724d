/*
 * Turns platform status codes into text a user can look up, and into exceptions. check passes
 * noErr silently and throws Error for any other status, with the wording from statusText, which
 * searches a fixed table of names. A status that is not in the table still gets reported, by its
 * number.
 */
#include "Errors.h"

#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioToolbox/AudioToolbox.h>
#include <CoreServices/CoreServices.h>

namespace auhost
{

namespace
{

struct NamedStatus
{
  OSStatus status;
  const char* name;
};

// Each row pairs a constant with its own spelling, and nothing checks that the two agree. A new
// row needs no other change, since the search runs over the whole array.
constexpr NamedStatus kNames[] = {
  {kAudioUnitErr_InvalidProperty, "kAudioUnitErr_InvalidProperty"},
  {kAudioUnitErr_InvalidParameter, "kAudioUnitErr_InvalidParameter"},
  {kAudioUnitErr_InvalidElement, "kAudioUnitErr_InvalidElement"},
  {kAudioUnitErr_NoConnection, "kAudioUnitErr_NoConnection"},
  {kAudioUnitErr_FailedInitialization, "kAudioUnitErr_FailedInitialization"},
  {kAudioUnitErr_TooManyFramesToProcess, "kAudioUnitErr_TooManyFramesToProcess"},
  {kAudioUnitErr_FormatNotSupported, "kAudioUnitErr_FormatNotSupported"},
  {kAudioUnitErr_Uninitialized, "kAudioUnitErr_Uninitialized"},
  {kAudioUnitErr_InvalidScope, "kAudioUnitErr_InvalidScope"},
  {kAudioUnitErr_PropertyNotWritable, "kAudioUnitErr_PropertyNotWritable"},
  {kAudioUnitErr_CannotDoInCurrentContext, "kAudioUnitErr_CannotDoInCurrentContext"},
  {kAudioUnitErr_InvalidPropertyValue, "kAudioUnitErr_InvalidPropertyValue"},
  {kAudioUnitErr_PropertyNotInUse, "kAudioUnitErr_PropertyNotInUse"},
  {kAudioUnitErr_Initialized, "kAudioUnitErr_Initialized"},
  {kAudioUnitErr_InvalidParameterValue, "kAudioUnitErr_InvalidParameterValue"},
  {kAudioComponentErr_InstanceInvalidated, "kAudioComponentErr_InstanceInvalidated"},
  {kAudioComponentErr_InvalidFormat, "kAudioComponentErr_InvalidFormat"},
  {kAudio_ParamError, "kAudio_ParamError"},
  {kAudio_UnimplementedError, "kAudio_UnimplementedError"},
  {kAudio_MemFullError, "kAudio_MemFullError"},
  {invalidComponentID, "invalidComponentID"},
  {badComponentInstance, "badComponentInstance"},
  {badComponentSelector, "badComponentSelector"},
  {kAudioComponentBundleErr_NotABundle, "kAudioComponentBundleErr_NotABundle"},
  {kAudioComponentBundleErr_NoInfoPlist, "kAudioComponentBundleErr_NoInfoPlist"},
  {kAudioComponentBundleErr_NoAudioComponents, "kAudioComponentBundleErr_NoAudioComponents"},
  {kAudioComponentBundleErr_InvalidEntry, "kAudioComponentBundleErr_InvalidEntry"},
  {kAudioComponentBundleErr_NotLoadable, "kAudioComponentBundleErr_NotLoadable"},
  {kAudioComponentBundleErr_MissingSymbol, "kAudioComponentBundleErr_MissingSymbol"},
};

} // namespace

// The first matching row wins: -50 gives "-50 (kAudio_ParamError)". noErr has no row and gives
// "0".
std::string statusText(OSStatus status)
{
  for (const NamedStatus& n : kNames)
    if (n.status == status)
      return std::to_string(status) + " (" + n.name + ")";
  return std::to_string(status);
}

// what should name the action that failed, as it opens the message: check(-50, "cannot open")
// throws "cannot open: status -50 (kAudio_ParamError)".
void check(OSStatus status, const std::string& what)
{
  if (status != noErr)
    throw Error(what + ": status " + statusText(status));
}

} // namespace auhost
