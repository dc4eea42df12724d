// Stands in for Apple's AudioUnit umbrella header: components, the Audio Unit calls and types, properties and music devices; leaves out output units, the Carbon view and the v3 (AUAudioUnit) API.
#pragma once

#include <AudioUnit/AUComponent.h>
#include <AudioUnit/AudioComponent.h>
#include <AudioUnit/AudioUnitProperties.h>
#include <AudioUnit/MusicDevice.h>
