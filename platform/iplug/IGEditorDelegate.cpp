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
      ApplySavedSize(width, height, scale);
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

void IGEditorDelegate::ApplySavedSize(int width, int height, float scale)
{
  // The picture is laid out at the design size and drawn at that times the zoom. A saved size
  // that would make the view bigger or smaller than the picture by more than one point of the
  // zoomed view (a band beside it, or the picture cut off) gives way to the design size.
  const float zoom = mContext->FitScale(scale);
  const int designW = mContext->GetInitialWidth();
  const int designH = mContext->GetInitialHeight();
  const double offW = (static_cast<double>(width) - designW) * zoom;
  const double offH = (static_cast<double>(height) - designH) * zoom;
  if (std::fabs(offW) > 1.0 || std::fabs(offH) > 1.0)
  {
    width = designW;
    height = designH;
  }
  mContext->Resize(width, height, zoom, true);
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
      ApplySavedSize(width, height, scale);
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
