// SPDX-License-Identifier: GPL-3.0-or-later
// One frame of a PNG sequence with libpng: 8-bit RGB, or RGBA with the
// see-through colour at alpha 0 when the export is transparent. libpng
// reports errors by longjmp, so the part that calls it holds no object with
// a destructor, and a failed write of ours waits on the C side of it, to be
// raised once libpng has returned.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "animation/frame_steps.h"
#include "export/writers.h"

namespace kestrin::animation {

namespace {

// zlib's default level: on drawn frames the files are as small as FFmpeg's
// PNG encoder makes them; level 3 took a quarter less time for twice the
// size.
constexpr int kCompressionLevel = 6;

class PngWriter : public AnimationWriter {
 public:
  explicit PngWriter(const WriterTarget& target) : target_(target) {}

  void Add(Raster frame, long long /*start*/, long long /*length*/) override {
    if (written_) EncoderFailed("a PNG file holds one picture");
    written_ = true;
    const int channels = target_.options.transparent ? 4 : 3;
    row_.resize(static_cast<std::size_t>(frame.Width()) * static_cast<std::size_t>(channels));
    frame_ = &frame;
    key_ = SeeThroughColour(frame);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::OnError,
                                              &PngWriter::OnWarning);
    if (png == nullptr) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    const bool ok = info != nullptr && Encode(png, info, channels);
    png_destroy_write_struct(&png, &info);
    frame_ = nullptr;
    spent_ = std::move(frame);
    if (failure_) std::rethrow_exception(failure_);
    if (!ok) EncoderFailed(error_text_[0] != 0 ? error_text_ : "libpng failed");
  }

  void Finish() override {
    if (!written_) EncoderFailed("no picture for the PNG file");
  }

  Raster TakeSpent() override { return std::exchange(spent_, Raster()); }

 private:
  // No object with a destructor lives here: libpng may longjmp out.
  bool Encode(png_structp png, png_infop info, int channels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, this, &PngWriter::OnWrite, &PngWriter::OnFlush);
    png_set_compression_level(png, kCompressionLevel);
    // No row filter: libpng's default tries all five on every row, which
    // took half the export's time and, on drawn frames (flat colour and
    // thin strokes), saves nothing zlib does not find anyway.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame_->Width()),
                 static_cast<png_uint_32>(frame_->Height()), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame_->Height(); ++y) {
      FillRow(y, channels);
      png_write_row(png, row_.data());
    }
    png_write_end(png, info);
    return true;
  }

  // Row y of the frame in PNG's byte order: red, green, blue (, alpha).
  void FillRow(int y, int channels) {
    const std::uint8_t* p = frame_->Row(y);
    std::uint8_t* q = row_.data();
    for (int x = 0; x < frame_->Width(); ++x, p += 3, q += channels) {
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (channels == 4) q[3] = ColourAt(p) == key_ ? 0 : 255;
    }
  }

  static void OnWrite(png_structp png, png_bytep bytes, png_size_t size) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (!self->failure_) {
      try {
        self->target_.output->Write(bytes, size);
      } catch (...) {
        self->failure_ = std::current_exception();
      }
    }
    if (self->failure_) png_error(png, "write failed");
  }
  static void OnFlush(png_structp /*png*/) {}
  [[noreturn]] static void OnError(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::strncpy(self->error_text_, message, sizeof self->error_text_ - 1);
    png_longjmp(png, 1);
  }
  static void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

  WriterTarget target_;
  std::vector<png_byte> row_;
  const Raster* frame_ = nullptr;
  Raster spent_;  // the frame once written, for the reader
  std::uint32_t key_ = 0;
  bool written_ = false;
  std::exception_ptr failure_;  // the output's own error, raised past libpng
  char error_text_[200] = {};   // libpng's message; no allocation on its way out
};

}  // namespace

std::unique_ptr<AnimationWriter> MakePngWriter(const WriterTarget& target) {
  return std::make_unique<PngWriter>(target);
}

}  // namespace kestrin::animation
