// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "animation/av_handles.h"
#include "animation/messages.h"
#include "frames/frame_folder.h"
#include "frames/frames.h"
#include "import/import_types.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/safe_output.h"

namespace kestrin::animation {

namespace {

// A failure of the whole import, already worded for the user.
class ImportError : public Error {
 public:
  using Error::Error;
};

// Enough of a file's start to tell its format.
constexpr std::size_t kProbeBytes = 64 * 1024;

std::string Damaged(const std::string& source) { return source + " is damaged or cut short"; }

using FormatCloser = av::InputCloser;
using CodecFreer = av::CodecFreer;
using FrameFreer = av::FrameFreer;
using PacketFreer = av::PacketFreer;
using SwsFreer = av::ScaleFreer;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

FramePtr NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

bool TooLarge(long long width, long long height) {
  return width > kMaxImportSide || height > kMaxImportSide || width * height > kMaxImportPixels;
}

std::string TooLargeMessage(const std::string& source, long long width, long long height) {
  return source + " is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; Kestrin takes pictures up to " + std::to_string(kMaxImportSide) +
         " pixels a side";
}

using Bytes = std::vector<std::uint8_t>;

long long BigEndian(const Bytes& b, std::size_t at, int n) {
  long long v = 0;
  for (int i = 0; i < n; ++i) v = v * 256 + b[at + i];
  return v;
}

long long LittleEndian(const Bytes& b, std::size_t at, int n) {
  long long v = 0;
  for (int i = n - 1; i >= 0; --i) v = v * 256 + b[at + i];
  return v;
}

struct Declared {
  long long width = 0;
  long long height = 0;
};

// A JPEG's size from its first frame header (SOF0 ... SOF15, not DHT,
// JPG or DAC), walking the segments before it.
std::optional<Declared> JpegSize(const Bytes& b) {
  std::size_t at = 2;
  while (at + 9 < b.size() && b[at] == 0xFF) {
    const int marker = b[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return Declared{BigEndian(b, at + 7, 2), BigEndian(b, at + 5, 2)};
    }
    at += 2 + static_cast<std::size_t>(BigEndian(b, at + 2, 2));
  }
  return std::nullopt;
}

// The size a still picture's header declares, read before FFmpeg sees it:
// its decoders learn the size only by starting to decode.
std::optional<Declared> DeclaredSize(const std::string& source) {
  const Bytes b = ReadFileHead(source, source, 256 * 1024);
  const auto starts = [&b](std::initializer_list<int> magic) {
    std::size_t i = 0;
    for (const int m : magic) {
      if (i >= b.size() || b[i++] != m) return false;
    }
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G'}) && b.size() >= 24) {
    return Declared{BigEndian(b, 16, 4), BigEndian(b, 20, 4)};
  }
  if (starts({'G', 'I', 'F', '8'}) && b.size() >= 10) {
    return Declared{LittleEndian(b, 6, 2), LittleEndian(b, 8, 2)};
  }
  if (starts({0xFF, 0xD8})) return JpegSize(b);
  if (starts({'B', 'M'})) {
    try {
      const BmpSize size = ReadBmpSize(b);
      return Declared{size.width, size.height};
    } catch (const Error&) {
      return std::nullopt;  // FFmpeg says what is wrong with it
    }
  }
  return std::nullopt;
}

// Whether a file's last byte is `last`. A GIF ends with its trailer byte;
// FFmpeg's reader takes a GIF cut short without a word.
bool LastByteIs(const std::string& path, std::uint8_t last) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t byte = 0;
  const off_t size = lseek(fd, 0, SEEK_END);
  const bool ok = size > 0 && pread(fd, &byte, 1, size - 1) == 1 && byte == last;
  close(fd);
  return ok;
}

// Why a source cannot be opened at all, from the file system.
void CheckReadable(const std::string& source) {
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) {
    throw ImportError(errno == ENOENT ? source + ": there is no such file"
                                      : source + ": cannot be read");
  }
  if (S_ISDIR(st.st_mode)) throw ImportError(source + " is a folder, not a picture or a video");
  if (access(source.c_str(), R_OK) != 0) throw ImportError(source + ": cannot be read");
}

