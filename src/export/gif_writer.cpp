// SPDX-License-Identifier: GPL-3.0-or-later
// Animated GIF with giflib. Small files the way good GIF encoders make
// them: one global palette when every frame's colours fit in it, listing
// first the colours most frames' changes need, each frame only the
// rectangle that changed since the one before, drawn over it ("do not
// dispose") with each unchanged pixel written as its own colour or as the
// transparent index (a palette entry its changed pixels do not use),
// whichever the LZW coder packs better (gif_lzw.h), and a frame that
// changes nothing folded into the delay of the one before. Each image is
// coded the smallest of a few ways (CodeImage). Frames of more than 256
// colours get their own palette from libimagequant, dithered. A
// transparent export cannot draw over the frame before (its see-through
// pixels would show it): each image is then its frame's drawing alone,
// cleared when its time is up.
#include <gif_lib.h>
#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "animation/frame_steps.h"
#include "export/gif_lzw.h"
#include "export/writers.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

constexpr int kMaxColours = 256;
constexpr int kMaxDelay = 65535;  // centiseconds, the field's largest value
// libimagequant's speed (1 best ... 10 fastest). Its default, 4, takes
// about 0.4 s of a core for a 640 x 480 frame; 7 takes half that and
// comes within 0.2 dB of it on photographic frames.
constexpr int kQuantizerSpeed = 7;

