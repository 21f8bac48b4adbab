// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the surface part-way through a replay, so that Undo redraws
// only the lines after the last one instead of the whole log. A checkpoint
// is kept only where no line before it drew a random value: such lines
// (freehand strokes, fills, eraser discs, anchors) look the same however
// often they are drawn, so starting from the picture paints what the whole
// replay would. The click pen's strokes and sprays draw fresh random detail
// each time, so from the first of them on every line is drawn anew, as the
// replay always did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace kestrin {

class ReplayCheckpoints {
 public:
  // At most this many are kept (each is a whole picture, 0.9 MB for the
  // surface); beyond it the closest to its neighbour goes.
  static constexpr std::size_t kMost = 24;
  // Where checkpoints are taken besides the end of a replay.
  static constexpr std::size_t kSpacing = 32;

  // The key of every prefix of `lines` drawn over a picture cleared to
  // `plain`: element k stands for the first k lines.
  static std::vector<std::uint64_t> PrefixKeys(const std::vector<std::string>& lines,
                                               const Raster& picture, ColorWord plain);
  // The colour of a picture all of one colour; none otherwise (or empty).
  static std::optional<ColorWord> PlainColour(const Raster& picture);

  // Puts the latest checkpoint whose key matches onto `picture` (of the
  // same size) and returns how many lines it stands for; 0 when none does.
  // Checkpoints whose lines are no longer the log's are let go.
  std::size_t Restore(const std::vector<std::uint64_t>& keys, Raster& picture);
  // Keeps the picture as it stands after `count` lines whose key is `key`.
  void Keep(std::size_t count, std::uint64_t key, const Raster& picture);
  std::size_t Count() const { return kept_.size(); }

 private:
  struct Checkpoint {
    std::size_t count;
    std::uint64_t key;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Checkpoint> kept_;  // by count
};

}  // namespace kestrin
