// The bundle's entry points: the Audio Unit factory named in Info.plist and the older
// Component Manager entry, both creating KORVA through MakePlug.
#include "IPlugAUFactory.h"
#include "KORVA.h"

#define KORVA_EXPORT extern "C" __attribute__((visibility("default")))

/** The Audio Unit factory: one block per instance; no plug-in exists until Open. [host-thread] */
KORVA_EXPORT AudioComponentPlugInInterface* KORVA_Factory(const AudioComponentDescription* inDesc)
{
  return iplug::IPlugAUFactory<KORVA, false>::Factory(inDesc);
}

/** The Component Manager entry point. [host-thread, render on the audio thread] */
KORVA_EXPORT ComponentResult KORVA_Entry(ComponentParameters* params, void* obj)
{
  return iplug::IPlugAU::IPlugAUEntry(params, obj);
}
