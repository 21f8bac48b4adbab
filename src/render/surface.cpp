// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/surface.h"

namespace kestrin {

namespace {

constexpr ColorWord kPalette[16] = {
    0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF,
    0x777777, 0x880000, 0x008800, 0x888800, 0x000088, 0x880088, 0x008888, 0xCCCCCC,
};

}  // namespace

ColorWord BackgroundColor(int bg_index) {
  switch (bg_index) {
    case 1:
      return RgbWord(0, 17, 0);  // "RT-200"
    case 2:
      return RgbWord(0, 0, 17);  // "R-25"
    default:
      return 0x000000;
  }
}

ColorWord PaletteColor(int palette_index) {
  // The range check keeps indices outside 0 to 15 from reading past the 16-entry table, so they
  // give black instead.
  if (palette_index < 0 || palette_index >= 16) return 0x000000;
  return kPalette[palette_index];
}

void SelectPaletteColor(Canvas& surface, int palette_index) {
  surface.SetPen(PaletteColor(palette_index));
}

void ClearSurface(Canvas& surface, int bg_index) {
  // The colour is looked up once and set on both the pen and the brush before Rectangle, which
  // draws with the canvas's current pen and brush.
  const ColorWord c = BackgroundColor(bg_index);
  surface.SetPen(c);
  surface.SetBrush(c);
  surface.Rectangle(0, 0, kSurfaceWidth, kSurfaceHeight);
}

void ClearOverlay(Canvas& overlay) {
  // Unlike ClearSurface, this takes no background index, so the overlay clears to black whatever
  // the surface's background is.
  overlay.SetPen(0x000000);
  overlay.SetBrush(0x000000);
  overlay.Rectangle(0, 0, kSurfaceWidth, kSurfaceHeight);
}

}  // namespace kestrin
