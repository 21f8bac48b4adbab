// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "animation/writers.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// The hidden temporary file the export is written to, beside the output,
// named as every temporary file of ours so that the leftovers of a killed
// export are cleared away later. Removed unless installed.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& out_path) : shown_(out_path) {
    path_ = TemporaryPathBeside(out_path);
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) throw Error(FormatMessage(kCannotWriteOutput, shown_));
    // mkstemp makes the file private; the export gets the usual rights.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput() {
    if (fd_ >= 0) close(fd_);
    if (!installed_) unlink(path_.c_str());
  }

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }

  // Flushes the whole file to disk and puts it in place of `out_path`:
  // replacing an existing file only when `replace` is set.
  void Install(const std::string& out_path, bool replace) {
    const int fd = std::exchange(fd_, -1);
    const bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !synced) throw Error(FormatMessage(kCannotWriteOutput, shown_));
    if (replace) {
      if (std::rename(path_.c_str(), out_path.c_str()) != 0) {
        throw Error(FormatMessage(kCannotWriteOutput, shown_));
      }
    } else {
      try {
        RenameNoReplace(path_, out_path);
      } catch (const Error&) {
        // A file that appeared at the output meanwhile stays as it is.
        struct stat st {};
        if (lstat(out_path.c_str(), &st) == 0) throw Error(FormatMessage(kOutputExists, shown_));
        throw Error(FormatMessage(kCannotWriteOutput, shown_));
      }
    }
    installed_ = true;
  }

 private:
  std::string shown_;
  std::string path_;
  int fd_ = -1;
  bool installed_ = false;
};

Raster FetchFrame(const FrameSource& frames, int index) {
  Raster frame = frames.frame(index);
  if (frame.Width() != frames.width || frame.Height() != frames.height) {
    EncoderFailed("frame " + std::to_string(index) + " is " + std::to_string(frame.Width()) +
                  " x " + std::to_string(frame.Height()) + ", not " + std::to_string(frames.width) +
                  " x " + std::to_string(frames.height));
  }
  return frame;
}

std::unique_ptr<AnimationWriter> MakeWriter(ExportFormat format, const WriterTarget& target) {
  return InfoOf(format).make_writer(target);
}

}  // namespace

int FrameDelay(int index, int fps, int units_per_second) {
  return DelayOf(index, 1, fps, units_per_second);
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& shown) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(FormatMessage(kCannotWriteOutput, shown));
    done += static_cast<std::size_t>(n);
  }
}

void EncoderFailed(const std::string& what) { throw Error(FormatMessage(kEncoderFailed, what)); }

bool ExportAnimation(const FrameSource& frames, const std::string& out_path,
                     const ExportOptions& options, const ExportProgress& progress) {
  const std::optional<ExportFormat> format = ExportFormatFor(out_path);
  if (!format) throw Error(UnknownFormatMessage(out_path));
  if (options.fps < kMinFps || options.fps > kMaxFps) throw Error(kBadFps);
  if (frames.count <= 0 || !frames.frame) throw Error(kNoFramesToExport);
  if (frames.width <= 0 || frames.height <= 0) EncoderFailed("the frames have no size");
  const std::string too_large = FrameSizeProblem(*format, frames.width, frames.height);
  if (!too_large.empty()) throw Error("the frames are " + too_large);
  struct stat st {};
  // Replacing a folder would fail only once everything is encoded.
  if (stat(out_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw Error(FormatMessage(kOutputIsFolder, out_path));
  }
  if (!options.replace_existing && lstat(out_path.c_str(), &st) == 0) {
    throw Error(FormatMessage(kOutputExists, out_path));
  }

  // What an earlier export that was killed left beside the output goes now.
  const auto slash = out_path.find_last_of('/');
  RemoveStaleTemporaryFiles(slash == std::string::npos ? "." : out_path.substr(0, slash + 1));
  TemporaryOutput temp(out_path);
  const WriterTarget target{temp.Path(), out_path, temp.Fd(), frames.width, frames.height, options};
  const std::unique_ptr<AnimationWriter> writer = MakeWriter(*format, target);
  const auto keep_going = [&](int done) { return !progress || progress(done, frames.count); };
  // The survey reads frames without writing any: progress stays at 0, but a
  // cancel is heard.
  for (int i = 0; i < frames.count && writer->WantsSurvey(); ++i) {
    writer->Survey(FetchFrame(frames, i));
    if (!keep_going(0)) return false;
  }
  long long start = 0;
  for (int i = 0; i < frames.count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const long long length = at < frames.lengths.size() ? std::max(1LL, frames.lengths[at]) : 1;
    writer->Add(FetchFrame(frames, i), start, length);
    start += length;
    if (!keep_going(i + 1)) return false;
  }
  writer->Finish();
  temp.Install(out_path, options.replace_existing);
  return true;
}

}  // namespace kestrin::animation
