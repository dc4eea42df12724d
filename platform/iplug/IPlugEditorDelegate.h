// Stands in for iPlug2's IEditorDelegate: the parameter objects, the plug-in's parameter hooks,
// and the two-way traffic between the plug-in and its editor. MIDI and arbitrary-message
// traffic to the editor are left out.
#pragma once

#include <memory>
#include <vector>

#include "IByteChunk.h"
#include "IPlugConstants.h"
#include "IPlugParameter.h"

namespace iplug
{

class IEditorDelegate
{
public:
  /** Creates `nParams` parameters with the parameter class's defaults. */
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();

  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // ---- parameters [any-thread]

  int NParams() const noexcept { return static_cast<int>(mParams.size()); }
  /** The parameter at `paramIdx`, or nullptr out of range. */
  IParam* GetParam(int paramIdx) noexcept;
  const IParam* GetParam(int paramIdx) const noexcept;

  // ---- hooks for the plug-in

  /** A parameter's value has changed. [any-thread, whichever thread changed it] */
  virtual void OnParamChange(int paramIdx) { (void)paramIdx; }
  /** The framework's entry for a change; passes the index on and drops the rest. [any-thread] */
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  /** OnParamChange for every parameter in index order. [any-thread] */
  virtual void OnParamReset(EParamSource source);

  /** The editor has opened: every parameter's value goes to the controls bound to it. [main-thread] */
  virtual void OnUIOpen();
  /** The editor is about to close. [main-thread] */
  virtual void OnUIClose() {}
  /** A state was restored from the host: every parameter's value goes to the editor. [any-thread] */
  virtual void OnRestoreState();

  // ---- the editor's window [main-thread]

  virtual void* OpenWindow(void* pParent)
  {
    (void)pParent;
    return nullptr;
  }
  virtual void CloseWindow() {}

  /** The editor part of the saved state; without an editor layer there is none. */
  virtual bool SerializeEditorState(IByteChunk& chunk) const
  {
    (void)chunk;
    return true;
  }
  virtual int UnserializeEditorState(const IByteChunk& chunk, int startPos)
  {
    (void)chunk;
    return startPos;
  }

  // ---- from the plug-in to the editor

  /** Moves the editor's controls for `paramIdx`. [main-thread] */
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
  {
    (void)paramIdx;
    (void)value;
    (void)normalized;
  }

  // ---- from the editor to the plug-in and the host [main-thread]

  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
  /** Sets the parameter from its normalised value and calls OnParamChange. */
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }

  // ---- the editor's size limits, in design points [any-thread, once set]

  void SetSizeConstraints(int minW, int maxW, int minH, int maxH) noexcept;
  int GetMinWidth() const noexcept { return mMinWidth; }
  int GetMaxWidth() const noexcept { return mMaxWidth; }
  int GetMinHeight() const noexcept { return mMinHeight; }
  int GetMaxHeight() const noexcept { return mMaxHeight; }

private:
  std::vector<std::unique_ptr<IParam>> mParams;
  int mMinWidth = 0;
  int mMaxWidth = 0;
  int mMinHeight = 0;
  int mMaxHeight = 0;
};

} // namespace iplug
