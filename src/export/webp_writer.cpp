// SPDX-License-Identifier: GPL-3.0-or-later
// Animated lossless WebP with libwebp's animation encoder, which finds the
// changed rectangle of each frame itself, and how to blend and dispose it
// when frames have see-through pixels.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "animation/frame_steps.h"
#include "export/writers.h"

namespace kestrin::animation {

namespace {

// The effort of the lossless coder (0 fastest ... 9 smallest). Drawn frames
// shrink by a few hundred bytes past 1, photographic ones by a twentieth
// up to 5 (method 4, quality 50); 6 (quality 75, FFmpeg's) takes a fifth
// longer for a few bytes less.
constexpr int kLosslessLevel = 5;

struct EncoderDeleter {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

// A libwebp struct set up and freed as the library asks.
template <typename T, auto kInit, auto kFree>
struct Owned {
  Owned() { kInit(&value); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { kFree(&value); }
  T value;
};
using Picture = Owned<WebPPicture, [](WebPPicture* p) { WebPPictureInit(p); }, WebPPictureFree>;
using Data = Owned<WebPData, WebPDataInit, WebPDataClear>;

// The encoder says only "ERROR adding frame. WebPEncodingError: 5"; the
// number is a WebPEncodingError, said here in words.
[[noreturn]] void Failed(const std::string& error) {
  constexpr std::string_view kTag = "WebPEncodingError: ";
  const std::size_t at = error.find(kTag);
  const int code = at == std::string::npos ? -1 : std::atoi(error.c_str() + at + kTag.size());
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      throw std::bad_alloc();
    case VP8_ENC_ERROR_BAD_DIMENSION:
      EncoderFailed("WebP takes frames of at most " + std::to_string(WEBP_MAX_DIMENSION) +
                    " pixels a side");
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      EncoderFailed("the WebP file would pass its 4 GB limit");
    default:
      EncoderFailed(error);
  }
}

// Alpha 0 wherever the picture (0xAARRGGBB words) shows `key` (0xRRGGBB).
void ClearSeeThrough(WebPPicture& picture, std::uint32_t key) {
  for (int y = 0; y < picture.height; ++y) {
    std::uint32_t* p = picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride;
    for (int x = 0; x < picture.width; ++x) {
      if ((p[x] & 0xFFFFFF) == key) p[x] = 0;
    }
  }
}

class WebpWriter : public AnimationWriter {
 public:
  explicit WebpWriter(const WriterTarget& target) : target_(target) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
        !WebPConfigLosslessPreset(&config_, kLosslessLevel)) {
      EncoderFailed("libwebp does not match its headers");
    }
    options.anim_params.loop_count = target.options.loop ? 0 : 1;
    // Opaque black, or see-through for a transparent export.
    options.anim_params.bgcolor = target.options.transparent ? 0x00000000 : 0xFF000000;
    encoder_.reset(WebPAnimEncoderNew(target.width, target.height, &options));
    if (!encoder_) EncoderFailed("cannot start the WebP encoder");
    WebPPicture& picture = picture_.value;
    picture.use_argb = 1;
    picture.width = target.width;
    picture.height = target.height;
    if (!WebPPictureAlloc(&picture)) throw std::bad_alloc();
  }

  void Add(Raster frame, long long start, long long length) override {
    ToArgb(frame);
    if (target_.options.transparent) ClearSeeThrough(picture_.value, SeeThroughColour(frame));
    spent_ = std::move(frame);
    if (!WebPAnimEncoderAdd(encoder_.get(), &picture_.value, timestamp_, &config_)) {
      Failed(WebPAnimEncoderGetError(encoder_.get()));
    }
    timestamp_ += DelayOf(start, length, target_.options.fps, 1000);
  }

  Raster TakeSpent() override { return std::exchange(spent_, Raster()); }

  void Finish() override {
    // A last call without a picture gives the last frame its duration.
    Data data;
    if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, timestamp_, nullptr) ||
        !WebPAnimEncoderAssemble(encoder_.get(), &data.value)) {
      Failed(WebPAnimEncoderGetError(encoder_.get()));
    }
    target_.output->Write(data.value.bytes, data.value.size);
  }

 private:
  // The frame as the encoder takes it, opaque ARGB words, in the one
  // picture every frame is written into.
  void ToArgb(const Raster& frame) {
    WebPPicture& picture = picture_.value;
    for (int y = 0; y < frame.Height(); ++y) {
      const std::uint8_t* p = frame.Row(y);
      std::uint32_t* out = picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride;
      for (int x = 0; x < frame.Width(); ++x, p += 3) {
        out[x] = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) |
                 (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      }
    }
  }

  WriterTarget target_;
  Picture picture_;
  Raster spent_;  // a frame no longer needed, for the reader
  WebPConfig config_{};
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder_;
  int timestamp_ = 0;  // milliseconds
};

}  // namespace

std::unique_ptr<AnimationWriter> MakeWebpWriter(const WriterTarget& target) {
  return std::make_unique<WebpWriter>(target);
}

}  // namespace kestrin::animation
