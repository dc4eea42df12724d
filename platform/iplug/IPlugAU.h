// Stands in for iPlug2's IPlugAU: the Audio Unit (version 2) wrapper a plug-in class derives from.
#pragma once

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

struct ComponentInstanceRecord;

namespace iplug
{

class IPlugAU : public IPlugAPIBase, public IPlugProcessor
{
public:
  /** Builds the whole platform side from the configuration, which need only live during the
   *  call: parameters, one preset slot per configured preset, identity, editor size and limits,
   *  channel configurations, latency, rate 48000, maximum block 512, and the 20 ms timer. */
  IPlugAU(const InstanceInfo& info, const Config& config);
  ~IPlugAU() override;

  /** The Cocoa view-factory class named at creation. */
  const char* GetCocoaViewFactoryClassName() const noexcept { return mCocoaViewFactoryClassName.Get(); }

  /** The host's handle for this instance, given back to the host in every notification. */
  ComponentInstanceRecord* mCI = nullptr;

private:
  WDL_String mCocoaViewFactoryClassName;
};

} // namespace iplug
