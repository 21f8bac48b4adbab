// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "animation/av_handles.h"
#include "animation/messages.h"
#include "frames/frame_folder.h"
#include "frames/frames.h"
#include "import/saving_pool.h"
#include "import/source_reader.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// The seconds of a frame's own length, or of one frame at the stream's
// rate, or of one sampled frame.
double FrameSeconds(const AVFrame* frame, const AVStream* stream, int fps) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  const std::int64_t length = frame->duration;
#else
  const std::int64_t length = frame->pkt_duration;
#endif
  if (length > 0) return static_cast<double>(length) * av_q2d(stream->time_base);
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
    return 1.0 / av_q2d(stream->avg_frame_rate);
  }
  return 1.0 / fps;
}

// The bytes of one frame file: a 24-bit BMP of 640 x 480, whose rows need
// no padding.
constexpr long long kFrameFileBytes = 14 + 40 + 3LL * kImportWidth * kImportHeight;

// How many more frame files the disk of `folder` takes (for this user, in
// whole blocks); unbounded where the file system does not say.
long long FramesTheDiskHolds(const std::string& folder) {
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0 || disk.f_frsize == 0) {
    return std::numeric_limits<long long>::max();
  }
  const auto block = static_cast<long long>(disk.f_frsize);
  const long long blocks_a_frame = (kFrameFileBytes + block - 1) / block;
  return static_cast<long long>(disk.f_bavail / static_cast<unsigned long long>(blocks_a_frame));
}

std::string TooManyFrames(long long total, long long free, long long first) {
  return "the import makes about " + std::to_string(total) + " frames, but only " +
         std::to_string(free) + " frame numbers are free from " + FrameFileName(first);
}

std::string NoRoomOnDisk(long long total, long long room) {
  return "the import makes about " + std::to_string(total) +
         " frames, but the disk has room for only " + std::to_string(std::max(0LL, room)) +
         (room == 1 ? " more frame" : " more frames");
}

// Writes the sampled pictures of each source as frames.
class Importer {
 public:
  Importer(const ImportRequest& request, FreeNumbers& numbers, const ImportProgress& progress,
           int total)
      : request_(request),
        progress_(progress),
        total_(total),
        first_number_(numbers.Peek()),
        frame_(kImportWidth, kImportHeight),
        held_(NewFrame()),
        saving_(request.folder, numbers) {}

  // The sampled frames of one source; false when the progress said stop.
  bool Import(SourceReader& reader) {
    const AVStream* stream = reader.Stream();
    const double step = 1.0 / request_.fps;
    constexpr double kSlack = 1e-6;  // rounding of timestamps
    long long k = 0;
    long long decoded = 0;
    double start = 0;
    double held_time = 0;
    const bool finished = reader.Decode([&](AVFrame* frame) {
      double time = held_time + FrameSeconds(held_.get(), stream, request_.fps);
      if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      }
      if (decoded == 0) start = time;
      time -= start;
      // The held picture shows until this one: it fills the samples before.
      if (decoded > 0) Reserve(SamplesBefore(time, step, kSlack) - k);
      for (; decoded > 0 && static_cast<double>(k) * step < time - kSlack; ++k) {
        if (!Emit(reader)) return false;
      }
      av_frame_unref(held_.get());
      av_frame_move_ref(held_.get(), frame);
      fresh_ = true;
      held_time = time;
      ++decoded;
      return true;
    });
    if (!finished) return false;
    if (decoded == 0) throw ImportError(reader.Name() + " holds no pictures");
    // A still gives one frame; the last picture of a moving source lasts
    // its own length.
    if (decoded == 1) return Emit(reader);
    const double end = held_time + FrameSeconds(held_.get(), stream, request_.fps);
    Reserve(std::max(SamplesBefore(end, step, kSlack), k == 0 ? 1LL : k) - k);
    // At least one frame, whatever the timestamps say.
    for (; k == 0 || static_cast<double>(k) * step < end - kSlack; ++k) {
      if (!Emit(reader)) return false;
    }
    return true;
  }

  // Waits for every frame queued; throws the first failure.
  void Finish() { saving_.Finish(); }
  SavingPool& Saving() { return saving_; }

 private:
  bool Emit(const SourceReader& reader) {
    if (fresh_) Convert(reader.Name(), held_.get());
    fresh_ = false;
    Write(reader.Name());
    ++done_;
    total_ = std::max(total_, done_);
    return !progress_ || progress_(done_, total_);
  }

  // The samples k with k * step < time - slack: those a picture held
  // until `time` fills.
  static long long SamplesBefore(double time, double step, double slack) {
    const double count = std::ceil((time - slack) / step);
    if (!(count > 0)) return 0;
    // Past every frame number is too many, however far.
    return static_cast<long long>(std::min(count, 2.0 * kHighestFrameNumber));
  }

  // Before `more` frames are written: a timestamp far ahead (a picture
  // held for hours at 60 frames a second) must neither run past the free
  // numbers nor fill the disk. The estimate grows with each picture, and
  // the import stops before writing what cannot fit.
  void Reserve(long long more) {
    if (more <= 0) return;
    const long long total = done_ + more;
    total_ = static_cast<int>(std::min<long long>(std::max<long long>(total_, total), INT_MAX));
    const long long free = saving_.FreeCount();
    if (more > free) throw ImportError(TooManyFrames(total, done_ + free, first_number_));
    const long long room = FramesTheDiskHolds(request_.folder) - saving_.Pending();
    if (more > room) throw ImportError(NoRoomOnDisk(total, room));
  }

  void Convert(const std::string& source, const AVFrame* picture);
  void ScaleWithAlpha(const AVFrame* picture, const FitRect& rect, int flags);

  void Write(const std::string& source) { saving_.Add(Raster(frame_), source); }

  const ImportRequest& request_;
  const ImportProgress& progress_;
  int total_;
  long long first_number_;
  int done_ = 0;
  Raster frame_;
  FitRect placed_;  // where the last picture went; the rest is black
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<SwsContext, av::ScaleFreer> scaler_;
  FramePtr held_;       // the picture showing now
  bool fresh_ = false;  // held_ is not in frame_ yet
  SavingPool saving_;
};

