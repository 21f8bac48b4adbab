// SPDX-License-Identifier: GPL-3.0-or-later
// The light table: the drawings before and after the frame being drawn,
// shown under it as an animator's light table shows them. The ones before
// are tinted one colour, the ones after another, each fading with its
// distance; a drawing's own background (its bottom-left pixel) is
// see-through. The tinted drawings are laid into one layer over the
// surface's background once, when they change, so a repaint only picks,
// pixel by pixel, the surface or the layer. It is shown only where the
// surface shows its background, so the drawing stays on top, and it is
// never part of the surface, a saved frame or the click log.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/planes.h"
#include "frames/frame_folder.h"
#include "platform/raster.h"
#include "playback/frame_cache.h"

namespace kestrin::animation {

inline constexpr int kLightTableMostNeighbours = 5;

struct LightTableSettings {
  bool on = false;
  int before = 2;    // drawings before the frame, 0 to 5
  int after = 2;     // drawings after it, 0 to 5
  int opacity = 60;  // percent of the nearest drawing's tint, 10 to 100
  bool operator==(const LightTableSettings&) const = default;
};

// The settings with every number in its range.
LightTableSettings Clamped(LightTableSettings settings);

inline constexpr std::uint32_t kBeforeTint = 0xD83030;  // 0xRRGGBB
inline constexpr std::uint32_t kAfterTint = 0x2F6FE0;

// The tinted neighbours laid over one background colour, or over the
// planes that lie under the drawing: what lies under it all.
using LightLayer = UnderLayer;

// The drawings around frame number `number`: up to `before` numbered below
// it and `after` above it, nearest first. A frame held over `number` is the
// first before it.
struct Neighbours {
  std::vector<FrameEntry> before;
  std::vector<FrameEntry> after;
};
Neighbours NeighboursOf(const std::vector<FrameEntry>& frames, long long number, int before,
                        int after);

// How strongly each pixel of a picture takes its tint, 0 (clear) to 255.
// Empty for a drawing, a picture of few colours as Kestrin draws them:
// every pixel but its see-through colour takes the whole tint. A picture of
// many colours (a photograph, a video frame) would show as one flat block
// so; its tint follows darkness instead, from clear at its lightest to
// whole at its darkest, so its lines and shading show.
std::vector<std::uint8_t> InkWeights(const Raster& picture);

// A picture of the light table with its weights (InkWeights).
struct LightPicture {
  const Raster* picture = nullptr;
  const std::vector<std::uint8_t>* weights = nullptr;  // null or empty: a drawing
};

// Lays the pictures (nearest first on each side) over `background`, or
// over `planes` when they lie under the drawing (laid over `background`
// at width x height), the farthest first so the nearest lie on top.
LightLayer BuildLightLayer(const std::vector<LightPicture>& before,
                           const std::vector<LightPicture>& after, int opacity,
                           std::uint32_t background, int width, int height,
                           const UnderLayer* planes = nullptr);
// The same for drawings, each weighed as InkWeights says.
LightLayer BuildLightLayer(const std::vector<const Raster*>& before,
                           const std::vector<const Raster*>& after, int opacity,
                           std::uint32_t background, int width, int height);

// The light table of a frames folder: keeps the neighbours' pictures as
// read (a file that changed is read again) and the layer until something
// it depends on changes.
class LightTable {
 public:
  explicit LightTable(const std::string& directory) : directory_(directory), listing_(directory) {}

  // The layer for frame `number`; empty when the table is off or has no
  // neighbours to show. Frames that cannot be read are left out. Asking
  // is cheap (a look at the folder's and the neighbours' stamps), so it is
  // asked after every event and never misses a change.
  // `planes`, when not null, lie under the tints; `planes_generation`
  // says when they changed.
  const LightLayer& Layer(long long number, const LightTableSettings& settings,
                          std::uint32_t background, int width, int height,
                          const UnderLayer* planes = nullptr, std::uint64_t planes_generation = 0);
  // Changes whenever the layer is laid again.
  std::uint64_t Generation() const { return generation_; }
  // The files of the neighbours the layer shows, to be watched.
  std::vector<std::string> ShownFiles() const;

 private:
  struct Kept {
    FileStamp stamp;
    Raster picture;
    std::vector<std::uint8_t> weights;
  };
  const Kept* Picture(const FrameEntry& frame, int width, int height);

  const std::string directory_;
  FrameListing listing_;
  std::unordered_map<std::string, Kept> pictures_;
  LightLayer layer_;
  // What layer_ was made from.
  bool made_ = false;
  std::vector<std::pair<std::string, FileStamp>> made_from_;
  LightTableSettings made_with_;
  std::uint32_t made_over_ = 0;
  int made_width_ = 0, made_height_ = 0;
  const UnderLayer* made_on_ = nullptr;
  std::uint64_t made_on_generation_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace kestrin::animation
