// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a pixel is ink and how much background: a smoothed edge mixes
// the line's colour into the background's, and whatever later takes the
// background away (a fill, the see-through colour) takes that share of it
// from the edge too, so no ring of the background stays along the line.
#pragma once

#include <bit>
#include <span>

#include "platform/raster.h"

namespace kestrin {

struct InkShare {
  int alpha = 255;  // 0: all background; 255: all ink
  ColorWord ink = 0;
  bool operator==(const InkShare&) const = default;
};

// The share of `pixel` over the background `key`. The ink is found among
// `neighbours` (the pixels around it): a pixel that lies on the way from the
// key to a neighbour is that neighbour's colour over the key by how far
// along it lies. A pixel on no such way is all ink of its own colour; the
// key itself is all background.
InkShare ShareOverKey(ColorWord pixel, ColorWord key, std::span<const ColorWord> neighbours);

// `ink` shown by `alpha` (0 to 255) over `under`. Inline: a repaint over
// the light table runs it for every smoothed edge.
inline ColorWord Over(ColorWord under, ColorWord ink, int alpha) {
  auto mix = [alpha](int u, int i) { return (u * (255 - alpha) + i * alpha + 127) / 255; };
  return RgbWord(mix(RedOf(under), RedOf(ink)), mix(GreenOf(under), GreenOf(ink)),
                 mix(BlueOf(under), BlueOf(ink)));
}

// Whether a pixel other than the key has the key among its eight
// neighbours: only such a pixel can be a smoothed edge over the background.
bool TouchesKey(const Raster& picture, int x, int y, ColorWord key);

// The share of the pixel at (x, y) over `key`, its ink found among its
// eight neighbours.
InkShare ShareAt(const Raster& picture, int x, int y, ColorWord key);

// Of the eight pixels of row y from x on (those within the picture), a bit
// for each, the first at the bottom, that may be a smoothed edge over
// `key`: not the key, with the key among its neighbours, and on the way
// from the key to one of them; for each, shares[i] is what ShareAt tells
// of it. Only such a pixel can be less than all ink: ShareAt tells the
// others all background (the key) or all ink of their own colour. Eight
// pixels inside the picture are looked at at once where the processor can.
unsigned EdgesOfEight(const Raster& picture, int x, int y, ColorWord key, InkShare (&shares)[8]);

// Each smoothed edge of `picture` over `key` (a pixel beside the key that
// is partly background: alpha below 255), row by row from the left, as
// each(x, y, share).
template <typename Each>
void ForEachEdge(const Raster& picture, ColorWord key, Each&& each) {
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); x += 8) {
      InkShare shares[8];
      for (unsigned bits = EdgesOfEight(picture, x, y, key, shares); bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (shares[i].alpha < 255) each(x + i, y, shares[i]);
      }
    }
  }
}

// For a see-through picture that cannot be partly see-through (a GIF's
// transparent colour): each pixel of a smoothed edge becomes its ink where
// the ink is the larger share and the key where it is not, so no mix of
// the background stays along the lines.
void SnapEdgesToKey(Raster& picture, ColorWord key);

}  // namespace kestrin