bool HasAlpha(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc != nullptr &&
         ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 || (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0);
}

void Importer::Convert(const std::string& source, const AVFrame* picture) {
  const int width = picture->width;
  const int height = picture->height;
  if (TooLarge(width, height)) throw ImportError(TooLargeMessage(source, width, height));
  // Pixels that are not square (an anamorphic video) keep the shape shown.
  long long shown_width = width;
  const AVRational sar = picture->sample_aspect_ratio;
  if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
    shown_width =
        std::max<long long>(1, std::llround(static_cast<double>(width) * sar.num / sar.den));
  }
  const FitRect rect = FitInFrame(shown_width, height);
  if (!(rect == placed_)) {
    std::fill(frame_.Data(), frame_.Data() + frame_.ByteSize(), 0);
    placed_ = rect;
  }
  // Shrinking averages each output pixel's area; enlarging interpolates
  // between neighbours (a smooth reference to trace over, no ringing).
  const int flags = rect.width <= width && rect.height <= height ? SWS_AREA : SWS_BILINEAR;
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (HasAlpha(format)) {
    ScaleWithAlpha(picture, rect, flags);
    return;
  }
  scaler_.reset(sws_getCachedContext(scaler_.release(), width, height, format, rect.width,
                                     rect.height, AV_PIX_FMT_BGR24, flags, nullptr, nullptr,
                                     nullptr));
  if (!scaler_) throw ImportError(source + " is not a picture or a video Kestrin can read");
  std::uint8_t* planes[4] = {frame_.Row(rect.y) + 3 * rect.x, nullptr, nullptr, nullptr};
  const int strides[4] = {frame_.Stride(), 0, 0, 0};
  sws_scale(scaler_.get(), picture->data, picture->linesize, 0, height, planes, strides);
}

// A see-through picture lies on the black background.
void Importer::ScaleWithAlpha(const AVFrame* picture, const FitRect& rect, int flags) {
  scaler_.reset(sws_getCachedContext(scaler_.release(), picture->width, picture->height,
                                     static_cast<AVPixelFormat>(picture->format), rect.width,
                                     rect.height, AV_PIX_FMT_BGRA, flags, nullptr, nullptr,
                                     nullptr));
  if (!scaler_) throw ImportError("a picture's colours cannot be converted");
  scratch_.resize(static_cast<std::size_t>(rect.width) * rect.height * 4);
  std::uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {rect.width * 4, 0, 0, 0};
  sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
  for (int y = 0; y < rect.height; ++y) {
    const std::uint8_t* from = scratch_.data() + static_cast<std::size_t>(y) * rect.width * 4;
    std::uint8_t* to = frame_.Row(rect.y + y) + 3 * rect.x;
    for (int x = 0; x < rect.width; ++x, from += 4, to += 3) {
      const int alpha = from[3];
      for (int c = 0; c < 3; ++c) to[c] = static_cast<std::uint8_t>((from[c] * alpha + 127) / 255);
    }
  }
}

std::string Span(long long first, long long last) {
  return FrameFileName(first) + (first == last ? "" : " to " + FrameFileName(last));
}

// Every source opened and checked before a frame is written.
long long CheckSources(const ImportRequest& request) {
  long long total = 0;
  for (const std::string& source : request.sources) {
    total += SourceReader(source).EstimatedFrames(request.fps);
  }
  return total;
}

