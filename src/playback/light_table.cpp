// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/light_table.h"

#include <algorithm>
#include <array>

#include "animation/frame_steps.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// More colours than a drawing has, even with the smoothed edges of many
// strokes: a picture of the world.
constexpr int kManyColours = 4096;

bool HasManyColours(const Raster& picture, std::uint32_t key) {
  // One bit for each 24-bit colour: 2^24 / 64 = 262144 words. The scan stops as soon as more than
  // kManyColours distinct colours other than `key` are seen.
  std::vector<std::uint64_t> seen((1u << 24) / 64, 0);
  int count = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t c = ColourAt(row + 3 * x);
      if (c == key) continue;
      std::uint64_t& word = seen[c >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      if ((word & bit) == 0) {
        word |= bit;
        if (++count > kManyColours) return true;
      }
    }
  }
  return false;
}

int Lightness(std::uint32_t c) {
  // The weights add up to 256, so the shift keeps the result within 0..255; white gives (255 *
  // 256) >> 8 = 255.
  return static_cast<int>((((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) >>
                          8);
}

void LayOn(LightLayer& layer, const Raster& picture, const std::vector<std::uint8_t>* weights,
           std::uint32_t tint, std::uint32_t alpha) {
  if (picture.Empty()) return;
  const bool weighed = weights != nullptr && !weights->empty();
  const std::uint32_t key = SeeThroughColour(picture);
  const int rows = std::min(layer.height, picture.Height());
  const int columns = std::min(layer.width, picture.Width());
  const std::uint32_t tinted = Blend(layer.background, tint, alpha);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = picture.Row(y);
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(layer.width);
    // Weights are indexed with the picture's width as the row stride, not the layer's, because
    // they were made from the picture.
    const std::uint8_t* weight =
        weighed ? weights->data() + static_cast<std::size_t>(y) * picture.Width() : nullptr;
    for (int x = 0; x < columns; ++x) {
      if (ColourAt(row + 3 * x) == key) continue;
      const std::size_t i = at + static_cast<std::size_t>(x);
      if (weight != nullptr) {
        // The pixel's weight scales the alpha: for example, alpha 128 and weight 64 give 32, and 0
        // leaves the pixel alone.
        const std::uint32_t a = alpha * weight[x] / 255;
        if (a == 0) continue;
        layer.colour[i] = Blend(layer.ink[i] ? layer.colour[i] : layer.background, tint, a);
      } else {
        // Over the bare background the tint is the same everywhere.
        layer.colour[i] = layer.ink[i] ? Blend(layer.colour[i], tint, alpha) : tinted;
      }
      layer.ink[i] = 1;
    }
  }
}

}  // namespace

LightTableSettings Clamped(LightTableSettings settings) {
  settings.before = std::clamp(settings.before, 0, kLightTableMostNeighbours);
  settings.after = std::clamp(settings.after, 0, kLightTableMostNeighbours);
  // Opacity stays at least 10, so a light table that is switched on never becomes invisible.
  settings.opacity = std::clamp(settings.opacity, 10, 100);
  return settings;
}

Neighbours NeighboursOf(const std::vector<FrameEntry>& frames, long long number, int before,
                        int after) {
  Neighbours neighbours;
  // `frames` must be sorted by number. The split is the first frame numbered at or above `number`;
  // earlier frames are gathered backwards, nearest first.
  const auto split =
      std::lower_bound(frames.begin(), frames.end(), number,
                       [](const FrameEntry& frame, long long n) { return frame.number < n; });
  for (auto it = split; it != frames.begin() && std::ssize(neighbours.before) < before;) {
    neighbours.before.push_back(*--it);
  }
  auto next = split;
  // The frame itself is skipped if it exists. For numbers 1, 3 and 5, asking about 3 or about 4
  // with one on each side gives before {3 or 1} and after {5}: for 3 it is 1 and 5, for 4 it is 3
  // and 5.
  if (next != frames.end() && next->number == number) ++next;
  for (; next != frames.end() && std::ssize(neighbours.after) < after; ++next) {
    neighbours.after.push_back(*next);
  }
  return neighbours;
}

