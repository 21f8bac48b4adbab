// SPDX-License-Identifier: GPL-3.0-or-later
// A few small frames made from arbitrary bytes (a first picture, then
// repeats, changed rectangles, single pixels, noise of many colours,
// returns to an earlier frame, and now and then one frame held for longer
// than one image's delay holds) exported as a GIF and read back with giflib,
// its images composed as a viewer does (tests/animation/decoders.h). The
// file must read, loop as asked, last exactly as long as the frames, keep
// every image on the screen, and show each frame when it is due, exact
// wherever the colours fit a palette: everywhere when all the frames
// together have at most 256 colours; otherwise the pixels a frame changed
// when the rectangle it changed has at most 256, and the pixels a frame
// left as they were, as exact as they were before.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "export/export.h"
#include "platform/raster.h"
#include "support/decoders.h"

namespace {

using kestrin::ColorWord;
using kestrin::Raster;

const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where there is such a folder: the export syncs its file.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/kestrin-gif-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::string OutputPath() { return Folder() + "/out.gif"; }

void RemoveFolder() {
  std::remove(OutputPath().c_str());
  rmdir(Folder().c_str());
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

Rect RectOf(FuzzedDataProvider& in, int width, int height) {
  Rect r;
  r.x = in.ConsumeIntegralInRange(0, width - 1);
  r.y = in.ConsumeIntegralInRange(0, height - 1);
  r.width = in.ConsumeIntegralInRange(1, width - r.x);
  r.height = in.ConsumeIntegralInRange(1, height - r.y);
  return r;
}

ColorWord Mix(std::uint32_t seed, std::uint32_t i) {
  std::uint32_t h = (seed ^ (i * 2654435761u)) * 2246822519u;
  h ^= h >> 15;
  return h & 0xFFFFFF;
}

// The next frame from the one before (or from black).
Raster NextFrame(FuzzedDataProvider& in, const std::vector<Raster>& frames,
                 const std::vector<ColorWord>& palette, int width, int height) {
  Raster frame = frames.empty() ? Raster(width, height) : frames.back();
  const auto colour = [&] {
    return palette[in.ConsumeIntegralInRange<std::size_t>(0, palette.size() - 1)];
  };
  const int op = frames.empty() ? 1 : in.ConsumeIntegralInRange(0, 5);
  if (op == 0) return frame;  // the same again
  if (op == 4) {
    frame.SetPixel(in.ConsumeIntegralInRange(0, width - 1),
                   in.ConsumeIntegralInRange(0, height - 1), colour());
    return frame;
  }
  if (op == 5) return frames[in.ConsumeIntegralInRange<std::size_t>(0, frames.size() - 1)];
  // Noise as often over the whole frame, where it passes 256 colours.
  const bool noise = op == 3;
  const bool whole = op == 1 || (noise && in.ConsumeBool());
  const Rect r = whole ? Rect{0, 0, width, height} : RectOf(in, width, height);
  const bool flat = op == 2 && in.ConsumeBool();
  const ColorWord fill = colour();
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      const ColorWord c = noise  ? Mix(seed, static_cast<std::uint32_t>(y * width + x))
                          : flat ? fill
                                 : colour();
      frame.SetPixel(x, y, c);
    }
  }
  return frame;
}

std::set<ColorWord> ColoursIn(const Raster& picture, const Rect& r) {
  std::set<ColorWord> colours;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) colours.insert(picture.Pixel(x, y));
  }
  return colours;
}

// Which pixels of each frame must show exactly (see the top).
std::vector<std::vector<bool>> ExactPixels(const std::vector<Raster>& frames) {
  const int width = frames[0].Width();
  const int height = frames[0].Height();
  std::set<ColorWord> all;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (k > 0 && frames[k] == frames[k - 1]) continue;
    const std::set<ColorWord> some = ColoursIn(frames[k], Rect{0, 0, width, height});
    all.insert(some.begin(), some.end());
  }
  std::vector<bool> exact(static_cast<std::size_t>(width) * height, all.size() <= 256);
  std::vector<std::vector<bool>> per_frame;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (all.size() > 256) {
      Rect r{width, height, 0, 0};  // the rectangle of the changed pixels
      int right = -1, bottom = -1;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (k > 0 && frames[k].Pixel(x, y) == frames[k - 1].Pixel(x, y)) continue;
          r.x = std::min(r.x, x);
          r.y = std::min(r.y, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
      }
      r.width = right - r.x + 1;
      r.height = bottom - r.y + 1;
      const bool fits = right < 0 || ColoursIn(frames[k], r).size() <= 256;
      for (int y = r.y; y <= bottom; ++y) {
        for (int x = r.x; x <= right; ++x) {
          const bool changed = k == 0 || frames[k].Pixel(x, y) != frames[k - 1].Pixel(x, y);
          const std::size_t at = static_cast<std::size_t>(y) * width + x;
          exact[at] = fits && (changed || exact[at]);
        }
      }
    }
    per_frame.push_back(exact);
  }
  return per_frame;
}

