// The editor opened and closed again and again on the main thread while another thread renders
// and a host thread automates: each opening at the zoomed size, each closing remembering it.
#include <atomic>
#include <cmath>
#include <thread>

#include "editor/EditorWindow.h"
#include "validate/strict/ThreadLog.h"

namespace auhost::validate::strict
{

namespace
{

void checkEditor(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  constexpr int kOpenings = 100;
  // The editor is zoomed through the state it saves, whose layout auhost knows only of the
  // products it has a profile of; another unit's editor keeps its own size.
  const bool zooms = ctx.profile != nullptr;
  const float zoom = zooms ? 1.5f : 1.f;
  const DeclaredParameters& params = ctx.parameters;
  Session s(ctx, EntryPoint::kFactory, 48000, 2, kMaxBlock);
  s.applyBusySettings();
  s.instance.initialize();
  const AudioUnit unit = s.instance.unit();

  const Signal in = testSignal(2, kMaxBlock);
  OutputBuffers y(2, kMaxBlock);
  std::atomic<bool> done{false};
  ThreadLog renderLog(params), hostLog(params);
  std::thread render([&] {
    tOnRenderThread = true;
    Random random(options.seed ^ 0xED17);
    while (!done.load(std::memory_order_relaxed))
    {
      const UInt32 frames = 1 + random.below(kMaxBlock);
      AudioUnitRenderActionFlags flags = 0;
      renderLog.rendered(s.renderInto(in, 0, frames, y.pointers, &flags), y.pointers, 2, frames, flags);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread host([&] {
    Random random(options.seed ^ 0x5E75);
    while (!done.load(std::memory_order_relaxed))
    {
      if (!params.empty())
        hostLog.set(unit, random);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  // The editor and its timers belong to the main thread, which this check runs on.
  int opened = 0, wrongSize = 0, wrongState = 0;
  std::string firstWrong;
  long designWidth = 0, designHeight = 0, expectedWidth = 0, expectedHeight = 0;
  try
  {
    for (int i = 0; i < kOpenings; ++i)
    {
      Editor editor(unit, ctx.component.name);
      ++opened;
      if (i == 0)
      {
        // The size the view first opens at is its design size.
        const NSSize design = editor.view()->frame().size;
        designWidth = std::lround(design.width);
        designHeight = std::lround(design.height);
        expectedWidth = std::lround(static_cast<double>(designWidth) * zoom);
        expectedHeight = std::lround(static_cast<double>(designHeight) * zoom);
        if (zooms)
          applyZoom(s.instance, zoom); // zooms the open editor; every later opening remembers it
      }
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
      const NSSize size = editor.view()->frame().size;
      if ((std::lround(size.width) != expectedWidth || std::lround(size.height) != expectedHeight) && wrongSize++ == 0)
        firstWrong = "opening " + std::to_string(i + 1) + " is " + std::to_string(std::lround(size.width)) + "x" +
                     std::to_string(std::lround(size.height)) + " points";
      editor.close();
      if (!zooms)
        continue;
      const EditorState remembered = editorState(s.instance);
      if ((remembered.width != designWidth || remembered.height != designHeight || remembered.zoom != zoom) &&
          wrongState++ == 0)
        firstWrong += (firstWrong.empty() ? "" : "; ") + std::string("after closing ") + std::to_string(i + 1) +
                      " the state holds " + std::to_string(remembered.width) + "x" + std::to_string(remembered.height) +
                      " at zoom " + text(remembered.zoom);
    }
  }
  catch (const Error& e)
  {
    out.expect(false, std::string("opening the editor: ") + e.what());
  }
  done = true;
  render.join();
  host.join();

  renderLog.report(out, "render thread");
  hostLog.report(out, "host thread");
  out.expect(opened == kOpenings,
             "the editor opened " + std::to_string(opened) + " of " + std::to_string(kOpenings) + " times");
  out.expect(wrongSize == 0 && wrongState == 0, std::to_string(wrongSize) + " openings at the wrong size, " +
                                                  std::to_string(wrongState) +
                                                  " closings that lost the size or "
                                                  "zoom: " +
                                                  firstWrong);
  expectWorking(out, params, s, "afterwards");
  out.count(opened, "openings");
  out.count(renderLog.renders, "renders");
  out.count(hostLog.sets, "parameter sets");
}

} // namespace

Check editorCheck(const StrictOptions& options)
{
  return {"the editor opened and closed 100 times while rendering and automating",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkEditor(options, ctx, out); }, "editor"};
}

} // namespace auhost::validate::strict