// A pixel's three bytes (blue, green, red) as one number.
inline std::uint32_t KeyAt(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

GifColorType ColourOfKey(std::uint32_t key) {
  return GifColorType{static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                      static_cast<GifByteType>(key)};
}

// Colour -> palette index for up to 256 colours, in order of first sight.
class ColourIndex {
 public:
  ColourIndex() { slots_.fill(kEmpty); }

  int Size() const { return static_cast<int>(colours_.size()); }
  const std::vector<std::uint32_t>& Colours() const { return colours_; }

  // The index of a colour, or -1.
  int Find(std::uint32_t key) const {
    for (std::uint32_t s = Hash(key);; s = (s + 1) & (kSlots - 1)) {
      const std::uint32_t slot = slots_[s];
      if (slot == kEmpty) return -1;
      if ((slot & 0xFFFFFF) == key) return static_cast<int>(slot >> 24);
    }
  }

  // The index of a colour, added if it is not there yet; -1 when the table
  // is full.
  int Add(std::uint32_t key) {
    std::uint32_t s = Hash(key);
    while (slots_[s] != kEmpty) {
      if ((slots_[s] & 0xFFFFFF) == key) return static_cast<int>(slots_[s] >> 24);
      s = (s + 1) & (kSlots - 1);
    }
    if (Size() == kMaxColours) return -1;
    slots_[s] = key | (static_cast<std::uint32_t>(Size()) << 24);
    colours_.push_back(key);
    return Size() - 1;
  }

 private:
  static constexpr std::uint32_t kSlots = 1024;        // four times the most colours
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // index 255 of a key above 24 bits
  static std::uint32_t Hash(std::uint32_t key) { return (key * 2654435761u) >> 22; }

  std::array<std::uint32_t, kSlots> slots_{};
  std::vector<std::uint32_t> colours_;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Adds the colours of a rectangle; false once there are more than 256.
bool AddColours(const Raster& picture, const Rect& r, ColourIndex& index) {
  std::uint32_t last = 0xFFFFFFFF;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = picture.Row(y) + 3 * r.x;
    for (int x = 0; x < r.width; ++x, p += 3) {
      const std::uint32_t key = KeyAt(p);
      if (key == last) continue;
      last = key;
      if (index.Add(key) < 0) return false;
    }
  }
  return true;
}

// The smallest rectangle holding every pixel that differs; none when the
// pictures are the same.
std::optional<Rect> ChangedRect(const Raster& now, const Raster& before) {
  const int h = now.Height();
  const std::size_t row_bytes = static_cast<std::size_t>(now.Width()) * 3;
  int top = 0;
  while (top < h && std::memcmp(now.Row(top), before.Row(top), row_bytes) == 0) ++top;
  if (top == h) return std::nullopt;
  int bottom = h - 1;
  while (std::memcmp(now.Row(bottom), before.Row(bottom), row_bytes) == 0) --bottom;
  int left = now.Width();
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* a = now.Row(y);
    const std::uint8_t* b = before.Row(y);
    int x = 0;
    while (x < left && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) ++x;
    left = x;
    x = now.Width() - 1;
    while (x > right && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) --x;
    right = x;
  }
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

// The colours of every frame, for one palette they all share. Each frame
// after the first brings only the colours of the pixels it changes; for
// each colour it counts the frames whose changed pixels need it. Colours
// needed by many frames go first in the shared palette: a frame whose
// changed pixels need only the first few colours has small codes, and the
// first colour it does not need is free for its transparent index.
class PaletteSurvey {
 public:
  // Adds a frame; false once the frames hold more than 256 colours.
  bool Add(const Raster& frame) {
    Rect r{0, 0, frame.Width(), frame.Height()};
    const bool first = seen_.Empty();
    if (!first) {
      const std::optional<Rect> changed = ChangedRect(frame, seen_);
      if (!changed) return true;
      r = *changed;
    }
    ++frames_;
    std::uint32_t last = 0xFFFFFFFF;
    for (int y = r.y; y < r.y + r.height; ++y) {
      const std::uint8_t* p = frame.Row(y) + 3 * r.x;
      const std::uint8_t* b = first ? p : seen_.Row(y) + 3 * r.x;
      for (int x = 0; x < r.width; ++x, p += 3, b += 3) {
        if (!first && std::memcmp(p, b, 3) == 0) continue;
        const std::uint32_t key = KeyAt(p);
        if (key == last) continue;
        last = key;
        const int index = colours_.Add(key);
        if (index < 0) return false;
        if (needed_in_[index] != frames_) {
          needed_in_[index] = frames_;
          ++needed_[index];
        }
      }
    }
    if (first) {
      seen_ = frame;
    } else {
      const std::size_t bytes = static_cast<std::size_t>(r.width) * 3;
      for (int y = r.y; y < r.y + r.height; ++y)
        std::memcpy(seen_.Row(y) + 3 * r.x, frame.Row(y) + 3 * r.x, bytes);
    }
    return true;
  }

  // The colours, those needed by the most frames first.
  ColourIndex Palette() const {
    std::vector<int> order(static_cast<std::size_t>(colours_.Size()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return needed_[a] > needed_[b]; });
    ColourIndex palette;
    for (const int i : order) palette.Add(colours_.Colours()[static_cast<std::size_t>(i)]);
    return palette;
  }

 private:
  ColourIndex colours_;                       // in order of first sight
  std::array<int, kMaxColours> needed_{};     // frames needing each colour
  std::array<int, kMaxColours> needed_in_{};  // the last frame that did
  int frames_ = 0;                            // frames that changed the picture
  Raster seen_;                               // the picture as the last frame left it
};

// One image of the file, ready to write.
struct GifFrame {
  Rect rect;
  std::vector<std::uint8_t> data;    // the LZW data of its rect.width x rect.height indices
  int bits = 1;                      // bits per index; its own palette has 2^bits entries
  std::vector<std::uint32_t> local;  // its own palette; empty for the global one
  int transparent = NO_TRANSPARENT_COLOR;
  int delay = 0;  // centiseconds
  int disposal = DISPOSE_DO_NOT;
};

// The bits a palette of n entries needs (giflib wants at least 1).
int BitsFor(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// The bits of a palette of `colours` and, unless there is none, the
// transparent index.
int PaletteBits(int colours, int transparent) {
  return BitsFor(std::max(colours, transparent + 1));
}

// A giflib colour map of the palette's colours, padded to 2^bits entries.
ColourMap MakeMap(const std::vector<std::uint32_t>& colours, int bits) {
  std::vector<GifColorType> entries(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = ColourOfKey(colours[i]);
  ColourMap map(GifMakeMapObject(static_cast<int>(entries.size()), entries.data()));
  if (!map) EncoderFailed("out of memory");
  return map;
}

struct LiqAttrDeleter {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct LiqImageDeleter {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct LiqResultDeleter {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// The rectangle of a picture of many colours, quantized to at most 255
// colours with dithering; index 255 stays free for transparency.
void Quantize(const Raster& picture, const Rect& r, std::vector<GifPixelType>& pixels,
              std::vector<std::uint32_t>& palette_out) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(r.width) * r.height * 4);
  std::uint8_t* q = rgba.data();
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = picture.Row(y) + 3 * r.x;
    for (int x = 0; x < r.width; ++x, p += 3, q += 4) {
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 255;
    }
  }
  // libimagequant's OpenMP threads spin while they wait for work: on cores
  // busy with other programs the spinning takes most of the time. The
  // runtime then uses fewer threads (one when no core is idle).
  omp_set_dynamic(1);
  const std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), kMaxColours - 1) != LIQ_OK ||
      liq_set_speed(attr.get(), kQuantizerSpeed) != LIQ_OK) {
    EncoderFailed("cannot start the quantizer");
  }
  const std::unique_ptr<liq_image, LiqImageDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), r.width, r.height, 0));
  liq_result* raw = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
    EncoderFailed("cannot quantize the colours");
  }
  const std::unique_ptr<liq_result, LiqResultDeleter> result(raw);
  liq_set_dithering_level(result.get(), 1.0f);
  pixels.resize(static_cast<std::size_t>(r.width) * r.height);
  if (liq_write_remapped_image(result.get(), image.get(), pixels.data(), pixels.size()) != LIQ_OK) {
    EncoderFailed("cannot quantize the colours");
  }
  const liq_palette* palette = liq_get_palette(result.get());
  palette_out.clear();
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    palette_out.push_back(static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
                          (static_cast<std::uint32_t>(c.r) << 16));
  }
}