std::vector<std::uint8_t> InkWeights(const Raster& picture) {
  const std::uint32_t key = SeeThroughColour(picture);
  // An empty result means a drawing with few colours, which LayOn shows by the see-through colour
  // alone. A picture with many colours is weighted by darkness within its own range.
  if (picture.Empty() || !HasManyColours(picture, key)) return {};
  // The lightest and darkest of the picture, a few stray pixels aside.
  std::array<long long, 256> histogram{};
  long long total = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t c = ColourAt(row + 3 * x);
      if (c == key) continue;
      ++histogram[static_cast<std::size_t>(Lightness(c))];
      ++total;
    }
  }
  // Half a percent of the pixels counted may lie beyond the ends: 10000 pixels give 50 stray ones.
  const long long stray = total / 200;
  int dark = 0, light = 255;
  // `dark` rises until more than `stray` pixels lie at or below it, and `light` falls in the same
  // way from the top.
  for (long long seen = histogram[0]; seen <= stray && dark < 255;) seen += histogram[++dark];
  for (long long seen = histogram[255]; seen <= stray && light > 0;) seen += histogram[--light];
  // With dark 20 and light 220, the span is 200, and a pixel of lightness 120 weighs 100 * 255 /
  // 200 = 127. span is at least 1 so that the division holds.
  const int span = std::max(1, light - dark);
  std::vector<std::uint8_t> weights(static_cast<std::size_t>(picture.Width()) *
                                    static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    std::uint8_t* out = weights.data() + static_cast<std::size_t>(y) * picture.Width();
    for (int x = 0; x < picture.Width(); ++x) {
      const int darkness = light - Lightness(ColourAt(row + 3 * x));
      out[x] = static_cast<std::uint8_t>(std::clamp(darkness * 255 / span, 0, 255));
    }
  }
  return weights;
}

LightLayer BuildLightLayer(const std::vector<const Raster*>& before,
                           const std::vector<const Raster*>& after, int opacity,
                           std::uint32_t background, int width, int height) {
  std::vector<std::vector<std::uint8_t>> weights;
  // The reserve matters: each LightPicture points at weights.back(), and growth past this size
  // would move the earlier vectors.
  weights.reserve(before.size() + after.size());
  const auto weighed = [&weights](const std::vector<const Raster*>& pictures) {
    std::vector<LightPicture> out;
    for (const Raster* picture : pictures) {
      if (picture == nullptr) {
        out.push_back({});
        continue;
      }
      weights.push_back(InkWeights(*picture));
      out.push_back({picture, &weights.back()});
    }
    return out;
  };
  const std::vector<LightPicture> b = weighed(before);
  const std::vector<LightPicture> a = weighed(after);
  return BuildLightLayer(b, a, opacity, background, width, height);
}

LightLayer BuildLightLayer(const std::vector<LightPicture>& before,
                           const std::vector<LightPicture>& after, int opacity,
                           std::uint32_t background, int width, int height,
                           const UnderLayer* planes) {
  // The planes are built on only when they match in size and background; otherwise drawing starts
  // on a bare layer.
  const bool on_planes = planes != nullptr && !planes->Empty() && planes->width == width &&
                         planes->height == height && planes->background == background;
  if (before.empty() && after.empty()) return on_planes ? *planes : LightLayer{};
  LightLayer layer = on_planes ? *planes : BareUnder(background, width, height);
  // The nearest drawing at `opacity`, the farthest of n at 1/n of it.
  const auto alpha = [opacity](std::size_t distance, std::size_t count) {
    // With opacity 50 and two frames on a side, the nearest gets 256 * 50 * 2 / 200 = 128 and the
    // farther one gets 64.
    return static_cast<std::uint32_t>(256 * opacity * (count - distance) / (100 * count));
  };
  const std::size_t most = std::max(before.size(), after.size());
  // The farthest frames are laid first so that nearer ones blend over them. At an equal distance,
  // the frame after is laid over the frame before.
  for (std::size_t d = most; d-- > 0;) {
    if (d < before.size() && before[d].picture != nullptr) {
      LayOn(layer, *before[d].picture, before[d].weights, kBeforeTint, alpha(d, before.size()));
    }
    if (d < after.size() && after[d].picture != nullptr) {
      LayOn(layer, *after[d].picture, after[d].weights, kAfterTint, alpha(d, after.size()));
    }
  }
  return layer;
}

