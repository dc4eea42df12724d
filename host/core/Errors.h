// What auhost reports when something goes wrong: one line on stderr and a non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

#include <MacTypes.h>

namespace auhost
{

/** A failure to report to the user as one line; main prints it and exits with 1. */
class Error : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** A malformed command line; main adds a pointer to the subcommand's usage and exits with 2. */
class UsageError : public Error
{
public:
  using Error::Error;
};

/** A status as auhost reports it: "kAudioUnitErr_InvalidPropertyValue (-10851)" by Apple's
 *  name, "kAudioComponentBundleErr_NoInfoPlist ('!inf')" for a four-character code, and the
 *  number (or the four characters) alone for a status without a name. The one table of names. */
std::string statusText(OSStatus status);

/** Throws Error("<what>: <statusText>") unless status is noErr; `what` says what was being
 *  done ("setting the maximum frames to 100000"). */
void check(OSStatus status, const std::string& what);

} // namespace auhost
