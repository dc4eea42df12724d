#include "IGEditorDelegate.h"

#include <cmath>

namespace iplug
{

IGEditorDelegate::IGEditorDelegate(int nParams)
  : IEditorDelegate(nParams)
{
}

IGEditorDelegate::~IGEditorDelegate() = default;

IEditorContext* IGEditorDelegate::CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }

void IGEditorDelegate::LayoutUI(IEditorContext* pContext)
{
  if (mLayoutFunc && pContext)
    mLayoutFunc(pContext->GetGraphics());
}

void* IGEditorDelegate::OpenWindow(void* pParent)
{
  if (!mContext)
  {
    mContext.reset(CreateGraphics());
    const int width = GetLastWidth(), height = GetLastHeight();
    const float scale = GetLastScale();
    if (mContext && width != 0 && height != 0 && scale != 0.f)
      ApplySavedZoom(scale);
  }

  if (!mContext)
    return nullptr;

  return mContext->OpenWindow(pParent);
}

void IGEditorDelegate::CloseWindow()
{
  if (mClosing || !mContext)
    return;

  mClosing = true;
  OnUIClose();
  mLastWidth.store(mContext->Width(), std::memory_order_relaxed);
  mLastHeight.store(mContext->Height(), std::memory_order_relaxed);
  mLastScale.store(mContext->GetDrawScale(), std::memory_order_relaxed);
  mContext->CloseWindow();
  mContext.reset();
  mClosing = false;
}

void IGEditorDelegate::ApplySavedZoom(float scale)
{
  // The picture is laid out at the design size, so the view is that times the zoom: a saved
  // size other than the design size (by a point or by more) would leave a band beside the
  // picture or cut it off, and gives way to it.
  mContext->Resize(mContext->GetInitialWidth(), mContext->GetInitialHeight(), scale, true);
}

bool IGEditorDelegate::SerializeEditorState(IByteChunk& chunk) const
{
  int width = GetLastWidth();
  int height = GetLastHeight();
  float scale = GetLastScale();
  if (mContext)
  {
    width = mContext->Width();
    height = mContext->Height();
    scale = mContext->GetDrawScale();
  }
  chunk.Put(&width);
  chunk.Put(&height);
  chunk.Put(&scale);
  return true;
}

int IGEditorDelegate::UnserializeEditorState(const IByteChunk& chunk, int startPos)
{
  int width = 0;
  int height = 0;
  float scale = 0.f;

  // Each field is read only while the ones before it were there; a missing one reads as 0.
  int pos = chunk.Get(&width, startPos);
  if (pos >= 0)
    pos = chunk.Get(&height, pos);
  if (pos >= 0)
    pos = chunk.Get(&scale, pos);

  // A zoom that is not a number would poison the editor's geometry: treat it as 0. An infinite
  // one is fitted to the zoom limits like any other.
  if (std::isnan(scale))
    scale = 0.f;

  if (mContext)
  {
    if (width != 0 && height != 0 && scale != 0.f)
      ApplySavedZoom(scale);
  }
  else
  {
    mLastWidth.store(width, std::memory_order_relaxed);
    mLastHeight.store(height, std::memory_order_relaxed);
    mLastScale.store(scale, std::memory_order_relaxed);
  }
  return pos;
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (!mContext)
    return;
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  mContext->SetControlValuesFromDelegate(paramIdx, normalized ? value : param->ToNormalized(value));
}

} // namespace iplug