const LightTable::Kept* LightTable::Picture(const FrameEntry& frame, int width, int height) {
  const std::string path = PathIn(directory_, frame.name);
  const FileStamp stamp = StampOf(path);
  auto found = pictures_.find(frame.name);
  // A kept picture is reused only when its file's stamp and its fitted size both match. Pointers
  // into the map stay valid as other names are added.
  if (found != pictures_.end() && found->second.stamp == stamp &&
      found->second.picture.Width() == width && found->second.picture.Height() == height) {
    return &found->second;
  }
  try {
    // Only the part on the surface is ever shown: a drawing kept at the
    // surface's size holds ten neighbours in a few MB whatever their size.
    Kept& kept = pictures_[frame.name];
    kept = {stamp, FitToSize(ReadFrameFile(directory_, frame.name), width, height), {}};
    kept.weights = InkWeights(kept.picture);
    return &kept;
  } catch (const FrameError&) {
    // A frame that cannot be read leaves no entry, and the caller shows nothing for it.
    pictures_.erase(frame.name);
    return nullptr;
  }
}

const LightLayer& LightTable::Layer(long long number, const LightTableSettings& settings,
                                    std::uint32_t background, int width, int height,
                                    const UnderLayer* planes, std::uint64_t planes_generation) {
  // An empty layer is returned by reference when the light table is off.
  static const LightLayer kNone;
  if (!settings.on) return kNone;
  const Neighbours around =
      NeighboursOf(listing_.Current(), number, settings.before, settings.after);
  std::vector<std::pair<std::string, FileStamp>> sources;
  for (const auto* side : {&around.before, &around.after}) {
    for (const FrameEntry& frame : *side) {
      sources.emplace_back(frame.name, StampOf(PathIn(directory_, frame.name)));
    }
    // The marker between the sides makes a frame that moves from one side to the other count as a
    // change, and the stamps make an edited file count as one too.
    sources.emplace_back("|", FileStamp{});  // where one side ends
  }
  // Planes are compared by address and generation, not by content.
  if (made_ && sources == made_from_ && settings == made_with_ && made_over_ == background &&
      made_width_ == width && made_height_ == height && made_on_ == planes &&
      made_on_generation_ == planes_generation) {
    return layer_;
  }
  // Only the pictures still wanted are kept.
  std::unordered_map<std::string, Kept> wanted;
  std::vector<LightPicture> before;
  std::vector<LightPicture> after;
  const auto shown = [this, width, height](const FrameEntry& frame) {
    const Kept* kept = Picture(frame, width, height);
    return kept ? LightPicture{&kept->picture, &kept->weights} : LightPicture{};
  };
  for (const FrameEntry& frame : around.before) before.push_back(shown(frame));
  for (const FrameEntry& frame : around.after) after.push_back(shown(frame));
  layer_ = BuildLightLayer(before, after, settings.opacity, background, width, height, planes);
  for (const auto& [name, stamp] : sources) {
    auto found = pictures_.find(name);
    if (found != pictures_.end()) wanted.emplace(name, std::move(found->second));
  }
  pictures_ = std::move(wanted);
  made_from_ = std::move(sources);
  made_with_ = settings;
  made_over_ = background;
  made_width_ = width;
  made_height_ = height;
  made_on_ = planes;
  made_on_generation_ = planes_generation;
  made_ = true;
  // Rises with each rebuild, so holders of the layer can tell that it changed.
  ++generation_;
  return layer_;
}

std::vector<std::string> LightTable::ShownFiles() const {
  std::vector<std::string> files;
  for (const auto& [name, stamp] : made_from_) {
    // Only the markers are skipped; the paths are those of the neighbours the last layer was made
    // from.
    if (name != "|") files.push_back(PathIn(directory_, name));
  }
  return files;
}

}  // namespace kestrin::animation