// One source, open on its first video stream with a decoder.
class SourceReader {
 public:
  explicit SourceReader(const std::string& source) : source_(source) {
    CheckReadable(source);
    if (const auto size = DeclaredSize(source); size && TooLarge(size->width, size->height)) {
      throw ImportError(TooLargeMessage(source, size->width, size->height));
    }
    Open();
    OpenDecoder();
  }

  // At least the frames sampling at `fps` gives (1 where the header does
  // not say how long the source is).
  long long EstimatedFrames(int fps) const {
    const AVStream* stream = format_->streams[index_];
    double seconds = -1;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0 &&
               format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
      seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
    }
    if (!(seconds > 0) || !std::isfinite(seconds)) return 1;
    // A header may claim any length; past the frame numbers it is too long.
    const double frames = std::min(std::floor(seconds * fps), 2.0 * kHighestFrameNumber);
    return std::max<long long>(1, static_cast<long long>(frames));
  }

  // Calls `take` with each decoded picture, in order, until it returns
  // false (then returns false). Throws ImportError for a damaged source.
  template <typename Take>
  bool Decode(Take&& take) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    const FramePtr frame = NewFrame();
    int status = 0;
    while ((status = av_read_frame(format_.get(), packet.get())) >= 0) {
      if (packet->stream_index != index_) {
        av_packet_unref(packet.get());
        continue;
      }
      const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
      status = avcodec_send_packet(decoder_.get(), packet.get());
      av_packet_unref(packet.get());
      if (corrupt || status < 0) throw ImportError(Damaged(source_));
      if (!Drain(frame.get(), take)) return false;
    }
    if (status != AVERROR_EOF) throw ImportError(Damaged(source_));
    avcodec_send_packet(decoder_.get(), nullptr);
    return Drain(frame.get(), take);
  }

  const AVStream* Stream() const { return format_->streams[index_]; }
  const std::string& Name() const { return source_; }

 private:
  // The format the content shows, whatever the name says: a picture
  // named .png that holds something else is no picture, and a name's
  // extension does not pick a reader that takes any bytes.
  const AVInputFormat* ProbeFormat() const {
    Bytes head = ReadFileHead(source_, source_, kProbeBytes);
    const auto size = static_cast<int>(head.size());
    head.resize(head.size() + AVPROBE_PADDING_SIZE, 0);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    probe.buf_size = size;
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    if (format == nullptr || av_match_list(format->name, ImportDemuxers().c_str(), ',') <= 0) {
      throw ImportError(source_ + " is not a picture or a video Kestrin can read");
    }
    return format;
  }

  void Open() {
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) throw std::bad_alloc();
    format->format_whitelist = av_strdup(ImportDemuxers().c_str());
    format->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    // The "file:" prefix keeps a name with a colon from naming a protocol.
    const int status =
        avformat_open_input(&format, ("file:" + source_).c_str(), ProbeFormat(), &options);
    av_dict_free(&options);
    // The content was one of ours, so the file is what is wrong (a video
    // cut before its index, say).
    if (status < 0) throw ImportError(Damaged(source_));
    format_.reset(format);
    if (std::string(format->iformat->name) == "gif" && !LastByteIs(source_, 0x3B)) {
      throw ImportError(Damaged(source_));
    }
    FindStream();
  }

  void FindStream() {
    // The decoders that look for the stream's size are bounded too: a few
    // bytes of header can declare a picture of gigabytes.
    std::vector<AVDictionary*> options(format_->nb_streams, nullptr);
    for (AVDictionary*& o : options) {
      av_dict_set_int(&o, "max_pixels", kMaxImportPixels, 0);
      av_dict_set_int(&o, "threads", 1, 0);
    }
    const int status = avformat_find_stream_info(format_.get(), options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
    index_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index_ < 0) {
      // A file with no streams at all lost its index; one with sound only
      // is whole but has nothing to show.
      throw ImportError(status < 0 || format_->nb_streams == 0 ? Damaged(source_)
                                                               : source_ + " holds no pictures");
    }
    const AVCodecParameters* par = format_->streams[index_]->codecpar;
    if (TooLarge(par->width, par->height)) {
      throw ImportError(TooLargeMessage(source_, par->width, par->height));
    }
    if (par->width <= 0 || par->height <= 0) throw ImportError(Damaged(source_));
  }

  void OpenDecoder() {
    const AVCodecParameters* par = format_->streams[index_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
      throw ImportError(source_ + " is not a picture or a video Kestrin can read");
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_) throw std::bad_alloc();
    if (avcodec_parameters_to_context(decoder_.get(), par) < 0) throw std::bad_alloc();
    decoder_->max_pixels = kMaxImportPixels;
    decoder_->thread_count = 0;  // as many as there are cores
    decoder_->err_recognition |= AV_EF_EXPLODE;
    decoder_->pkt_timebase = format_->streams[index_]->time_base;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) throw ImportError(Damaged(source_));
  }

  template <typename Take>
  bool Drain(AVFrame* frame, Take& take) {
    int status = 0;
    while ((status = avcodec_receive_frame(decoder_.get(), frame)) >= 0) {
      if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        throw ImportError(Damaged(source_));
      }
      const bool go_on = take(frame);
      av_frame_unref(frame);
      if (!go_on) return false;
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) throw ImportError(Damaged(source_));
    return true;
  }

  std::string source_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  std::unique_ptr<AVCodecContext, CodecFreer> decoder_;
  int index_ = -1;
};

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

