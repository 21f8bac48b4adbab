// SPDX-License-Identifier: GPL-3.0-or-later
// Planes: pictures that lie under the drawing. A plane is a picture file or
// a folder of numbered pictures (000.bmp ...) that shows its picture for
// the frame shown, with its own opacity and a show/hide switch, kept in the
// folder's Kestrin-animation.ini. The background lies under every frame (in
// the window, the player, and an export that asks for it); the reference,
// to trace over, in the window alone.
//
// Here too is the one rule that lays the planes, the light table and the
// drawing together, bottom up: background, reference, light table,
// drawing, the drawing's see-through colour (its bottom-left pixel)
// showing what lies under it. The window, the player and the exports all
// compose with it; it lives in animation/ and not in playback/ because the
// exports may not use playback/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/timing.h"
#include "frames/frame_folder.h"
#include "platform/raster.h"

namespace kestrin::animation {

struct PlaneSettings {
  std::string path;   // relative to the frames folder, or absolute; empty: none
  int opacity = 100;  // percent, 0 to 100
  bool shown = true;
  bool operator==(const PlaneSettings&) const = default;
};

// Where the reference lies unless the folder's settings say otherwise: the
// import's "as reference" writes its pictures there.
inline constexpr const char* kDefaultReferenceFolder = "reference";
inline constexpr int kDefaultReferenceOpacity = 50;

// The folder's planes.
struct Planes {
  PlaneSettings background;
  PlaneSettings reference{kDefaultReferenceFolder, kDefaultReferenceOpacity, true};
  bool operator==(const Planes&) const = default;
};

// A plane's path as a path to open: relative ones lie in the frames folder.
std::string PlanePath(const std::string& frames_directory, const std::string& path);

// A plane's picture as shown at one size: fitted into it keeping its shape
// (shrunk by the mean of each pixel's box, enlarged between neighbours) and
// centred. The rest shows nothing of the plane.
struct PlanePicture {
  Raster picture;                       // the size shown
  int left = 0, top = 0;                // the box the picture covers
  int right = 0, bottom = 0;            // (right and bottom excluded)
  std::string path;                     // the file it was read from
  FileStamp stamp;                      // and which version of it
};

// Reads a picture file of a plane at width x height; only that much is
// ever held, whatever the file's size. Throws FrameError.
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

 private:
  const PlanePicture* Kept(const std::string& path, int width, int height);
  FrameListing& Listing(const std::string& folder);

  std::string frames_directory_;
  // By path; the pictures of the last few looks.
  std::map<std::string, PlanePicture> pictures_;
  std::map<std::string, std::string> failed_;  // path: why, while its stamp stands
  std::map<std::string, FileStamp> failed_stamps_;
  std::map<std::string, std::unique_ptr<FrameListing>> listings_;
  std::string problem_;
};

// ---- The composition ----

// What lies under a drawing, laid from the bottom up over its see-through
// colour: one 0xRRGGBB colour a pixel, the key where nothing lies.
struct UnderLayer {
  int width = 0;
  int height = 0;
  std::uint32_t key = 0;  // the see-through colour it lies over, 0xRRGGBB
  std::vector<std::uint32_t> colour;
  // The box an opaque plane (the background) covers; empty when none.
  int opaque_left = 0, opaque_top = 0, opaque_right = 0, opaque_bottom = 0;
  bool Empty() const { return colour.empty(); }
  bool Opaque(int x, int y) const {
    return x >= opaque_left && x < opaque_right && y >= opaque_top && y < opaque_bottom;
  }
};

// Nothing yet over `key`.
UnderLayer BareUnder(std::uint32_t key, int width, int height);

// A plane's picture in its real colours at `opacity` percent over what lies
// under it; `opaque`: its box is the layer's opaque box (the background's).
void LayPlane(UnderLayer& under, const PlanePicture& plane, int opacity, bool opaque);

// Tinted glass: pictures laid over one another, each pixel keeping
// keep/256 of what lies under it and adding `add` (red, green, blue, in
// 256ths). The light table's tinted drawings are laid so, once, and put
// over the planes as one.
struct GlassLayer {
  struct Pixel {
    std::uint16_t keep = 256;
    std::uint16_t add[3] = {0, 0, 0};
  };
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  bool Empty() const { return pixels.empty(); }
};

// `colour` (0xRRGGBB) laid on the glass's pixel at alpha/256.
inline void Tint(GlassLayer::Pixel& pixel, std::uint32_t colour, std::uint32_t alpha) {
  const std::uint32_t rest = 256 - alpha;
  pixel.keep = static_cast<std::uint16_t>((pixel.keep * rest) >> 8);
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t channel = (colour >> (16 - 8 * c)) & 0xFF;
    pixel.add[c] = static_cast<std::uint16_t>(((pixel.add[c] * rest) >> 8) + channel * alpha);
  }
}

// The glass over what lies under it.
void LayGlass(UnderLayer& under, const GlassLayer& glass);

// The drawing's pixel (x, y) over `under`, as 0xFFRRGGBB: the drawing where
// it is not its see-through colour, the under layer where it is; on a
// smoothed edge of the drawing the under layer by the background's share
// of the edge, so no ring of the drawing's background shows round its lines.
std::uint32_t ComposedAt(const Raster& drawing, int x, int y, const UnderLayer& under);

// The pixels [from, to) of row y of the drawing over `under`, as
// 0xFFRRGGBB words (Qt's RGB32). The drawing's see-through colour must be
// the layer's key and (x, y) within both.
void ComposeRow(const Raster& drawing, int y, int from, int to, const UnderLayer& under,
                std::uint32_t* out);

// The drawing over `under`, in place (the player's frames, the exports').
void ComposeOver(Raster& drawing, const UnderLayer& under);

// For a see-through export of a picture composed over `under`: where an
// opaque plane lies, a pixel that came out the see-through colour is
// changed by one step of blue, so the export keeps it ("opaque where the
// background is"); elsewhere the see-through colour stays see-through.
void KeepOpaque(Raster& composed, const UnderLayer& under);

}  // namespace kestrin::animation