FreeNumbers NumbersFor(const ImportRequest& request, const std::vector<FrameEntry>& frames) {
  const long long start = request.at.value_or(frames.empty() ? 0 : frames.back().number + 1);
  if (start > kHighestFrameNumber) {
    throw ImportError("no frame number is free after the last frame, " +
                      FrameFileName(kHighestFrameNumber));
  }
  return FreeNumbers(frames, start);
}

struct Attempt {
  std::unique_ptr<Importer> importer;
};

ImportResult Run(const ImportRequest& request, const ImportProgress& progress,
                 const ImportStarting& starting, Attempt& attempt) {
  if (request.sources.empty()) throw ImportError("nothing to import: name a picture or a video");
  if (request.fps < kMinFps || request.fps > kMaxFps) {
    throw ImportError("the rate must be from " + std::to_string(kMinFps) + " to " +
                      std::to_string(kMaxFps) + " frames per second");
  }
  CheckFrameFolder(request.folder);
  const std::vector<FrameEntry> frames = ListFrames(request.folder);
  FreeNumbers numbers = NumbersFor(request, frames);
  const long long total = CheckSources(request);
  const long long free = numbers.Count();
  if (total > free) {
    throw ImportError(TooManyFrames(total, free, request.at.value_or(numbers.Peek())));
  }
  const long long room = FramesTheDiskHolds(request.folder);
  if (total > room) throw ImportError(NoRoomOnDisk(total, room));
  if (starting) starting(static_cast<int>(total), numbers.Peek());
  attempt.importer =
      std::make_unique<Importer>(request, numbers, progress, static_cast<int>(total));
  Importer& importer = *attempt.importer;
  for (const std::string& source : request.sources) {
    SourceReader reader(source);
    if (!importer.Import(reader)) {
      // The frames already sampled are saved whole, and kept.
      importer.Finish();
      const SavingPool& saved = importer.Saving();
      ImportResult stopped{ImportOutcome::kCancelled, static_cast<int>(saved.Written().size()),
                           saved.First(), saved.Last(), ""};
      stopped.message = StoppedLine(stopped, "cancelled");
      return stopped;
    }
  }
  importer.Finish();
  const SavingPool& saved = importer.Saving();
  const auto written = static_cast<int>(saved.Written().size());
  return {ImportOutcome::kImported, written, saved.First(), saved.Last(),
          "imported " + std::to_string(written) + (written == 1 ? " frame (" : " frames (") +
              Span(saved.First(), saved.Last()) + ")"};
}

// A failed import takes back the frames it wrote.
ImportResult Failed(const Attempt& attempt, std::string message) {
  if (attempt.importer) {
    SavingPool& saved = attempt.importer->Saving();
    saved.Stop();
    for (const std::string& path : saved.Written()) unlink(path.c_str());
  }
  return {ImportOutcome::kFailed, 0, -1, -1, std::move(message)};
}

}  // namespace

FitRect FitInFrame(long long width, long long height) {
  if (width <= 0 || height <= 0) return {};
  FitRect rect;
  if (width * kImportHeight >= height * kImportWidth) {
    rect.width = kImportWidth;
    rect.height = static_cast<int>(
        std::clamp<long long>((2 * height * kImportWidth + width) / (2 * width), 1, kImportHeight));
  } else {
    rect.height = kImportHeight;
    rect.width = static_cast<int>(std::clamp<long long>(
        (2 * width * kImportHeight + height) / (2 * height), 1, kImportWidth));
  }
  rect.x = (kImportWidth - rect.width) / 2;
  rect.y = (kImportHeight - rect.height) / 2;
  return rect;
}

std::string StoppedLine(const ImportResult& result, const std::string& stopped) {
  const int kept = result.written;
  const std::string span = " imported (" + Span(result.first, result.last) + ")";
  return kept == 0   ? stopped + "; no frame was imported"
         : kept == 1 ? stopped + "; kept 1 frame" + span
                     : stopped + "; kept the " + std::to_string(kept) + " frames" + span;
}

ImportResult ImportFrames(const ImportRequest& request, const ImportProgress& progress,
                          const ImportStarting& starting) {
  // The decoders' own complaints would go to the terminal beside our line.
  av_log_set_level(AV_LOG_QUIET);
  Attempt attempt;
  try {
    return Run(request, progress, starting, attempt);
  } catch (const ImportError& e) {
    return Failed(attempt, e.what());
  } catch (const Error& e) {
    return Failed(attempt, InEnglish(e.what()));
  } catch (const std::bad_alloc&) {
    return Failed(attempt, "not enough memory for the import");
  } catch (const std::exception& e) {
    return Failed(attempt, std::string("the import failed: ") + e.what());
  }
}

}  // namespace kestrin::animation