// The indices of a palette over the rectangle; false when a colour is not
// in the palette.
bool IndexPixels(const Raster& picture, const Rect& r, const ColourIndex& palette,
                 std::vector<GifPixelType>& pixels) {
  pixels.resize(static_cast<std::size_t>(r.width) * r.height);
  GifPixelType* out = pixels.data();
  std::uint32_t last_key = 0xFFFFFFFF;
  int last_index = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = picture.Row(y) + 3 * r.x;
    for (int x = 0; x < r.width; ++x, p += 3) {
      const std::uint32_t key = KeyAt(p);
      if (key != last_key) {
        last_key = key;
        last_index = palette.Find(key);
        if (last_index < 0) return false;
      }
      *out++ = static_cast<GifPixelType>(last_index);
    }
  }
  return true;
}

// Over the rectangle, 1 where the picture is the same as the one before.
void UnchangedPixels(const Raster& now, const Raster& before, const Rect& r,
                     std::vector<std::uint8_t>& unchanged) {
  unchanged.resize(static_cast<std::size_t>(r.width) * r.height);
  std::uint8_t* out = unchanged.data();
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = now.Row(y) + 3 * r.x;
    const std::uint8_t* b = before.Row(y) + 3 * r.x;
    for (int x = 0; x < r.width; ++x, p += 3, b += 3) *out++ = std::memcmp(p, b, 3) == 0;
  }
}

// The LZW data of what `feed` gives a coder of `bits` that parses as
// `parse`, with whichever way of refilling the string table packs it
// smaller (they differ only once the table has filled).
template <typename Feed>
std::vector<std::uint8_t> CodeSmaller(int bits, std::size_t expected, LzwCoder::Parse parse,
                                      const Feed& feed) {
  std::vector<std::uint8_t> best;
  for (const LzwCoder::Refill refill :
       {LzwCoder::Refill::kWhenWorse, LzwCoder::Refill::kWhenFull}) {
    std::vector<std::uint8_t> data;
    data.reserve(expected);
    LzwCoder coder(bits, &data, refill, parse);
    feed(coder);
    coder.Finish();
    const bool filled = coder.EverFull();
    if (best.empty() || data.size() < best.size()) best = std::move(data);
    if (!filled) break;
  }
  return best;
}

