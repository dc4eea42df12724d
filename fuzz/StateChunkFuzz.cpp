// Arbitrary bytes as a saved state chunk: read as far as they go, never beyond, and the
// instance keeps working: every parameter in range, a save of exactly 188 bytes, finite audio.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzPlug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using namespace korva::fuzz;
  iplug::IPlugAU& plug = Plug();

  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int pos = plug.UnserializeState(chunk, 0);
  if (pos != -1 && pos != 188)
    std::abort();
  CheckParameters(plug);

  iplug::IByteChunk saved;
  plug.SerializeState(saved);
  if (saved.Size() != 188)
    std::abort();

  std::vector<double> left(64, 0.25), right(64, -0.25), outL(64), outR(64);
  double* in[] = {left.data(), right.data()};
  double* out[] = {outL.data(), outR.data()};
  plug.ProcessBlock(in, out, 64);
  plug.ProcessBlock(in, out, 64);
  for (int i = 0; i < 64; ++i)
    if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
      std::abort();
  return 0;
}
