// Stands in for iPlug2's IGraphicsConstants.h: the graphics layer's defaults. Only what this
// layer uses.
#pragma once

namespace iplug
{
namespace igraphics
{

inline constexpr int DEFAULT_FPS = 60;
/** Drag distance, in control heights, that takes a knob over its whole travel. */
inline constexpr double DEFAULT_GEARING = 4.0;
inline constexpr float DEFAULT_TEXT_SIZE = 14.f;
inline constexpr const char* DEFAULT_FONT = "Roboto-Regular";
inline constexpr int MAX_FONT_NAME_LEN = 64;

/** The zoom limits are these factors of a context's initial zoom. */
inline constexpr float kMinZoomFactor = 0.5f;
inline constexpr float kMaxZoomFactor = 2.f;

/** The largest image accepted from a file, per side and in total pixels. */
inline constexpr int kMaxBitmapSide = 32767;
inline constexpr long kMaxBitmapPixels = 64L * 1024 * 1024;

} // namespace igraphics
} // namespace iplug
