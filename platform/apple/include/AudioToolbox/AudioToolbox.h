// Stands in for Apple's AudioToolbox umbrella header: the Audio Unit host API (AudioUnit.h) and the listeners (AudioUnitUtilities.h); leaves out files, converters, queues, graphs and MIDI. Our bundle-finding extension is in AudioComponentBundles.h, included separately.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreAudio/CoreAudioTypes.h>
#include <CoreFoundation/CoreFoundation.h>
