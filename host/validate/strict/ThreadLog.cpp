/*
 * Tests that an instance still works by reading back each declared parameter and then rendering
 * eight full blocks, going on after a failed expectation so that later ones are tested too.
 */
#include "validate/strict/ThreadLog.h"

namespace auhost::validate::strict
{

void expectWorking(CheckOutcome& out, const DeclaredParameters& params, Session& s, const std::string& when)
{
  for (const ParameterInfo& p : params.list())
  {
    const Float32 v = s.instance.parameter(p.id);
    out.expect(params.inRange(p.id, v), when + ": parameter " + std::to_string(p.id) + " is " + text(v));
  }
  const Signal in = testSignal(s.channels(), kMaxBlock);
  OutputBuffers y(s.channels(), kMaxBlock);
  for (int b = 0; b < 8; ++b)
  {
    const OSStatus status = s.renderInto(in, 0, kMaxBlock, y.pointers);
    // Counted even when the render is refused; the buffers start as zeros, so samples never
    // written add nothing.
    size_t bad = 0;
    for (UInt32 c = 0; c < s.channels(); ++c)
      bad += nonFinite(y.pointers[c], kMaxBlock);
    out.expect(status == noErr && bad == 0, when + ": a render answers " + statusText(status) + " with " +
                                              std::to_string(bad) + " samples not finite");
  }
}

} // namespace auhost::validate::strict
