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

/** "-10851 (kAudioUnitErr_InvalidPropertyValue)", or the number alone for an unknown status. */
std::string statusText(OSStatus status);

/** Throws Error("<what>: status <statusText>") unless status is noErr. */
void check(OSStatus status, const std::string& what);

} // namespace auhost
