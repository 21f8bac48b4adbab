// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/planes.h"

#include <algorithm>
#include <cmath>

#include "animation/frame_steps.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// Only a leading '/' counts as absolute.
bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace

// "bg.bmp" is opened inside the frames folder; "/art/bg.bmp" is opened as it stands.
std::string PlanePath(const std::string& frames_directory, const std::string& path) {
  return IsAbsolute(path) ? path : PathIn(frames_directory, path);
}

// The path is split at its last '/' for ReadFrameFile, and a bare name is read from ".". The
// raster returned is always width x height, even when the file is empty or a size is not positive.
PlanePicture ReadPlanePicture(const std::string& path, int width, int height) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Raster file = ReadFrameFile(folder, name);
  PlanePicture plane;
  plane.picture = Raster(width, height);
  if (file.Empty() || width <= 0 || height <= 0) return plane;
  // Fitted keeping its shape: the smaller of the two scales, centred.
  const double scale = std::min(static_cast<double>(width) / file.Width(),
                                static_cast<double>(height) / file.Height());
  // For a 400x300 file in a 200x200 box, scale is min(0.5, 0.667) = 0.5, so the shown size is
  // 200x150 with left 0 and top 25. The clamp keeps at least one pixel and never more than the
  // box.
  const int shown_w = std::clamp(static_cast<int>(std::lround(file.Width() * scale)), 1, width);
  const int shown_h = std::clamp(static_cast<int>(std::lround(file.Height() * scale)), 1, height);
  plane.left = (width - shown_w) / 2;
  plane.top = (height - shown_h) / 2;
  plane.right = plane.left + shown_w;
  plane.bottom = plane.top + shown_h;
  // Each source column is worked out once, not once per row. It is the column under the centre of
  // the shown pixel, capped at the last column: 400 columns shown as 200 map x=0 to 1 and x=199 to
  // 399.
  std::vector<int> columns(static_cast<std::size_t>(shown_w));
  for (int x = 0; x < shown_w; ++x) {
    columns[static_cast<std::size_t>(x)] =
        std::min(file.Width() - 1, static_cast<int>((x + 0.5) * file.Width() / shown_w));
  }
  for (int y = 0; y < shown_h; ++y) {
    const int from_y =
        std::min(file.Height() - 1, static_cast<int>((y + 0.5) * file.Height() / shown_h));
    const std::uint8_t* in = file.Row(from_y);
    // The bytes are copied in the raster's own order into the plane's box in the full-size
    // picture.
    std::uint8_t* out = plane.picture.Row(plane.top + y) + 3 * plane.left;
    for (int x = 0; x < shown_w; ++x) {
      const std::uint8_t* p = in + 3 * columns[static_cast<std::size_t>(x)];
      out[3 * x] = p[0];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[2];
    }
  }
  return plane;
}

// A picture kept from before is reused only while its file's stamp and the size asked for both
// match. A changed size, time or inode reads the file again.
const PlanePicture* PlaneStore::Kept(const std::string& path, int width, int height) {
  const FileStamp stamp = StampOf(path);
  auto found = pictures_.find(path);
  if (found != pictures_.end() && found->second.stamp == stamp && found->second.width == width &&
      found->second.height == height) {
    return &found->second.shown;
  }
  // Only the pictures of the last few looks are kept: a numbered folder's
  // would otherwise pile up frame by frame.
  if (pictures_.size() >= 4) pictures_.clear();
  // Any pointer handed out earlier stops being valid once the map is cleared or its entry
  // replaced. reads_ lets callers see that this may have happened.
  ++reads_;
  try {
    struct Kept kept {
      stamp, width, height, ReadPlanePicture(path, width, height)
    };
    problem_.clear();
    return &(pictures_[path] = std::move(kept)).shown;
  } catch (const FrameError& e) {
    pictures_.erase(path);
    problem_ = e.Name() + ": " + e.Reason();
    return nullptr;
  }
}

// Each folder's listing is made the first time it is asked for and kept from then on.
FrameListing& PlaneStore::Listing(const std::string& folder) {
  std::unique_ptr<FrameListing>& listing = listings_[folder];
  if (!listing) listing = std::make_unique<FrameListing>(folder);
  return *listing;
}

const PlanePicture* PlaneStore::Picture(const PlaneSettings& plane, long long number, Timing timing,
                                        int width, int height) {
  if (plane.path.empty() || !plane.shown || plane.opacity <= 0) return nullptr;
  const std::string path = PlanePath(frames_directory_, plane.path);
  // A file at the path wins over a folder. A folder shows the drawing DrawingAt picks from its
  // current listing for this number and timing.
  if (FileExists(path)) return Kept(path, width, height);
  if (!DirectoryExists(path)) return nullptr;
  const FrameEntry* shown = DrawingAt(Listing(path).Current(), number, timing);
  return shown ? Kept(PathIn(path, shown->name), width, height) : nullptr;
}

