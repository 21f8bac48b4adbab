// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"

namespace kestrin {

std::vector<FrameEntry> ListFrames(const std::string& directory) {
  std::vector<FrameEntry> frames;
  for (std::string& name : ListFiles(directory, "*.bmp")) {
    const long long number = FrameNumberOf(name);
    if (number >= 0) frames.push_back({number, std::move(name)});
  }
  // The sort is stable so that names sharing a number keep their listing order, and std::unique
  // below then keeps the first listed of each run. For example, "007.bmp" and "007.BMP" both give
  // 7, and whichever the listing showed first remains.
  std::stable_sort(frames.begin(), frames.end(),
                   [](const FrameEntry& a, const FrameEntry& b) { return a.number < b.number; });
  frames.erase(
      std::unique(frames.begin(), frames.end(),
                  [](const FrameEntry& a, const FrameEntry& b) { return a.number == b.number; }),
      frames.end());
  return frames;
}

namespace {

// strerror's text as the rest of a line: "permission denied".
std::string ErrnoText(int code) {
  std::string text = std::strerror(code);
  // Only an ASCII capital first letter is lowered, +32 taking 'P' to 'p': "Permission denied"
  // becomes "permission denied".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

[[noreturn]] void CannotRead(const std::string& directory, int code) {
  const std::string shown = directory == "." ? "the current folder" : "folder " + directory;
  throw Error("cannot read " + shown + ": " + ErrnoText(code));
}

}  // namespace

// stat tells a missing path from an unreadable one. opendir, closed at once, proves the folder can
// be listed, and access with X_OK proves its entries can be opened.
void CheckFrameFolder(const std::string& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) {
    // ENOTDIR means some part of the path is a file, which counts as no folder too.
    if (errno == ENOENT || errno == ENOTDIR) throw Error("no folder " + directory);
    CannotRead(directory, errno);
  }
  if (!S_ISDIR(st.st_mode)) throw Error(directory + " is not a folder");
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) CannotRead(directory, errno);
  closedir(dir);
  // Listed but not searchable: every frame would fail to open.
  if (access(directory.c_str(), X_OK) != 0) CannotRead(directory, errno);
}

std::string ShownFolder(const std::string& directory) {
  return directory == "." ? "the current folder" : directory;
}

// taken_ keeps only numbers at or above start, in the order of `frames`. Skip relies on that order
// being ascending without repeats, as ListFrames gives it. For frames 0, 1, 2, 5 and start 1,
// taken_ is {1, 2, 5} and Skip leaves next_ at 3.
FreeNumbers::FreeNumbers(const std::vector<FrameEntry>& frames, long long start, long long highest)
    : next_(start), highest_(highest) {
  for (const FrameEntry& frame : frames) {
    if (frame.number >= start) taken_.push_back(frame.number);
  }
  Skip();
}

// After Skip every taken number still ahead of at_ is above next_, so the loop counts those up to
// highest_ and subtracts them from the span. For next_ 3, highest_ 9 and {5} left, 9 - 3 + 1 - 1 =
// 6.
long long FreeNumbers::Count() const {
  if (next_ > highest_) return 0;
  long long later = 0;
  for (std::size_t i = at_; i < taken_.size() && taken_[i] <= highest_; ++i) ++later;
  return highest_ - next_ + 1 - later;
}

// When Peek gives -1, next_ is left alone, so every later Take also returns -1.
long long FreeNumbers::Take() {
  const long long n = Peek();
  if (n >= 0) {
    ++next_;
    Skip();
  }
  return n;
}

// The first loop drops taken numbers already passed. The second steps next_ over a run of
// consecutive taken ones: next_ 3 with {3, 4, 7} ends at 5, with at_ on 7.
void FreeNumbers::Skip() {
  while (at_ < taken_.size() && taken_[at_] < next_) ++at_;
  while (at_ < taken_.size() && taken_[at_] == next_) {
    ++next_;
    ++at_;
  }
}

long long FirstFreeNumber(const std::string& directory, long long start, long long highest) {
  // Below 0 a name is no frame's, so the listing does not show it.
  while (start < 0 && FileExists(PathIn(directory, FrameFileName(start)))) ++start;
  return FreeNumbers(ListFrames(directory), start, highest).Peek();
}

// A failed stat, whatever its cause, gives the empty stamp. The time is seconds × 10^9 plus
// nanoseconds: 2 s and 5 ns make 2000000005.
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec,
          static_cast<unsigned long long>(st.st_ino)};
}

std::vector<FrameEntry> FramesInRange(const std::vector<FrameEntry>& frames, long long from,
                                      long long to) {
  std::vector<FrameEntry> run;
  for (const FrameEntry& frame : frames) {
    if (frame.number >= from && frame.number <= to) run.push_back(frame);
  }
  return run;
}

// Both the codec's Error and running out of memory come back as FrameError naming the file.
Raster ReadFrameFile(const std::string& directory, const std::string& name) {
  try {
    return ReadBmpFile(PathIn(directory, name), name).raster;
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError(name, kOutOfMemory);
  }
}

