// Stands in for Apple's CoreServices umbrella header: only the Component Manager (Components.h) and the base types; leaves out everything else in CoreServices.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/Components.h>
#include <MacTypes.h>