// When each frame starts, in centiseconds, and (last) when the run ends:
// the sums of the delays the exporters give frames.
std::vector<long long> Starts(std::size_t count, int fps) {
  std::vector<long long> starts(1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    starts.push_back(starts.back() + kestrin::animation::FrameDelay(static_cast<int>(i), fps, 100));
  }
  return starts;
}

void Check(const std::vector<Raster>& frames, int fps, bool loop) {
  const kestrin::testing::DecodedGif gif = kestrin::testing::DecodeGif(OutputPath());
  if (gif.frames.empty() || gif.frames.size() > frames.size()) std::abort();
  if (loop ? gif.loop_count != 0 : gif.loop_count.has_value()) std::abort();
  const int width = frames[0].Width();
  const int height = frames[0].Height();
  for (const GifImageDesc& d : gif.images) {
    if (d.Left < 0 || d.Top < 0 || d.Width < 1 || d.Height < 1 || d.Left + d.Width > width ||
        d.Top + d.Height > height) {
      std::abort();
    }
  }
  long long total = 0;
  for (const kestrin::testing::ShownFrame& shown : gif.frames) {
    if (shown.duration <= 0 || shown.picture.Width() != width || shown.picture.Height() != height) {
      std::abort();
    }
    total += shown.duration;
  }
  const std::vector<long long> starts = Starts(frames.size(), fps);
  if (total != starts.back()) std::abort();
  const std::vector<std::vector<bool>> exact = ExactPixels(frames);
  std::size_t image = 0;
  long long image_start = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const long long due = starts[k];
    while (image_start + gif.frames[image].duration <= due)
      image_start += gif.frames[image++].duration;
    const Raster& shown = gif.frames[image].picture;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (exact[k][static_cast<std::size_t>(y) * width + x] &&
            shown.Pixel(x, y) != frames[k].Pixel(x, y)) {
          std::abort();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Registered once the folder's name is made, so it is still there then.
  static const bool cleaned_up = !Folder().empty() && std::atexit(RemoveFolder) == 0;
  (void)cleaned_up;
  FuzzedDataProvider in(data, size);
  const int width = in.ConsumeIntegralInRange(1, 24);
  const int height = in.ConsumeIntegralInRange(1, 24);
  const int count = in.ConsumeIntegralInRange(1, 8);
  int fps = in.ConsumeIntegralInRange(kestrin::animation::kMinFps, kestrin::animation::kMaxFps);
  const bool loop = in.ConsumeBool();
  // A palette of a few colours or of more than a GIF holds; near colours
  // (one step apart) come up as often as far ones.
  std::vector<ColorWord> palette(in.ConsumeIntegralInRange<std::size_t>(1, 300));
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  const bool near = in.ConsumeBool();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = near ? (seed + static_cast<ColorWord>(i)) & 0xFFFFFF
                      : Mix(seed, static_cast<std::uint32_t>(i));
  }
  std::vector<Raster> frames;
  while (static_cast<int>(frames.size()) < count) {
    frames.push_back(NextFrame(in, frames, palette, width, height));
  }
  // Now and then one frame held for longer than one image's delay can say
  // (655.35 s): 660 s at one frame per second.
  if (in.ConsumeIntegralInRange(0, 7) == 7) {
    fps = 1;
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(1, frames.size());
    const Raster held = frames[at - 1];
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), 660, held);
  }
  kestrin::animation::FrameSource source;
  source.count = static_cast<int>(frames.size());
  source.width = width;
  source.height = height;
  source.frame = [&frames](int index) { return frames[static_cast<std::size_t>(index)]; };
  kestrin::animation::ExportOptions options;
  options.fps = fps;
  options.loop = loop;
  options.replace_existing = true;
  if (!kestrin::animation::ExportAnimation(source, OutputPath(), options)) std::abort();
  Check(frames, fps, loop);
  return 0;
}