// The LZW data of the indices as they are.
std::vector<std::uint8_t> CodeAsTheyAre(const std::vector<GifPixelType>& own, int bits,
                                        LzwCoder::Parse parse) {
  return CodeSmaller(bits, own.size() / 4 + 16, parse, [&](LzwCoder& coder) {
    if (parse == LzwCoder::Parse::kLongest) {
      for (const GifPixelType pixel : own) coder.Feed(pixel);
    } else {
      coder.FeedChoosing(own.data(), nullptr, own.size(), NO_TRANSPARENT_COLOR);
    }
  });
}

// The lowest index below `limit` that no changed pixel uses: an unchanged
// pixel may be written as it, the frame before showing through. None when
// the changed pixels use them all.
int FreeIndex(const std::vector<GifPixelType>& own, const std::vector<std::uint8_t>& unchanged,
              int limit) {
  std::array<bool, kMaxColours> used{};
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (!unchanged[i]) used[own[i]] = true;
  }
  for (int index = 0; index < limit; ++index) {
    if (!used[static_cast<std::size_t>(index)]) return index;
  }
  return NO_TRANSPARENT_COLOR;
}

// The bits of codes for an image on the global palette whose unchanged
// pixels may be `transparent`: enough for the indices of its changed pixels
// and the transparent one. An unchanged pixel of an index beyond them is
// set to the transparent one in `own`.
int SeeThroughBits(std::vector<GifPixelType>& own, const std::vector<std::uint8_t>& unchanged,
                   int transparent) {
  int needed = transparent;
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (!unchanged[i]) needed = std::max<int>(needed, own[i]);
  }
  const int bits = BitsFor(needed + 1);
  const int reach = 1 << std::max(2, bits);  // the roots of codes of that size
  for (GifPixelType& pixel : own) {
    if (pixel >= reach) pixel = static_cast<GifPixelType>(transparent);
  }
  return bits;
}

// Codes the frame's indices `own` over a palette of `colours` (the frame's
// own palette when it has one), the smallest of three ways:
//   - the indices as they are, each string the longest the table holds;
//   - where transparent is not none, a pixel marked in `unchanged` may
//     instead be the transparent index, the frame before showing it
//     already: the coder chooses, pixel by pixel, whichever makes longer
//     strings;
//   - the indices as they are, each string ended up to two pixels sooner
//     when the next one then reaches further (flexible parsing). It saves a
//     few percent at most, so it is tried only when the indices as they are
//     come within that of the best, and only on palettes of up to 32
//     colours.
// On the global palette the codes need only cover the indices the image
// uses (a figure of a few colours in front of a picture of many is coded a
// few bits a pixel), and with a transparent index only those of its changed
// pixels. An image's own palette sets its bits.
void CodeImage(const std::vector<GifPixelType>& own, const std::vector<std::uint8_t>& unchanged,
               int colours, int transparent, GifFrame& frame) {
  constexpr std::size_t kFlexibleSaves = 6;  // percent, at most
  // Flexible parsing finds strings in flat drawn colours; in a dithered
  // picture of many colours it finds next to nothing and costs the most.
  constexpr int kFlexibleBits = 5;
  const bool global = frame.local.empty();
  const int used = own.empty() ? 1 : *std::max_element(own.begin(), own.end()) + 1;
  const int plain_bits = global ? BitsFor(used) : PaletteBits(colours, NO_TRANSPARENT_COLOR);
  frame.data = CodeAsTheyAre(own, plain_bits, LzwCoder::Parse::kLongest);
  frame.bits = plain_bits;
  frame.transparent = NO_TRANSPARENT_COLOR;
  const std::size_t plain_size = frame.data.size();
  std::size_t best = plain_size;
  if (!unchanged.empty() && transparent != NO_TRANSPARENT_COLOR) {
    std::vector<GifPixelType> choosing = own;
    const int bits = global ? SeeThroughBits(choosing, unchanged, transparent)
                            : PaletteBits(colours, transparent);
    std::vector<std::uint8_t> data =
        CodeSmaller(bits, plain_size, LzwCoder::Parse::kLongest, [&](LzwCoder& coder) {
          coder.FeedChoosing(choosing.data(), unchanged.data(), choosing.size(), transparent);
        });
    const std::size_t map_growth =
        global ? 0 : 3 * ((std::size_t{1} << bits) - (std::size_t{1} << plain_bits));
    if (data.size() + map_growth < best) {
      best = data.size() + map_growth;
      frame.data = std::move(data);
      frame.bits = bits;
      frame.transparent = transparent;
    }
  }
  if (plain_bits > kFlexibleBits || plain_size * 100 > best * (100 + kFlexibleSaves)) return;
  std::vector<std::uint8_t> flexible = CodeAsTheyAre(own, plain_bits, LzwCoder::Parse::kLookAhead);
  if (flexible.size() < best) {
    frame.data = std::move(flexible);
    frame.bits = plain_bits;
    frame.transparent = NO_TRANSPARENT_COLOR;
  }
}

