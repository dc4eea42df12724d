// Colours shared by the background and the controls.
#pragma once

#include "canvas.hpp"

namespace korva::skin::palette
{

inline constexpr Rgb panel = hex(0x2a2d32);    // dark anodised aluminium
inline constexpr Rgb ink = hex(0xe9e4d6);      // silk-screen lettering, warm white
inline constexpr Rgb lamp = hex(0xffb332);     // lit amber lamp
inline constexpr Rgb lampCore = hex(0xfff4d2); // lamp's hot centre
inline constexpr Rgb lampDark = hex(0x30251a); // unlit amber lens
inline constexpr Rgb black = hex(0x000000);
inline constexpr Rgb white = hex(0xffffff);

inline constexpr Rgb capBlue = hex(0x2f6db3);
inline constexpr Rgb capWhite = hex(0xe4e2dc);
inline constexpr Rgb capRed = hex(0xc7332b);
inline constexpr Rgb capDriveRed = hex(0x9e1f22);

} // namespace korva::skin::palette
