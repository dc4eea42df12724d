// Stands in for CoreAudio's CoreAudioTypes.h: the base audio types (CoreAudioBaseTypes.h) and the host clock (HostTime.h); leaves out the HAL and channel-layout helpers.
#pragma once

#include <CoreAudio/CoreAudioBaseTypes.h>
#include <CoreAudio/HostTime.h>
