// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/source_reader.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "frames/frames.h"
#include "import/import_types.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// Enough of a file's start to tell its format.
constexpr std::size_t kProbeBytes = 64 * 1024;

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

// A Matroska or WebM file cut short. FFmpeg's reader drops a cluster the
// file ends inside and reports a plain end, so the check is the file's own
// lengths: the Segment declares its size, which a whole file holds; a
// Segment of unknown size (written live) is walked element by element, and
// the last that declares its size must end inside the file. Elements of
// unknown size say nothing more: such a file is taken as FFmpeg reads it.
class EbmlReader {
 public:
  explicit EbmlReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = st.st_size;
  }
  EbmlReader(const EbmlReader&) = delete;
  EbmlReader& operator=(const EbmlReader&) = delete;
  ~EbmlReader() {
    if (fd_ >= 0) close(fd_);
  }
  long long Size() const { return size_; }

  struct Element {
    std::uint32_t id = 0;
    long long data = 0;   // where its content starts
    long long size = -1;  // -1: unknown
  };
  // The element header at `at`; false where none can be read.
  bool Read(long long at, Element& element) const {
    std::uint8_t head[12] = {};
    const ssize_t got = pread(fd_, head, sizeof head, at);
    if (got <= 0) return false;
    const auto available = static_cast<int>(got);
    int id_length = 0;
    long long id = 0;
    if (!Number(head, available, 0, 4, id_length, id, false)) return false;
    int size_length = 0;
    long long size = 0;
    if (!Number(head, available, id_length, 8, size_length, size, true)) return false;
    element = {static_cast<std::uint32_t>(id), at + id_length + size_length, size};
    return true;
  }

 private:
  // A variable-length number at `at`: its length from the first byte's
  // leading zeros. An ID keeps its marker bit; a size drops it, and all
  // ones mean unknown (-1).
  static bool Number(const std::uint8_t* head, int available, int at, int longest, int& length,
                     long long& value, bool is_size) {
    if (at >= available || head[at] == 0) return false;
    length = 1;
    while ((head[at] & (0x80 >> (length - 1))) == 0) ++length;
    if (length > longest || at + length > available) return false;
    const int marker = 0x80 >> (length - 1);
    long long v = is_size ? head[at] & (marker - 1) : head[at];
    bool all_ones = v == marker - 1;
    for (int i = 1; i < length; ++i) {
      v = v * 256 + head[at + i];
      all_ones = all_ones && head[at + i] == 0xFF;
    }
    value = is_size && all_ones ? -1 : v;
    return true;
  }

  int fd_;
  long long size_ = -1;
};

bool MatroskaCutShort(const std::string& path) {
  constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
  constexpr std::uint32_t kSegment = 0x18538067;
  constexpr int kMostElements = 1 << 20;  // a bound on the walk of odd files
  const EbmlReader file(path);
  EbmlReader::Element element;
  if (!file.Read(0, element) || element.id != kEbmlHeader || element.size < 0) return true;
  const long long segment_at = element.data + element.size;
  if (!file.Read(segment_at, element) || element.id != kSegment) return true;
  if (element.size >= 0) return element.data + element.size > file.Size();
  long long at = element.data;
  for (int walked = 0; walked < kMostElements && at < file.Size(); ++walked) {
    EbmlReader::Element child;
    if (!file.Read(at, child)) return true;
    if (child.size < 0) return false;
    at = child.data + child.size;
  }
  return at > file.Size();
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

}  // namespace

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

std::string Damaged(const std::string& source) { return source + " is damaged or cut short"; }

SourceReader::SourceReader(const std::string& source) : source_(source) {
  CheckReadable(source);
  if (const auto size = DeclaredSize(source); size && TooLarge(size->width, size->height)) {
    throw ImportError(TooLargeMessage(source, size->width, size->height));
  }
  Open();
  OpenDecoder();
}

long long SourceReader::EstimatedFrames(int fps) const {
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

// The format the content shows, whatever the name says: a picture
// named .png that holds something else is no picture, and a name's
// extension does not pick a reader that takes any bytes.
const AVInputFormat* SourceReader::ProbeFormat() const {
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

void SourceReader::Open() {
  // Probed first: a file of no kind of ours is refused before FFmpeg's
  // context is made.
  const AVInputFormat* probed = ProbeFormat();
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) throw std::bad_alloc();
  format->format_whitelist = av_strdup(ImportDemuxers().c_str());
  format->protocol_whitelist = av_strdup("file");
  AVDictionary* options = nullptr;
  // The "file:" prefix keeps a name with a colon from naming a protocol.
  const int status = avformat_open_input(&format, ("file:" + source_).c_str(), probed, &options);
  av_dict_free(&options);
  // The content was one of ours, so the file is what is wrong (a video
  // cut before its index, say).
  if (status < 0) throw ImportError(Damaged(source_));
  format_.reset(format);
  // Readers that take a file cut short without a word: the file's own
  // end marker or lengths tell.
  const std::string reader = format->iformat->name;
  if ((reader == "gif" && !LastByteIs(source_, 0x3B)) ||
      (reader == "matroska,webm" && MatroskaCutShort(source_))) {
    throw ImportError(Damaged(source_));
  }
  FindStream();
}

void SourceReader::FindStream() {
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

void SourceReader::OpenDecoder() {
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

}  // namespace kestrin::animation