// Every pixel starts as the key colour, with no ink.
UnderLayer BareUnder(std::uint32_t key, int width, int height) {
  UnderLayer under;
  under.width = width;
  under.height = height;
  under.background = key;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  under.colour.assign(pixels, key);
  under.ink.assign(pixels, 0);
  return under;
}

// Each channel is (u * (256 - alpha) + o * alpha) >> 8. With u = 0, o = 255 and alpha = 128 this
// gives 127, and alpha 256 gives `over` exactly.
std::uint32_t Blend(std::uint32_t under, std::uint32_t over, std::uint32_t alpha) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t u = (under >> shift) & 0xFF;
    const std::uint32_t o = (over >> shift) & 0xFF;
    out |= ((u * (256 - alpha) + o * alpha) >> 8) << shift;
  }
  return out;
}

void LayPlane(UnderLayer& under, const PlanePicture& plane, int opacity) {
  if (under.Empty() || plane.picture.Empty()) return;
  // Percent maps to 0..256: 50 gives 128, and 100 gives 256, which copies the colour without
  // blending.
  const auto alpha = static_cast<std::uint32_t>(256 * std::clamp(opacity, 0, 100) / 100);
  if (alpha == 0) return;
  // The loop covers only the plane's box, clipped to both the layer and the picture. The box sits
  // in the full-size picture, so y and x index both in the same way.
  const int bottom = std::min({plane.bottom, under.height, plane.picture.Height()});
  const int right = std::min({plane.right, under.width, plane.picture.Width()});
  for (int y = plane.top; y < bottom; ++y) {
    const std::uint8_t* row = plane.picture.Row(y);
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(under.width);
    for (int x = plane.left; x < right; ++x) {
      const std::size_t i = at + static_cast<std::size_t>(x);
      under.colour[i] = alpha == 256 ? ColourAt(row + 3 * x)
                                     : Blend(under.colour[i], ColourAt(row + 3 * x), alpha);
      under.ink[i] = 1;
    }
  }
}

InkShare EdgeShare(const Raster& drawing, int x, int y, ColorWord key) {
  // Only a pixel beside the see-through colour can be a smoothed edge.
  if (!TouchesKey(drawing, x, y, key)) return {};
  return ShareAt(drawing, x, y, key);
}

void ComposeOver(Raster& drawing, const UnderLayer& under) {
  if (drawing.Empty() || under.Empty() || SeeThroughColour(drawing) != under.background) return;
  // The layer is laid over the key only when its background matches the drawing's bottom-left
  // colour. Pixels that are exactly the key take the layer's colour where it has ink. Then each
  // smoothed edge found in the unchanged copy is mixed over the layer's colour by its ink share.
  const ColorWord key = drawing.Pixel(0, drawing.Height() - 1);
  // The drawing is read as it was while it is changed: edges look at their
  // neighbours.
  const Raster original = drawing;
  const int rows = std::min(drawing.Height(), under.height);
  const int columns = std::min(drawing.Width(), under.width);
  const auto below = [&under](int x, int y) -> const std::uint32_t* {
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(under.width) +
                          static_cast<std::size_t>(x);
    return under.ink[i] != 0 ? &under.colour[i] : nullptr;
  };
  // The layer shows where the drawing shows its see-through colour, and on
  // a smoothed edge of its lines by the background's share of the edge, so
  // no ring of the drawing's background shows round them.
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::uint32_t* colour = below(x, y);
      if (colour != nullptr && original.Pixel(x, y) == key) drawing.SetPixel(x, y, WordOf(*colour));
    }
  }
  ForEachEdge(original, key, [&](int x, int y, const InkShare& share) {
    // Edges outside the layer's size keep the drawing's own pixel.
    const std::uint32_t* colour = x < columns && y < rows ? below(x, y) : nullptr;
    if (colour != nullptr) drawing.SetPixel(x, y, WordOf(ShareOver(share, *colour)));
  });
}

UnderLayer BackgroundUnder(PlaneStore& store, const AnimationSettings& settings, std::uint32_t key,
                           int width, int height) {
  // The background is asked for at frame number 0. When it shows nothing, the layer is empty and
  // ComposeOver leaves the drawing alone.
  const PlanePicture* background =
      store.Picture(settings.background, 0, settings.timing, width, height);
  if (background == nullptr) return {};
  UnderLayer under = BareUnder(key, width, height);
  LayPlane(under, *background, settings.background.opacity);
  return under;
}

}  // namespace kestrin::animation
