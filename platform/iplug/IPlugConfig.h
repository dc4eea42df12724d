// Stands in for iPlug2's Config and InstanceInfo records (IPlugStructs.h), for the Audio Unit
// build only: no other plug-in APIs' fields.
#pragma once

#include "wdlstring.h"

namespace iplug
{

/** The plug-in's build-time description, handed once to the wrapper's constructor, which copies
 *  what it keeps; the text pointers need only live during that call. Fields in the framework's order. */
struct Config
{
  int nParams;
  int nPresets;
  const char* channelIOStr; // e.g. "1-1 2-2": input-output channel counts per configuration
  const char* pluginName;
  const char* productName;
  const char* mfrName;
  int vendorVersion; // major * 65536 + minor * 256 + patch
  int uniqueID;      // four-character code, first character in the top byte
  int mfrID;         // four-character code
  int latency;       // samples, until the processor reports another
  bool plugDoesMidiIn;
  bool plugDoesMidiOut;
  bool plugDoesMPE;
  bool plugDoesChunks;
  int plugType; // EIPlugPluginType
  bool plugHasUI;
  int plugWidth;
  int plugHeight;
  int plugMinWidth;
  int plugMaxWidth;
  int plugMinHeight;
  int plugMaxHeight;
  bool plugHostResize;
  const char* bundleID; // reverse-domain identifier of the bundle holding the plug-in
};

/** Creation record of an Audio Unit instance: names the Cocoa view-factory class. */
struct InstanceInfo
{
  WDL_String mCocoaViewFactoryClassName;
};

} // namespace iplug
