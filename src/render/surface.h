// SPDX-License-Identifier: GPL-3.0-or-later
// The surface's colours: the background table, the 16-entry palette and the
// clears of the surface and the overlay.
#pragma once

#include "platform/canvas.h"

namespace kestrin {

constexpr int kSurfaceWidth = 640;
constexpr int kSurfaceHeight = 480;

// The background colour of a "BG Color" index: black, "RT-200" (dark green)
// or "R-25" (dark blue); black for any other index.
ColorWord BackgroundColor(int bg_index);

// The palette entry of an index 0 to 15; black for any other index.
ColorWord PaletteColor(int palette_index);

// Sets the canvas pen to a palette entry; leaves the brush alone.
void SelectPaletteColor(Canvas& surface, int palette_index);

// Fills the fixed 640 x 480 box with the background colour (pen and brush
// both take it), whatever the raster's real size.
void ClearSurface(Canvas& surface, int bg_index);

// The same in black, for the overlay.
void ClearOverlay(Canvas& overlay);

}  // namespace kestrin
