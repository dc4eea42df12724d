// Stands in for iPlug2's IPlugAPIBase: what every plug-in API wrapper shares: telling the host
// about parameter changes made in the editor, and carrying the host's changes to the editor
// through a queue drained on the main thread.
#pragma once

#include <memory>

#include "IPlugPluginBase.h"
#include "IPlugQueue.h"
#include "IPlugTimer.h"

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  /** Copies the configuration and starts the 20 ms main-thread timer. */
  explicit IPlugAPIBase(const Config& config);
  /** Stops the timer. */
  ~IPlugAPIBase() override;

  // ---- telling the host; each API wrapper implements these

  /** A parameter was changed by the editor: `normalizedValue` is its new normalised value. [main-thread] */
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
  }
  virtual void BeginInformHostOfParamChange(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChange(int paramIdx) { (void)paramIdx; }

  // ---- from the editor [main-thread]

  /** Sets the parameter from its normalised value, tells the host, then calls OnParamChange. */
  void SetParameterValue(int paramIdx, double normalizedValue);
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override
  {
    SetParameterValue(paramIdx, normalizedValue);
  }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }

  // ---- to the editor

  /** Queues a host-side change for the editor; dropped when the queue is full.
   *  [any-thread, real-time safe] */
  void EnqueueParamChangeForUI(int paramIdx, double value) noexcept;
  /** Queues every parameter's value, so an open editor follows a restored state. [any-thread] */
  void OnRestoreState() override;

  /** Drains the queue into the editor's controls. [main-thread, run by the timer] */
  void OnTimer(Timer& timer);

private:
  struct ParamTuple
  {
    int idx;
    double value;
  };

  IPlugQueue<ParamTuple> mParamChangesForUI{PARAM_TRANSFER_SIZE};
  std::unique_ptr<Timer> mTimer;
};

} // namespace iplug
