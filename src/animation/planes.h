// SPDX-License-Identifier: GPL-3.0-or-later
// Planes: pictures that lie under the drawing. A plane is a picture file or
// a folder of numbered pictures (000.bmp ...) that shows its picture for
// the frame shown, with its own opacity and a show/hide switch, kept in the
// folder's Kestrin-animation.ini. The background lies under every frame (in
// the window, the player, and an export that asks for it); the reference,
// to trace over, in the window alone.
//
// Here too is the one rule that lays what lies under a drawing and the
// drawing together: bottom up background, reference (the light table lays
// its tints over these), drawing, the drawing's see-through colour (its
// bottom-left pixel) showing what lies under it. The window, the player and
// the exports all compose with it; it lives in animation/ because the
// exports may not use playback/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_settings.h"
#include "animation/timing.h"
#include "frames/frame_folder.h"
#include "platform/ink_share.h"
#include "platform/raster.h"

namespace kestrin::animation {

// A plane's path as a path to open: relative ones lie in the frames folder.
std::string PlanePath(const std::string& frames_directory, const std::string& path);

// A plane's picture as shown at one size: fitted into it keeping its shape
// (each pixel the one under its centre) and centred; the rest shows nothing
// of the plane. Only that much is held, whatever the file's size.
struct PlanePicture {
  Raster picture;             // the size shown
  int left = 0, top = 0;      // the box the picture covers
  int right = 0, bottom = 0;  // (right and bottom excluded)
};

// Reads a plane's picture file at width x height. Throws FrameError.
PlanePicture ReadPlanePicture(const std::string& path, int width, int height);

// The pictures the planes show, each read when first wanted at a size and
// again when its file changed.
class PlaneStore {
 public:
  explicit PlaneStore(std::string frames_directory)
      : frames_directory_(std::move(frames_directory)) {}

  // The picture `plane` shows at frame `number` at width x height: its
  // picture file's, or its folder's picture of that number (under hold
  // timing, when there is none, the one before). Null when it shows none:
  // no path, switched off, at opacity 0, no picture for the number, or a
  // file that cannot be read (Problem() then says which and why).
  const PlanePicture* Picture(const PlaneSettings& plane, long long number, Timing timing,
                              int width, int height);
  // Empty, or one line about the last picture that could not be read.
  const std::string& Problem() const { return problem_; }
  // How many pictures were read: what a picture given before shows may
  // have changed since.
  std::uint64_t Reads() const { return reads_; }

 private:
  struct Kept {
    FileStamp stamp;
    int width = 0, height = 0;
    PlanePicture shown;
  };
  const PlanePicture* Kept(const std::string& path, int width, int height);
  FrameListing& Listing(const std::string& folder);

  std::string frames_directory_;
  std::map<std::string, struct Kept> pictures_;  // by path; the last few looks
  std::map<std::string, std::unique_ptr<FrameListing>> listings_;
  std::string problem_;
  std::uint64_t reads_ = 0;
};

// ---- The composition ----

// What lies under a drawing: one 0xRRGGBB colour a pixel, laid from the
// bottom up over the drawing's see-through colour; `ink` is 1 where
// anything lies, 0 where the see-through colour shows bare.
struct UnderLayer {
  int width = 0;
  int height = 0;
  std::uint32_t background = 0;  // 0xRRGGBB: the see-through colour it lies over
  std::vector<std::uint32_t> colour;
  std::vector<std::uint8_t> ink;
  bool Empty() const { return colour.empty(); }
};

// Nothing yet over `key`.
UnderLayer BareUnder(std::uint32_t key, int width, int height);

// A plane's picture in its real colours at `opacity` percent over what lies
// under it.
void LayPlane(UnderLayer& under, const PlanePicture& plane, int opacity);

// `over` (0xRRGGBB) laid on `under` at alpha/256.
std::uint32_t Blend(std::uint32_t under, std::uint32_t over, std::uint32_t alpha);

// How much of the drawing's pixel (x, y), not its see-through colour, is
// its own ink (alpha 255: all of it, nothing shows through) ...
InkShare EdgeShare(const Raster& drawing, int x, int y, ColorWord key);
// ... and that share over `under` (inline: a repaint runs it for every
// smoothed edge over the layer).
inline std::uint32_t ShareOver(const InkShare& share, std::uint32_t under) {
  return RgbOf(Over(WordOf(under), share.ink, share.alpha));
}

// The drawing over `under`, in place (the player's frames, the exports').
// Nothing happens when the layer was laid over another see-through colour.
void ComposeOver(Raster& drawing, const UnderLayer& under);

// What lies under the frames of a folder that the player and the exports
// show: its background plane, when it has one shown. Empty otherwise.
UnderLayer BackgroundUnder(PlaneStore& store, const AnimationSettings& settings, std::uint32_t key,
                           int width, int height);

}  // namespace kestrin::animation
