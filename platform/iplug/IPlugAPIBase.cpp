/*
 * Carries parameter changes both ways: the editor's are applied and reported to the host at once,
 * while host-side ones wait in a queue that a main-thread timer empties into the editor.
 */
#include "IPlugAPIBase.h"

namespace iplug
{

IPlugAPIBase::IPlugAPIBase(const Config& config)
  : IPluginBase(config)
{
  SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight, config.plugMaxHeight);
  mTimer = Timer::Create([this](Timer& t) { OnTimer(t); }, IDLE_TIMER_RATE);
}

IPlugAPIBase::~IPlugAPIBase() { mTimer->Stop(); }

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  param->SetNormalized(normalizedValue);
  // The host is sent the value read back from the parameter, not the argument, so both sides agree
  // on what was stored.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kUI, -1);
}

void IPlugAPIBase::EnqueueParamChangeForUI(int paramIdx, double value) noexcept
{
  mParamChangesForUI.Push(ParamTuple{paramIdx, value});
}

void IPlugAPIBase::OnRestoreState()
{
  for (int i = 0; i < NParams(); ++i)
    EnqueueParamChangeForUI(i, GetParam(i)->Value());
}

void IPlugAPIBase::OnTimer(Timer&)
{
  ParamTuple change;
  while (mParamChangesForUI.Pop(change))
    SendParameterValueFromDelegate(change.idx, change.value, false);
}

} // namespace iplug