void ReadFrameFileInto(const std::string& directory, const std::string& name,
                       std::vector<std::uint8_t>& file_bytes, Raster& picture) {
  try {
    ReadBmpFileInto(PathIn(directory, name), name, file_bytes, picture);
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError(name, kOutOfMemory);
  }
}

namespace {

// The means of the boxes of a picture that arrives a row at a time, from
// the top. The rows of one box are first added up column by column (a plain
// loop the compiler vectorises), then each box's columns.
class BoxMeans {
 public:
  // The scale is capped at 1, so thumbnails are never enlarged. For 1920 x 1080 into 160 x 120 the
  // scale is 1/12, giving 160 x 90. columns_ holds one sum per byte of a row, three per pixel.
  BoxMeans(BmpSize size, int max_width, int max_height) : w_(size.width), h_(size.height) {
    const double scale = std::min(
        1.0, std::min(static_cast<double>(max_width) / w_, static_cast<double>(max_height) / h_));
    const int tw = std::max(1, static_cast<int>(std::lround(w_ * scale)));
    th_ = std::max(1, static_cast<int>(std::lround(h_ * scale)));
    out_ = Raster(tw, th_);
    columns_.assign(static_cast<std::size_t>(w_) * 3, 0);
    for (int tx = 0; tx <= tw; ++tx) x_edges_.push_back(Edge(tx, w_, tw));
  }

  void Add(int y, const std::uint8_t* row) {
    const std::size_t bytes = columns_.size();
    for (std::size_t i = 0; i < bytes; ++i) columns_[i] += row[i];
    // Rows must arrive top down, each once. With 1080 rows into 90 boxes, the first box ends at
    // Edge(1) = 12, so row 11 flushes it.
    if (y + 1 == Edge(box_ + 1, h_, th_)) Flush();
  }

  Raster Take() { return std::move(out_); }

 private:
  static int Edge(int i, int size, int boxes) {
    // Multiplies in long long before dividing, so large sizes cannot overflow int. Edge(boxes)
    // equals size, so the last box ends on the last row.
    return static_cast<int>(static_cast<long long>(i) * size / boxes);
  }

  // Because the thumbnail is never larger than the frame, each box spans at least one column and
  // one row, so count is never zero. The division truncates.
  void Flush() {
    const int rows = Edge(box_ + 1, h_, th_) - Edge(box_, h_, th_);
    std::uint8_t* out = out_.Row(box_);
    for (int tx = 0; tx < out_.Width(); ++tx) {
      std::uint64_t sum[3] = {0, 0, 0};
      for (int x = x_edges_[tx]; x < x_edges_[tx + 1]; ++x) {
        for (int c = 0; c < 3; ++c) sum[c] += columns_[3 * static_cast<std::size_t>(x) + c];
      }
      const auto count = static_cast<std::uint64_t>(x_edges_[tx + 1] - x_edges_[tx]) *
                         static_cast<std::uint64_t>(rows);
      for (int c = 0; c < 3; ++c) out[3 * tx + c] = static_cast<std::uint8_t>(sum[c] / count);
    }
    std::fill(columns_.begin(), columns_.end(), 0);
    ++box_;
  }

  int w_;
  int h_;
  int th_ = 1;
  int box_ = 0;
  Raster out_;
  std::vector<std::uint32_t> columns_;  // a box of at most 16384 rows of 255
  std::vector<int> x_edges_;
};

// Past this a thread lets its read buffer go after use rather than keep an
// unusually large frame's bytes.
constexpr std::size_t kKeptBufferBytes = 8U << 20;

}  // namespace

Raster ReadFrameThumbnail(const std::string& directory, const std::string& name, int max_width,
                          int max_height) {
  // The buffer is reused by later calls on the same thread.
  thread_local std::vector<std::uint8_t> bytes;
  try {
    ReadBmpBytes(PathIn(directory, name), name, bytes);
    std::optional<BoxMeans> means;
    VisitBmpRows(bytes, [&](int y, const std::uint8_t* row) {
      // The encoder is built lazily at the first row. A file whose rows are never visited yields
      // an empty Raster.
      if (!means) means.emplace(ReadBmpSize(bytes), max_width, max_height);
      means->Add(y, row);
    });
    if (bytes.capacity() > kKeptBufferBytes) std::vector<std::uint8_t>().swap(bytes);
    return means ? means->Take() : Raster();
  } catch (const Error& e) {
    // After a failure the buffer is released whatever its size.
    std::vector<std::uint8_t>().swap(bytes);
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(bytes);
    throw FrameError(name, kOutOfMemory);
  }
}

BmpSize ReadFrameSize(const std::string& directory, const std::string& name) {
  try {
    // Only the first kBmpHeadBytes of the file are read. Unlike the readers above, a
    // std::bad_alloc passes through unchanged here.
    return ReadBmpSize(ReadFileHead(PathIn(directory, name), name, kBmpHeadBytes));
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  }
}

}  // namespace kestrin
