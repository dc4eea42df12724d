// The host clock: CLOCK_MONOTONIC in nanoseconds.
#include <CoreAudio/HostTime.h>

#include <ctime>

extern "C" {

UInt64 AudioGetCurrentHostTime(void) noexcept
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<UInt64>(ts.tv_sec) * 1000000000ULL + static_cast<UInt64>(ts.tv_nsec);
}

} // extern "C"
