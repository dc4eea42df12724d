// The one plug-in instance a fuzz target works on, and the invariants every input must keep.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "IPlugAU.h"

namespace korva::fuzz
{

/** Built once per process: fuzzing many inputs on one instance also finds state that one
 *  input leaves behind for the next. */
inline iplug::IPlugAU& Plug()
{
  static iplug::IPlugAU* plug = iplug::MakePlug(nullptr);
  return *plug;
}

/** Every parameter finite and within its range, whatever came before. */
inline void CheckParameters(const iplug::IPlugAU& plug)
{
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const iplug::IParam& p = *plug.GetParam(i);
    const double v = p.Value();
    if (!std::isfinite(v) || v < p.GetMin() || v > p.GetMax())
    {
      std::fprintf(stderr, "parameter %d holds %g, outside [%g, %g]\n", i, v, p.GetMin(), p.GetMax());
      std::abort();
    }
  }
}

} // namespace korva::fuzz
