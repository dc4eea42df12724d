/*
 * Owns the parameter objects and carries their changes between editor and plug-in. A normalised
 * value from a control is stored first, then announced through the three-argument OnParamChange,
 * which ends in the one-argument hook. The other way, opening the editor or restoring a state
 * sends each current value, normalised, to the controls.
 */
#include "IPlugEditorDelegate.h"

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
  // A negative count creates no parameters; cast without this test it would become a huge size.
  mParams.reserve(static_cast<size_t>(nParams > 0 ? nParams : 0));
  for (int i = 0; i < nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int paramIdx) noexcept
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

const IParam* IEditorDelegate::GetParam(int paramIdx) const noexcept
{
  return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
}

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource source, int sampleOffset)
{
  (void)source;
  (void)sampleOffset;
  OnParamChange(paramIdx);
}

void IEditorDelegate::OnParamReset(EParamSource source)
{
  for (int i = 0; i < NParams(); ++i)
    OnParamChange(i, source, -1);
}

void IEditorDelegate::OnUIOpen()
{
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnRestoreState() { OnUIOpen(); }

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  if (IParam* param = GetParam(paramIdx))
  {
    // Stored before the hook runs, because the hook receives only the index and must read the
    // value from the parameter.
    param->SetNormalized(normalizedValue);
    OnParamChange(paramIdx, kUI, -1);
  }
}

void IEditorDelegate::SetSizeConstraints(int minW, int maxW, int minH, int maxH) noexcept
{
  mMinWidth = minW;
  mMaxWidth = maxW;
  mMinHeight = minH;
  mMaxHeight = maxH;
}

} // namespace iplug