// The smallest rectangle holding every pixel that is not `key`; a pixel's
// worth when there is none.
Rect InkRect(const Raster& picture, std::uint32_t key) {
  int left = picture.Width(), right = -1, top = -1, bottom = -1;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x, p += 3) {
      if (KeyAt(p) == key) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (right < 0) return Rect{0, 0, 1, 1};
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Sets the indices of the rectangle's `key` pixels to `transparent`.
void ClearSeeThrough(const Raster& picture, const Rect& r, std::uint32_t key, int transparent,
                     std::vector<GifPixelType>& pixels) {
  GifPixelType* out = pixels.data();
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::uint8_t* p = picture.Row(y) + 3 * r.x;
    for (int x = 0; x < r.width; ++x, p += 3, ++out) {
      if (KeyAt(p) == key) *out = static_cast<GifPixelType>(transparent);
    }
  }
}

// An image that changes nothing, to carry a delay too long for one frame.
GifFrame HoldFrame(int delay) {
  GifFrame hold;
  hold.rect = Rect{0, 0, 1, 1};
  hold.local = {0};
  hold.data = CodeAsTheyAre({0}, 1, LzwCoder::Parse::kLongest);
  hold.bits = 1;
  hold.transparent = 0;
  hold.delay = delay;
  return hold;
}

class GifWriter : public AnimationWriter {
 public:
  explicit GifWriter(const WriterTarget& target) : target_(target) {}

  bool WantsSurvey() const override { return global_fits_; }
  void Survey(const Raster& frame) override { global_fits_ = survey_.Add(frame); }

  void Add(Raster frame, long long start, long long length) override {
    if (!gif_) Open();
    const int delay = DelayOf(start, length, target_.options.fps, 100);
    std::optional<Rect> rect = Rect{0, 0, frame.Width(), frame.Height()};
    const Raster* before = nullptr;
    if (pending_) {
      rect = ChangedRect(frame, previous_);
      before = &previous_;
    }
    if (!rect) {
      // Nothing changed: the frame on screen simply stays longer.
      Extend(delay);
      spent_ = std::move(frame);
      return;
    }
    GifFrame next =
        target_.options.transparent ? EncodeSeeThrough(frame) : Encode(frame, before, *rect);
    next.delay = std::min(delay, kMaxDelay);
    if (pending_) Put(*pending_);
    pending_ = std::move(next);
    Extend(delay - pending_->delay);
    spent_ = std::move(previous_);
    previous_ = std::move(frame);
  }

  Raster TakeSpent() override { return std::exchange(spent_, Raster()); }

