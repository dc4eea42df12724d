// Stands in for iPlug2's IGEditorDelegate: the editor delegate of a plug-in whose editor is
// drawn by the graphics layer. It holds the two installable editor functions, the open
// context, and the editor's remembered size and zoom.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "IEditorContext.h"
#include "IPlugEditorDelegate.h"

namespace iplug
{

class IGEditorDelegate : public IEditorDelegate
{
public:
  /** Makes a new graphics context; empty means the plug-in has no editor to show. */
  using MakeGraphicsFunc = std::function<IEditorContext*()>;
  /** Lays the editor out in a freshly opened context. */
  using LayoutFunc = std::function<void(igraphics::IGraphics*)>;

  explicit IGEditorDelegate(int nParams);
  /** Deletes an open context together with the delegate. */
  ~IGEditorDelegate() override;

  // ---- the editor's window [main-thread]

  /** Makes the context when there is none (then applies the remembered size and zoom when all
   *  three are non-zero) and opens its view; nullptr when no context could be made. */
  void* OpenWindow(void* pParent) override;
  /** Remembers the context's size and zoom, closes and deletes it. Re-entrant calls are ignored. */
  void CloseWindow() override;

  /** Runs the make-graphics function; nullptr when none is installed. */
  IEditorContext* CreateGraphics();
  /** Runs the layout function on `pContext`, if one is installed. */
  void LayoutUI(IEditorContext* pContext);

  /** The open context, or nullptr. */
  igraphics::IGraphics* GetUI() noexcept { return mContext ? mContext->GetGraphics() : nullptr; }

  // ---- saved state: width (int32), height (int32), zoom (float32)

  /** The open editor's size and zoom, else the remembered ones. [any-thread] */
  bool SerializeEditorState(IByteChunk& chunk) const override;
  /** Reads the three values (zero for each that is missing; -1 then; a NaN zoom reads as 0);
   *  resizes an open editor when all three are non-zero, else remembers them for the next
   *  opening. [any-thread] */
  int UnserializeEditorState(const IByteChunk& chunk, int startPos) override;

  int GetLastWidth() const noexcept { return mLastWidth.load(std::memory_order_relaxed); }
  int GetLastHeight() const noexcept { return mLastHeight.load(std::memory_order_relaxed); }
  float GetLastScale() const noexcept { return mLastScale.load(std::memory_order_relaxed); }

  // ---- to the editor

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  MakeGraphicsFunc mMakeGraphicsFunc = nullptr;
  LayoutFunc mLayoutFunc = nullptr;

private:
  /** Resizes the open context to a restored or remembered zoom (fitted to its limits) at its
   *  design size: the saved size only says that there is a saved editor state at all. */
  void ApplySavedZoom(float scale);

  std::unique_ptr<IEditorContext> mContext;
  bool mClosing = false;
  // A save and a restore may come from two host threads at once: each value is held whole (a
  // save made meanwhile may mix old and new ones, as it may for the parameters).
  std::atomic<int> mLastWidth{0};
  std::atomic<int> mLastHeight{0};
  std::atomic<float> mLastScale{0.f};
};

} // namespace iplug
