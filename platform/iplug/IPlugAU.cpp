#include "IPlugAU.h"

namespace iplug
{

IPlugAU::IPlugAU(const InstanceInfo& info, const Config& config)
  : IPlugAPIBase(config, kAPIAU)
  , IPlugProcessor(config)
  , mCocoaViewFactoryClassName(info.mCocoaViewFactoryClassName.Get())
{
}

IPlugAU::~IPlugAU() = default;

} // namespace iplug