  void Finish() override {
    if (pending_) Put(*pending_);
    pending_.reset();
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) != GIF_OK) Fail(error);
    Flush();
  }

 private:
  struct GifDeleter {
    void operator()(GifFileType* gif) const {
      int error = 0;
      EGifCloseFile(gif, &error);
    }
  };

  static int Output(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    self->buffer_.insert(self->buffer_.end(), bytes, bytes + size);
    if (self->buffer_.size() >= kFlushAt) {
      // No exception may cross giflib's C frames: a failed write is
      // reported to it as a short write and raised after it returns.
      try {
        self->Flush();
      } catch (...) {
        self->write_failure_ = std::current_exception();
        return 0;
      }
    }
    return size;
  }

  void Flush() {
    target_.output->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  [[noreturn]] void Fail(int error) const {
    if (write_failure_) std::rethrow_exception(write_failure_);
    const char* text = GifErrorString(error);
    EncoderFailed(text ? text : "GIF error");
  }
  void Check(int status) const {
    if (status != GIF_OK) Fail(gif_->Error);
  }

  void Open() {
    int error = 0;
    gif_.reset(EGifOpen(this, &GifWriter::Output, &error));
    if (!gif_) Fail(error);
    EGifSetGifVersion(gif_.get(), true);
    ColourMap global;
    if (global_fits_) {
      global_ = survey_.Palette();
      survey_ = PaletteSurvey();
      // A see-through export keeps an index after the colours for every
      // image's see-through pixels; otherwise each image takes a free one.
      if (target_.options.transparent && global_.Size() < kMaxColours) {
        global_transparent_ = global_.Size();
      }
      global_bits_ = PaletteBits(global_.Size(), global_transparent_);
      global = MakeMap(global_.Colours(), global_bits_);
    }
    Check(EGifPutScreenDesc(gif_.get(), target_.width, target_.height, 8, 0, global.get()));
    if (target_.options.loop) {
      // The NETSCAPE2.0 block with a loop count of 0: play for ever.
      static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                 'P', 'E', '2', '.', '0'};
      static const GifByteType kLoopForever[] = {1, 0, 0};
      Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
      Check(EGifPutExtensionBlock(gif_.get(), sizeof kApplication, kApplication));
      Check(EGifPutExtensionBlock(gif_.get(), sizeof kLoopForever, kLoopForever));
      Check(EGifPutExtensionTrailer(gif_.get()));
    }
  }

  GifFrame Encode(const Raster& now, const Raster* before, const Rect& r) {
    GifFrame frame;
    frame.rect = r;
    std::vector<std::uint8_t>& unchanged = unchanged_;
    unchanged.clear();
    if (before) UnchangedPixels(now, *before, r, unchanged);
    std::vector<GifPixelType>& own = own_;
    // A frame read again may have changed since the survey; it then gets a
    // palette of its own.
    if (global_fits_ && IndexPixels(now, r, global_, own)) {
      const int transparent =
          before ? FreeIndex(own, unchanged, 1 << global_bits_) : NO_TRANSPARENT_COLOR;
      CodeImage(own, unchanged, 1 << global_bits_, transparent, frame);
      return frame;
    }
    ColourIndex local;
    if (AddColours(now, r, local)) {
      IndexPixels(now, r, local, own);
      frame.local = local.Colours();
      CodeImage(own, unchanged, local.Size(),
                local.Size() < kMaxColours ? local.Size() : NO_TRANSPARENT_COLOR, frame);
      return frame;
    }
    Quantize(now, r, own, frame.local);
    CodeImage(own, unchanged, static_cast<int>(frame.local.size()), kMaxColours - 1, frame);
    return frame;
  }

  // The frame's drawing alone: its see-through colour is the transparent
  // index, and what lies outside its drawing is cleared with the image.
  GifFrame EncodeSeeThrough(const Raster& now) const {
    const std::uint32_t key = SeeThroughColour(now);
    GifFrame frame;
    frame.rect = InkRect(now, key);
    frame.disposal = DISPOSE_BACKGROUND;
    const Rect& r = frame.rect;
    std::vector<GifPixelType> own;
    int colours = 1 << global_bits_;
    if (global_fits_ && global_transparent_ != NO_TRANSPARENT_COLOR &&
        IndexPixels(now, r, global_, own)) {
      frame.transparent = global_transparent_;
    } else {
      ColourIndex local;
      if (AddColours(now, r, local) && local.Size() < kMaxColours) {
        IndexPixels(now, r, local, own);
        frame.local = local.Colours();
        frame.transparent = local.Size();
      } else {
        Quantize(now, r, own, frame.local);
        frame.transparent = kMaxColours - 1;
      }
      colours = static_cast<int>(frame.local.size());
    }
    ClearSeeThrough(now, r, key, frame.transparent, own);
    frame.bits = PaletteBits(colours, frame.transparent);
    frame.data = CodeAsTheyAre(own, frame.bits, LzwCoder::Parse::kLongest);
    return frame;
  }

  void Put(GifFrame& frame) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = frame.disposal;
    gcb.UserInputFlag = false;
    gcb.DelayTime = frame.delay;
    gcb.TransparentColor = frame.transparent;
    GifByteType extension[4];
    const std::size_t size = EGifGCBToExtension(&gcb, extension);
    Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), extension));
    ColourMap local;
    if (!frame.local.empty()) local = MakeMap(frame.local, frame.bits);
    // giflib keeps a copy of the last image's own palette and, put an image
    // without one, forgets the copy without freeing it: freed here instead.
    if (!local && gif_->Image.ColorMap) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    const Rect& r = frame.rect;
    // giflib writes the code size from the palette's bits: an image on the
    // global palette may code fewer.
    ColorMapObject* const screen = local ? nullptr : gif_->SColorMap;
    const int screen_bits = screen ? screen->BitsPerPixel : 0;
    if (screen) screen->BitsPerPixel = std::max(2, frame.bits);
    const int status =
        EGifPutImageDesc(gif_.get(), r.x, r.y, r.width, r.height, false, local.get());
    if (screen) screen->BitsPerPixel = screen_bits;
    Check(status);
    // giflib has written the image's header and its code size; the data
    // comes from our coder, in blocks of up to 255 bytes.
    const std::vector<std::uint8_t>& data = frame.data;
    GifByteType block[256];
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t size = std::min<std::size_t>(255, data.size() - at);
      block[0] = static_cast<GifByteType>(size);
      std::memcpy(block + 1, data.data() + at, size);
      Check(EGifPutCodeNext(gif_.get(), block));
    }
    Check(EGifPutCodeNext(gif_.get(), nullptr));
  }

  // Adds `delay` to the frame on screen; what one frame's field cannot
  // hold goes to images that change nothing after it.
  void Extend(int delay) {
    if (delay <= 0) return;
    if (pending_->delay + delay <= kMaxDelay) {
      pending_->delay += delay;
      return;
    }
    while (delay > 0) {
      Put(*pending_);
      const int part = std::min(delay, kMaxDelay);
      // A cleared image cannot be held by one that changes nothing: the
      // drawing is shown again instead.
      GifFrame hold = pending_->disposal == DISPOSE_BACKGROUND ? *pending_ : HoldFrame(part);
      hold.delay = part;
      pending_ = std::move(hold);
      delay -= part;
    }
  }

  static constexpr std::size_t kFlushAt = 1 << 16;

  WriterTarget target_;
  PaletteSurvey survey_;
  ColourIndex global_;
  bool global_fits_ = true;
  int global_transparent_ = NO_TRANSPARENT_COLOR;
  int global_bits_ = 1;
  std::vector<std::uint8_t> buffer_;
  std::exception_ptr write_failure_;  // the output's own error, raised past giflib
  Raster previous_;                   // the last frame that changed the picture
  Raster spent_;                      // a frame no longer needed, for the reader
  // Encode's scratch, kept from frame to frame.
  std::vector<std::uint8_t> unchanged_;
  std::vector<GifPixelType> own_;
  std::optional<GifFrame> pending_;  // written once its delay is known
  // Last, so it is closed first: closing writes to buffer_.
  std::unique_ptr<GifFileType, GifDeleter> gif_;
};

}  // namespace

std::unique_ptr<AnimationWriter> MakeGifWriter(const WriterTarget& target) {
  return std::make_unique<GifWriter>(target);
}

}  // namespace kestrin::animation