// Frames written on worker threads. Each safe save waits for its bytes to
// reach the disk; with a few saves in flight those waits overlap, and the
// decoding goes on meanwhile. The queue is short, so memory stays bounded.
class FrameWriters {
 public:
  FrameWriters(std::string folder, FreeNumbers& numbers)
      : folder_(std::move(folder)), numbers_(numbers) {
    for (std::size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
  }
  FrameWriters(const FrameWriters&) = delete;
  FrameWriters& operator=(const FrameWriters&) = delete;
  ~FrameWriters() { Stop(); }

  // Queues a frame under the next free number. Throws the first failure
  // of a save, or when the numbers have run out.
  void Add(Raster picture, const std::string& source) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || queue_.size() < kThreads; });
    if (failure_) std::rethrow_exception(failure_);
    const long long number = numbers_.Take();
    if (number < 0) {
      throw ImportError("the frame numbers ran out at " + FrameFileName(kHighestFrameNumber) +
                        " while importing " + source);
    }
    queue_.push_back({number, std::move(picture)});
    changed_.notify_all();
  }

  // Waits until every queued frame is saved; throws the first failure.
  void Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || (queue_.empty() && busy_ == 0); });
    if (failure_) std::rethrow_exception(failure_);
  }

  // Drops what is not begun and waits for the saves under way.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      changed_.notify_all();
    }
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // The files saved and their lowest and highest numbers (read once
  // finished or stopped).
  const std::vector<std::string>& Written() const { return written_; }
  long long First() const { return first_; }
  long long Last() const { return last_; }

 private:
  static constexpr std::size_t kThreads = 8;
  struct Job {
    long long number;
    Raster picture;
  };

  FileTarget TargetOf(long long number) const {
    return {PathIn(folder_, FrameFileName(number)), FrameFileName(number)};
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      Save(job);
      lock.lock();
      --busy_;
      changed_.notify_all();
    }
  }

  void Save(const Job& job) {
    try {
      // Another program may save a frame meanwhile: its number is passed over.
      const FileTarget written = WriteNewFrameFile(job.picture, TargetOf(job.number), [this] {
        const std::lock_guard lock(mutex_);
        const long long next = numbers_.Take();
        if (next < 0) throw ImportError("the frame numbers ran out");
        return TargetOf(next);
      });
      const std::lock_guard lock(mutex_);
      written_.push_back(written.path);
      const long long kept = FrameNumberOf(written.shown_name);
      first_ = first_ < 0 ? kept : std::min(first_, kept);
      last_ = std::max(last_, kept);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  const std::string folder_;
  FreeNumbers& numbers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  int busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::string> written_;
  long long first_ = -1;
  long long last_ = -1;
  std::vector<std::thread> threads_;  // last: they start once the rest is there
};

// Writes the sampled pictures of each source as frames.
class Importer {
 public:
  Importer(const ImportRequest& request, FreeNumbers& numbers, const ImportProgress& progress,
           int total)
      : request_(request),
        progress_(progress),
        total_(total),
        frame_(kImportWidth, kImportHeight),
        held_(NewFrame()),
        writers_(request.folder, numbers) {}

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
    // At least one frame, whatever the timestamps say.
    for (; k == 0 || static_cast<double>(k) * step < end - kSlack; ++k) {
      if (!Emit(reader)) return false;
    }
    return true;
  }

  // Waits for every frame queued; throws the first failure.
  void Finish() { writers_.Finish(); }
  FrameWriters& Writers() { return writers_; }

 private:
  bool Emit(const SourceReader& reader) {
    if (fresh_) Convert(reader.Name(), held_.get());
    fresh_ = false;
    Write(reader.Name());
    ++done_;
    total_ = std::max(total_, done_);
    return !progress_ || progress_(done_, total_);
  }

  void Convert(const std::string& source, const AVFrame* picture);
  void ScaleWithAlpha(const AVFrame* picture, const FitRect& rect, int flags);

  void Write(const std::string& source) { writers_.Add(Raster(frame_), source); }

  const ImportRequest& request_;
  const ImportProgress& progress_;
  int total_;
  int done_ = 0;
  Raster frame_;
  FitRect placed_;  // where the last picture went; the rest is black
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<SwsContext, SwsFreer> scaler_;
  FramePtr held_;       // the picture showing now
  bool fresh_ = false;  // held_ is not in frame_ yet
  FrameWriters writers_;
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
    throw ImportError("the import makes about " + std::to_string(total) + " frames, but only " +
                      std::to_string(free) + " frame numbers are free from " +
                      FrameFileName(request.at.value_or(numbers.Peek())));
  }
  if (starting) starting(static_cast<int>(total), numbers.Peek());
  attempt.importer =
      std::make_unique<Importer>(request, numbers, progress, static_cast<int>(total));
  Importer& importer = *attempt.importer;
  for (const std::string& source : request.sources) {
    SourceReader reader(source);
    if (!importer.Import(reader)) {
      // The frames already sampled are saved whole, and kept.
      importer.Finish();
      const FrameWriters& saved = importer.Writers();
      ImportResult stopped{ImportOutcome::kCancelled, static_cast<int>(saved.Written().size()),
                           saved.First(), saved.Last(), ""};
      stopped.message = StoppedLine(stopped, "cancelled");
      return stopped;
    }
  }
  importer.Finish();
  const FrameWriters& saved = importer.Writers();
  const auto written = static_cast<int>(saved.Written().size());
  return {ImportOutcome::kImported, written, saved.First(), saved.Last(),
          "imported " + std::to_string(written) + (written == 1 ? " frame (" : " frames (") +
              Span(saved.First(), saved.Last()) + ")"};
}

// A failed import takes back the frames it wrote.
ImportResult Failed(const Attempt& attempt, std::string message) {
  if (attempt.importer) {
    FrameWriters& saved = attempt.importer->Writers();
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
